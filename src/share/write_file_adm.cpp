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
  Apply(TakeQueue());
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
  std::lock_guard queue_lock(queue_mutex_);
  std::vector<Write>& writes = queue_.writes;
  const bool same_file = !writes.empty() && path.native() == queued_path_;
  if (same_file && writes.back().offset + writes.back().length == offset) {
    writes.back().length += bytes.size();
  } else {
    writes.push_back(Write{same_file ? writes.back().key : Key(path), offset,
                           queue_.bytes.size(), bytes.size(), bytes.size()});
    if (!same_file) queued_path_ = path.native();
  }
  queue_.bytes.insert(queue_.bytes.end(), bytes.begin(), bytes.end());
}

void TWriteFileAdm::Close(const std::filesystem::path& path) {
  const std::string key = Key(path);
  std::lock_guard files_lock(files_mutex_);
  const auto found = files_.find(key);
  if (found == files_.end()) return;
  Queue mine;
  {
    std::lock_guard queue_lock(queue_mutex_);
    // Stable: the other paths' writes keep their order for the writer thread;
    // their bytes stay where they are in the buffer.
    std::vector<Write>& writes = queue_.writes;
    auto others = std::stable_partition(writes.begin(), writes.end(),
                                        [&key](const Write& write) { return write.key != key; });
    for (auto write = others; write != writes.end(); ++write) {
      const auto from = queue_.bytes.begin() + static_cast<std::ptrdiff_t>(write->start);
      mine.writes.push_back({key, write->offset, mine.bytes.size(), write->length, write->first});
      mine.bytes.insert(mine.bytes.end(), from, from + static_cast<std::ptrdiff_t>(write->length));
    }
    writes.erase(others, writes.end());
    // A later write of this path must not join a run that has gone.
    queued_path_.clear();
  }
  Apply(mine);
  ::close(found->second.fd);
  files_.erase(found);
}

void TWriteFileAdm::Flush() {
  std::lock_guard files_lock(files_mutex_);
  Apply(TakeQueue());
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
      Queue batch = TakeQueue();
      Apply(batch);
      batch.bytes.clear();
      std::lock_guard queue_lock(queue_mutex_);
      if (spare_bytes_.capacity() < batch.bytes.capacity()) spare_bytes_.swap(batch.bytes);
    } catch (const std::exception& error) {
      Report(std::string("Error 0033:") + error.what());
    }
  }
}

TWriteFileAdm::Queue TWriteFileAdm::TakeQueue() {
  Queue batch;
  std::lock_guard queue_lock(queue_mutex_);
  std::swap(batch, queue_);
  queue_.bytes.swap(spare_bytes_);
  queued_path_.clear();
  return batch;
}

void TWriteFileAdm::Apply(const Queue& queue) {
  for (const Write& write : queue.writes) {
    const auto found = files_.find(write.key);
    if (found == files_.end()) {
      if (hooks_.beep) hooks_.beep();
      continue;
    }
    WriteAt(found->second, std::span(queue.bytes).subspan(write.start, write.length), write.first,
            write.offset);
  }
}

void TWriteFileAdm::WriteAt(OpenFile& file, std::span<const char> bytes, std::size_t first,
                            std::uint64_t offset) {
  if (bytes.empty()) return;
  if (offset > file.end) {
    // The gap up to the run is filled with whole copies of its first block,
    // then a leading part of it, so the file never has a hole.
    file.end = FillWithCopies(file.fd, bytes.first(first), file.end, offset);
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
