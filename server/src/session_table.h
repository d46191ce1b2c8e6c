#pragma once
// The live sessions, one per logged-in account, in memory: every request that
// acts as an account is checked against its session here. Changes are marked
// dirty and written to the store in batches (TakeChanges) by the server's
// flush thread, so readers outside the process see who is online. A heartbeat
// changes only the session's times, which the store need not see: a restart
// gives every restored session a full silence period anyway, so heartbeats
// write nothing and the batches stay small under any load. Thread-safe: the
// sessions are spread over kShards shards by account, each with its own lock
// held only for map operations, so workers answering different accounts
// rarely wait for each other.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nat_classifier.h"
#include "server_store.h"

namespace corvane::server {

struct Session {
  SessionRow row;               // what the store sees
  std::string password_proof;   // empty: not yet checked in this process
  std::int64_t last_seen_ms = 0;     // server clock, last request from the session
  std::string nick;                  // for status pushes (wire bytes)
  std::string profile_no;
  std::int64_t points = 0;           // the store's total, kept in step by the server
  std::int64_t online_since_ms = 0;  // server clock at login (or restore): points accrue from it
  std::int64_t points_claimed = 0;   // points heartbeats added in this session
  NatEvidence nat;                   // classification in progress
  bool nat_check = false;            // classification asked (194 "1" or code 41)
};

class SessionTable {
 public:
  // Adds or replaces the account's session; returns the one it replaced.
  std::optional<Session> Put(Session session);
  std::optional<Session> Get(AccountId account) const;
  // Runs `read` on the account's session under its shard's lock, without a
  // copy; false when absent. `read` must not call back into the table.
  template <typename Fn>
  bool Read(AccountId account, Fn&& read) const {
    const Shard& shard = ShardOf(account);
    std::lock_guard lock(shard.lock);
    const auto it = shard.sessions.find(account);
    if (it == shard.sessions.end()) return false;
    read(it->second);
    return true;
  }
  bool Contains(AccountId account) const {
    return Read(account, [](const Session&) {});
  }
  // Runs `change` on the account's session under the lock; false when absent.
  // The row is marked dirty.
  bool Update(AccountId account, const std::function<void(Session&)>& change);
  // Refreshes last_seen_ms and the row's heartbeat time, in memory only: the
  // row goes to the store with its next real change.
  void Touch(AccountId account, std::int64_t now_ms, std::int64_t now_unix);
  std::optional<Session> Remove(AccountId account);
  // Sessions whose last request is older than their allowed silence
  // (silence_ms of their NAT type); removed and returned.
  std::vector<Session> RemoveSilent(std::int64_t now_ms,
                                    const std::function<std::int64_t(int nat_type)>& silence_ms);
  std::size_t Count() const { return count_.load(std::memory_order_relaxed); }
  std::vector<AccountId> Accounts() const;

  // Rows changed and accounts removed since the last call.
  void TakeChanges(std::vector<SessionRow>& upserts, std::vector<AccountId>& removals);

 private:
  static constexpr std::size_t kShards = 64;

  struct alignas(64) Shard {
    mutable std::mutex lock;
    std::unordered_map<AccountId, Session> sessions;
    std::unordered_set<AccountId> dirty;
    std::unordered_set<AccountId> removed;
  };

  Shard& ShardOf(AccountId account);
  const Shard& ShardOf(AccountId account) const;

  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> count_ = 0;
};

}  // namespace corvane::server
