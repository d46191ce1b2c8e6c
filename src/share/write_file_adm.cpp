#include "share/write_file_adm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "app/text_list.h"
#include "platform/thread_priority.h"
#include "share/file_writes.h"

namespace corvane::share {

TWriteFileAdm::TWriteFileAdm() : TWriteFileAdm(Hooks{}) {}

TWriteFileAdm::TWriteFileAdm(Hooks hooks)
    : hooks_(std::move(hooks)), thread_([this](std::stop_token stop) { Run(stop); }) {}

TWriteFileAdm::~TWriteFileAdm() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard files_lock(files_mutex_);
  for (const Write& write : TakeQueue()) Apply(write);
  for (auto& [key, file] : files_) ::close(file.fd);
  files_.clear();
}

// Takes the disk space of the whole file without changing its length, so a
// full disk refuses the file here instead of failing block writes later (a
// failed write would leave a block counted as received but missing). A file
// system that cannot reserve space is written as before.
bool TWriteFileAdm::Reserve(int fd, std::uint64_t size) {
  if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  return errno != ENOSPC && errno != EFBIG && errno != EDQUOT;
}

std::string TWriteFileAdm::Key(const std::filesystem::path& path) {
  return app::AsciiLower(path.string());
}

bool TWriteFileAdm::Register(const std::filesystem::path& path, std::uint64_t size) {
  const std::string key = Key(path);
  std::lock_guard files_lock(files_mutex_);
  if (files_.contains(key)) return true;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    Report("Error 0033:open " + path.string());
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return false;
  }
  std::uint64_t end = static_cast<std::uint64_t>(status.st_size);
  if (end > size) {
    // A longer file left by an earlier download of another size: its tail
    // would make the finished file too long.
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) end = size;
  }
  if (!Reserve(fd, size)) {
    ::ftruncate(fd, static_cast<off_t>(end));  // gives back a partial reservation
    ::close(fd);
    Report("Error 0033:no room on the disk for " + path.string());
    return false;
  }
  files_.emplace(key, OpenFile{fd, end});
  return true;
}

bool TWriteFileAdm::IsRegistered(const std::filesystem::path& path) const {
  std::lock_guard files_lock(files_mutex_);
  return files_.contains(Key(path));
}

void TWriteFileAdm::QueueWrite(const std::filesystem::path& path, std::span<const char> bytes,
                               std::uint64_t offset) {
  Write write{Key(path), std::vector<char>(bytes.begin(), bytes.end()), offset};
  std::lock_guard queue_lock(queue_mutex_);
  queue_.push_back(std::move(write));
}

void TWriteFileAdm::Close(const std::filesystem::path& path) {
  const std::string key = Key(path);
  std::lock_guard files_lock(files_mutex_);
  const auto found = files_.find(key);
  if (found == files_.end()) return;
  std::vector<Write> mine;
  {
    std::lock_guard queue_lock(queue_mutex_);
    // Stable: the other paths' writes keep their order for the writer thread.
    auto others = std::stable_partition(queue_.begin(), queue_.end(),
                                        [&key](const Write& write) { return write.key != key; });
    mine.assign(std::make_move_iterator(others), std::make_move_iterator(queue_.end()));
    queue_.erase(others, queue_.end());
  }
  for (const Write& write : mine) Apply(write);
  ::close(found->second.fd);
  files_.erase(found);
}

void TWriteFileAdm::Flush() {
  std::lock_guard files_lock(files_mutex_);
  for (const Write& write : TakeQueue()) Apply(write);
  for (auto& [key, file] : files_) ::fdatasync(file.fd);
}

void TWriteFileAdm::Run(std::stop_token stop) {
  platform::LowerThisThreadPriority();
  std::mutex sleep_mutex;
  while (!stop.stop_requested()) {
    {
      std::unique_lock sleep_lock(sleep_mutex);
      wake_.wait_for(sleep_lock, stop, std::chrono::milliseconds(kPeriodMs), [] { return false; });
    }
    try {
      // The batch is taken under the files lock, so a Close between taking and
      // applying can never find its path's earlier writes missing.
      std::lock_guard files_lock(files_mutex_);
      for (const Write& write : TakeQueue()) Apply(write);
    } catch (const std::exception& error) {
      Report(std::string("Error 0033:") + error.what());
    }
  }
}

std::vector<TWriteFileAdm::Write> TWriteFileAdm::TakeQueue() {
  std::vector<Write> batch;
  std::lock_guard queue_lock(queue_mutex_);
  batch.swap(queue_);
  return batch;
}

void TWriteFileAdm::Apply(const Write& write) {
  const auto found = files_.find(write.key);
  if (found == files_.end()) {
    if (hooks_.beep) hooks_.beep();
    return;
  }
  WriteAt(found->second, write.bytes, write.offset);
}

void TWriteFileAdm::WriteAt(OpenFile& file, std::span<const char> bytes, std::uint64_t offset) {
  if (bytes.empty()) return;
  if (offset > file.end) {
    // The gap up to the block is filled with whole copies of the block, then a
    // leading part of it, so the file never has a hole.
    file.end = FillWithCopies(file.fd, bytes, file.end, offset);
    if (file.end < offset) {
      Report("Error 0033:write failed");
      return;
    }
  }
  if (!WriteAll(file.fd, bytes, offset)) {
    Report("Error 0033:write failed");
    return;
  }
  file.end = std::max(file.end, offset + bytes.size());
}

void TWriteFileAdm::Report(const std::string& text) const {
  if (hooks_.diagnostic) hooks_.diagnostic(text);
}

}  // namespace corvane::share
