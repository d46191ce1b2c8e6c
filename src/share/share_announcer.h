#pragma once
// ShareAnnouncer: tells the server's file endpoint which own files are shared
// (code 12, tag 70 "0"), which are gone (tag 70 "1"), and keeps its copy in
// step with the share checksum (tag 70 "3"); a finished download is
// announced alone with code 17. Only music files that IsBlockedName lets
// through are ever sent.
//
// Batches: entries (wire text, each ending in a TAB) are joined while the
// batch stays within 1050 bytes; each batch is one record, followed by a
// 100 ms pause. Nothing waits for the server: lost batches are repaired by
// the next checksum sync.
//
// Threads: called from the share workers; the link and the sleeper are
// called on the caller's thread. Returns early once stop is requested.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "net/command_record.h"
#include "share/a_file.h"

namespace corvane::share {

inline constexpr std::size_t kAnnounceBatchLimit = 1050;
inline constexpr std::chrono::milliseconds kAnnouncePause{100};
inline constexpr std::int32_t kFileServiceCode = 12;
inline constexpr std::int32_t kFinishedDownloadCode = 17;
inline constexpr const char* kNoAddReply = "+NoAdd";

// The server's file endpoint.
struct ShareServerLink {
  // Sends a record without waiting.
  std::function<void(const net::Bytes& record)> send;
  // Sends a record with retries and waits; empty when no reply came.
  std::function<net::Bytes(const net::Bytes& record)> request;
};

struct ShareIdentity {
  std::string account;   // decimal
  std::string password;  // as the heartbeat sends it
};

struct ShareAnnouncerHooks {
  std::function<bool(std::string_view name)> is_blocked_name;
  std::function<void(const std::string& text)> status;
  // Pauses between batches; returns early when stop is requested.
  std::function<void(std::chrono::milliseconds pause, std::stop_token stop)> sleep;
};

// "fileid\x01name\x01size\t", wire text.
std::string AnnounceEntry(const TAFile& file);
// "fileid\t", wire text.
std::string WithdrawEntry(const TAFile& file);
// Entries joined into batches of at most `limit` bytes (an entry longer than
// the limit goes alone).
std::vector<std::string> MakeBatches(const std::vector<std::string>& entries,
                                     std::size_t limit = kAnnounceBatchLimit);
// Sum of the byte values of the lower-cased bare names (wire text) of the
// files, modulo 65536.
std::uint32_t ShareChecksum(const std::vector<TAFile>& files);

class ShareAnnouncer {
 public:
  ShareAnnouncer(ShareServerLink link, ShareAnnouncerHooks hooks);

  void SetIdentity(ShareIdentity identity);
  // True for a music file whose name is not blocked.
  bool Announceable(const TAFile& file) const;
  std::vector<TAFile> AnnounceableOf(const std::vector<TAFile>& files) const;

  // The files that are announceable, in batches; the number of batches sent.
  int Announce(const std::vector<TAFile>& files, std::stop_token stop = {});
  int Withdraw(const std::vector<TAFile>& files, std::stop_token stop = {});
  // Withdraws one FileID the index no longer has (asked for by a peer).
  void WithdrawFileID(const std::string& file_id);
  // Code 17 for a finished download; nothing when not announceable.
  void AnnounceFinished(const TAFile& file, const std::string& delivered_by);
  // Sends the checksum of `files` and waits. True when the server asks for
  // everything again (144 without "+NoAdd" in tag 143).
  bool ChecksumDiffers(const std::vector<TAFile>& files);

 private:
  net::Bytes Record(const char* operation, const std::string& payload) const;
  int SendBatches(const char* operation, const std::vector<std::string>& entries,
                  std::stop_token stop);
  void Status(const char* text) const;

  const ShareServerLink link_;
  const ShareAnnouncerHooks hooks_;
  mutable std::mutex identity_lock_;
  ShareIdentity identity_;
};

}  // namespace corvane::share
