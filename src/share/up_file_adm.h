#pragma once
// TUpFileAdm: the upload list. One entry (TAUPFile) per file being served,
// bound to the one downloader it serves; the file stays open read-only (and
// locked against a second entry) for the life of the entry. The channel limit
// caps the entries; an entry whose downloader asked for nothing for more than
// 4999 ms is removed by the idle check.
//
// Threads: ServeBlock and FileInfoAnswer run on the transport's workers, the
// idle check on its own thread (StartIdleCheck .. StopIdleCheck, joined), the
// status on the transfer component's status thread; all take the list lock.
// Hooks are raised on those threads; down_statu is raised under the list lock
// and must not call back into the list.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "share/transfer_clock.h"

namespace corvane::share {

// One file being served. Owned by the list; guarded by its lock.
struct TAUPFile {
  std::int64_t bound_account = 0;
  std::string file_id;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t block_count = 0;
  std::int64_t last_request_ms = 0;
  std::int64_t bytes_sent = 0;
  std::int64_t bytes_this_second = 0;
  std::int32_t bytes_last_second = 0;
  int fd = -1;  // read-only, flock'ed exclusively; closed on removal
  std::string digest;
};

class TUpFileAdm {
 public:
  struct Hooks {
    // OnGetFileDir: the share index's path for a FileID, empty when none.
    std::function<std::string(const std::string& file_id)> get_file_dir;
    // OnDownStatu(2, bytes sent as a 32-bit integer) on every removal.
    std::function<void(int status, std::int32_t value)> down_statu;
    // Texts of refused blocks; free to discard.
    std::function<void(const std::string& text)> diagnostic;
  };

  // What ServeBlock gives: the bytes (nullopt when nothing is served) and U,
  // the entries when the request arrived (at least 1), for pacing.
  struct Served {
    std::optional<std::string> bytes;
    int uploads = 1;
  };

  static constexpr int kDefaultChannels = 2;
  static constexpr int kIdleCheckMs = 5000;
  static constexpr int kIdleLimitMs = 4999;

  TUpFileAdm(MsClock clock, Hooks hooks);
  ~TUpFileAdm();  // StopIdleCheck, then every entry is removed
  TUpFileAdm(const TUpFileAdm&) = delete;
  TUpFileAdm& operator=(const TUpFileAdm&) = delete;

  int ChannelLimit() const;
  void SetChannelLimit(int channels);

  // Block `block` of the file under `file_id` for `account`. holder_path: the
  // path the requester named (already allowed by the caller), else empty and
  // the share index gives it. check_file: look again whether the open file
  // was deleted meanwhile; the blocks of one request need it only once.
  Served ServeBlock(std::int64_t account, const std::string& file_id,
                    const std::string& holder_path, std::uint64_t block, bool check_file = true);
  // The answer to a file information request (code 36): "MaxSend" when the
  // entries have reached the channel limit, "FileNoExists" when the path is
  // empty, missing or has no digest, else the digest (an entry's for the same
  // path, or computed now under the lock).
  std::string FileInfoAnswer(const std::string& file_id, const std::string& holder_path);
  // Removes the entry with this FileID bound to this account; false when none.
  bool ReleaseUpload(const std::string& file_id, std::int64_t account);
  // The digest of an entry whose path matches (ASCII case ignored), else empty.
  std::string DigestForPath(const std::string& path) const;
  std::size_t UploadCount() const;
  // Entries last first: 0x06 FileID 0x05 name 0x05 account 0x05 sent/size 0x05
  // speed. With close_second, afterwards each entry's second is closed.
  std::string UploadStatus(bool close_second);
  // True while the entries are below the channel limit (the traversal's
  // connect request counts them under the same lock).
  bool BelowChannelLimit() const;

  // One idle pass: removes entries without a request for more than
  // idle_limit_ms. Called by the idle thread; public for tests.
  void RemoveIdle();
  // Starts the idle thread with a period (kIdleCheckMs) and limit
  // (kIdleLimitMs).
  void StartIdleCheck(int period_ms = kIdleCheckMs, int idle_limit_ms = kIdleLimitMs);
  void StopIdleCheck();

 private:
  using Entries = std::list<TAUPFile>;

  std::string PathFor(const std::string& file_id, const std::string& holder_path) const;
  // Callers hold lock_.
  void Remove(Entries::iterator entry);
  void Report(const std::string& text) const;

  const MsClock clock_;
  const Hooks hooks_;

  mutable std::mutex lock_;
  Entries entries_;
  int channel_limit_ = kDefaultChannels;
  int idle_limit_ms_ = kIdleLimitMs;

  std::mutex idle_lock_;  // guards idle_stop_ for the idle thread's sleep
  std::condition_variable idle_wake_;
  bool idle_stop_ = false;
  std::thread idle_thread_;
};

}  // namespace corvane::share
