/*
 * Serves fixed-size blocks of shared files to downloaders, keeping one open, locked entry per file
 * in a list guarded by one mutex. ServeBlock finds or creates the entry, binds it to the
 * requesting account and reads the block with pread, counting the bytes sent. FileInfoAnswer
 * answers with a digest or a refusal text, and UploadStatus renders the entries and rolls their
 * per-second counters. RemoveIdle drops stale entries; it runs on a background thread between
 * StartIdleCheck and StopIdleCheck. Every removal goes through Remove, which raises down_statu and
 * closes the descriptor.
 */
#include "share/up_file_adm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/text_format.h"
#include "app/text_list.h"
#include "share/file_id.h"
#include "share/peer_messages.h"

namespace corvane::share {
namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing; it simply yields
  // false.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Read-only and locked exclusively, so no second entry can open the same file
// while this one lives. -1 when it cannot be opened or is locked.
int OpenLocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // LOCK_NB makes a lock held elsewhere fail at once, so a worker holding the list lock never
  // blocks here.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file behind fd was deleted (or the descriptor went bad).
bool Vanished(int fd) {
  struct stat info {};
  // st_nlink of 0 means every name was unlinked, while the open descriptor still reads the old
  // data.
  return ::fstat(fd, &info) != 0 || info.st_nlink == 0;
}

std::string BareName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

TUpFileAdm::TUpFileAdm(MsClock clock, Hooks hooks)
    : clock_(clock ? std::move(clock) : MsClock(SteadyMs)), hooks_(std::move(hooks)) {}

TUpFileAdm::~TUpFileAdm() {
  // The idle thread is joined before lock_ is taken, because RemoveIdle takes lock_ and joining
  // under it would deadlock.
  StopIdleCheck();
  std::lock_guard guard(lock_);
  while (!entries_.empty()) Remove(entries_.begin());
}

int TUpFileAdm::ChannelLimit() const {
  std::lock_guard guard(lock_);
  return channel_limit_;
}

void TUpFileAdm::SetChannelLimit(int channels) {
  std::lock_guard guard(lock_);
  channel_limit_ = channels;
}

std::string TUpFileAdm::PathFor(const std::string& file_id, const std::string& holder_path) const {
  // A path named by the requester wins over the share index.
  if (!holder_path.empty()) return holder_path;
  return hooks_.get_file_dir ? hooks_.get_file_dir(file_id) : std::string();
}

TUpFileAdm::Served TUpFileAdm::ServeBlock(std::int64_t account, const std::string& file_id,
                                          const std::string& holder_path, std::uint64_t block,
                                          bool check_file) {
  std::lock_guard guard(lock_);
  Served served;
  // Counted before this request adds an entry, so the request that creates the first entry still
  // reports 1.
  served.uploads = std::max<int>(1, static_cast<int>(entries_.size()));

  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [&](const TAUPFile& e) { return e.file_id == file_id; });
  // A file already served to another account is refused; the entry stays with its first downloader
  // until removed.
  if (entry != entries_.end() && entry->bound_account != account) return served;
  if (entry == entries_.end()) {
    // The channel limit only stops new entries; existing ones keep serving.
    if (static_cast<int>(entries_.size()) >= channel_limit_) return served;
    const std::string path = PathFor(file_id, holder_path);
    if (!FileExists(path)) {
      Report("Error 711 出错,用户:" + std::to_string(account) + " 文件不存在 - " + path);
      return served;
    }
    TAUPFile made;
    made.file_id = file_id;
    made.path = path;
    made.fd = OpenLocked(path);
    if (made.fd < 0) {
      Report("Error 58752 出错," + std::to_string(account) + " 文件正在使用 - " + path);
      return served;
    }
    struct stat info {};
    ::fstat(made.fd, &info);
    made.size = static_cast<std::uint64_t>(info.st_size);
    made.block_count = BlockCount(made.size);
    made.digest = FileDigest(path);
    entry = entries_.insert(entries_.end(), std::move(made));
  }

  // Binding and timestamp are set before the block is checked, so even a refused block keeps the
  // entry from looking idle.
  entry->bound_account = account;
  entry->last_request_ms = clock_();
  if (block >= entry->block_count || (check_file && Vanished(entry->fd))) {
    Report("Error 7564 出错,取数据点出错 - " + entry->path);
    return served;
  }
  const std::uint32_t length = BlockLength(entry->size, block);
  std::string bytes(length, '\0');
  // pread takes an absolute offset and leaves the shared file position alone; block 3 starts at 3
  // * kBlockSize.
  const ssize_t read =
      ::pread(entry->fd, bytes.data(), length, static_cast<off_t>(block * kBlockSize));
  if (read != static_cast<ssize_t>(length)) {
    Report("Error 0037:short read of " + entry->path);
    return served;
  }
  entry->bytes_sent += length;
  entry->bytes_this_second += length;
  served.bytes = std::move(bytes);
  return served;
}

std::string TUpFileAdm::FileInfoAnswer(const std::string& file_id, const std::string& holder_path) {
  std::lock_guard guard(lock_);
  if (static_cast<int>(entries_.size()) >= channel_limit_) return kAnswerMaxSend;
  const std::string path = PathFor(file_id, holder_path);
  if (!FileExists(path)) return kAnswerFileNoExists;
  // Paths match with ASCII case ignored, so "/Share/A.mp3" finds an entry opened as
  // "/share/a.mp3".
  const std::string key = app::AsciiLower(path);
  for (const TAUPFile& entry : entries_)
    if (app::AsciiLower(entry.path) == key)
      return entry.digest.empty() ? std::string(kAnswerFileNoExists) : entry.digest;
  // The digest is computed while lock_ is held, so other workers wait for it.
  const std::string digest = FileDigest(path);
  return digest.empty() ? std::string(kAnswerFileNoExists) : digest;
}

bool TUpFileAdm::ReleaseUpload(const std::string& file_id, std::int64_t account) {
  std::lock_guard guard(lock_);
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->file_id == file_id && entry->bound_account == account) {
      Remove(entry);
      return true;
    }
  }
  return false;
}

std::string TUpFileAdm::DigestForPath(const std::string& path) const {
  std::lock_guard guard(lock_);
  const std::string key = app::AsciiLower(path);
  for (const TAUPFile& entry : entries_)
    if (app::AsciiLower(entry.path) == key) return entry.digest;
  return {};
}

std::size_t TUpFileAdm::UploadCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

bool TUpFileAdm::BelowChannelLimit() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(entries_.size()) < channel_limit_;
}

std::string TUpFileAdm::UploadStatus(bool close_second) {
  std::lock_guard guard(lock_);
  std::string text;
  // Entries are appended at the end, so walking in reverse lists the newest first.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    text += '\x06';
    text += entry->file_id;
    text += '\x05';
    text += BareName(entry->path);
    text += '\x05';
    text += std::to_string(entry->bound_account);
    text += '\x05';
    text += app::FormatSize(entry->bytes_sent) + "/" +
            app::FormatSize(static_cast<std::int64_t>(entry->size));
    text += '\x05';
    text += app::FormatSize(entry->bytes_last_second);
  }
  if (close_second) {
    for (TAUPFile& entry : entries_) {
      entry.bytes_last_second = static_cast<std::int32_t>(entry.bytes_this_second);
      entry.bytes_this_second = 0;
    }
  }
  return text;
}

void TUpFileAdm::RemoveIdle() {
  std::lock_guard guard(lock_);
  const std::int64_t now = clock_();
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    // The successor is taken before Remove, since erasing a list node invalidates only that node's
    // iterator.
    auto next = std::next(entry);
    // With a limit of 4999, a request at 1000 is removed at 6000 (5000 > 4999) but kept at 5999.
    if (now - entry->last_request_ms > idle_limit_ms_) Remove(entry);
    entry = next;
  }
}

void TUpFileAdm::StartIdleCheck(int period_ms, int idle_limit_ms) {
  // Any running thread is stopped and joined first, so at most one idle thread exists.
  StopIdleCheck();
  {
    std::lock_guard guard(lock_);
    idle_limit_ms_ = idle_limit_ms;
  }
  {
    std::lock_guard guard(idle_lock_);
    idle_stop_ = false;
  }
  idle_thread_ = std::thread([this, period_ms] {
    std::unique_lock sleep(idle_lock_);
    // The predicate returns true once idle_stop_ is set, which ends the loop; a timeout returns
    // false and runs one pass.
    while (!idle_wake_.wait_for(sleep, std::chrono::milliseconds(period_ms),
                                [this] { return idle_stop_; })) {
      // idle_lock_ is released during the pass so StopIdleCheck can set the flag without waiting
      // for the list lock.
      sleep.unlock();
      RemoveIdle();
      sleep.lock();
    }
  });
}

void TUpFileAdm::StopIdleCheck() {
  {
    std::lock_guard guard(idle_lock_);
    idle_stop_ = true;
  }
  idle_wake_.notify_all();
  if (idle_thread_.joinable()) idle_thread_.join();
}

void TUpFileAdm::Remove(Entries::iterator entry) {
  // The byte count and descriptor are copied before erase destroys the entry; closing the
  // descriptor last releases its flock.
  const auto sent = static_cast<std::int32_t>(entry->bytes_sent);
  const int fd = entry->fd;
  entries_.erase(entry);
  if (hooks_.down_statu) hooks_.down_statu(2, sent);
  if (fd >= 0) ::close(fd);
}

void TUpFileAdm::Report(const std::string& text) const {
  if (hooks_.diagnostic) hooks_.diagnostic(text);
}

}  // namespace corvane::share
