/*
 * Implements the sharded session map. Each operation takes only the lock of the shard picked by
 * account modulo kShards, and count_ is a lock-free total kept beside the shards. Put, Update,
 * Remove and RemoveSilent record their effect in the shard's dirty and removed sets. TakeChanges
 * drains those sets into store batches, while Get and Touch leave them alone.
 */
#include "session_table.h"

namespace corvane::server {

SessionTable::Shard& SessionTable::ShardOf(AccountId account) {
  // The cast to unsigned keeps the index in range for any account value; e.g. account 130 lands in
  // shard 130 % 64 = 2.
  return shards_[static_cast<std::uint64_t>(account) % kShards];
}

const SessionTable::Shard& SessionTable::ShardOf(AccountId account) const {
  return shards_[static_cast<std::uint64_t>(account) % kShards];
}

std::optional<Session> SessionTable::Put(Session session) {
  const AccountId account = session.row.account;
  Shard& shard = ShardOf(account);
  std::lock_guard lock(shard.lock);
  std::optional<Session> previous;
  // Count rises only when the account had no session, so replacing a session keeps the total.
  if (auto it = shard.sessions.find(account); it != shard.sessions.end())
    previous = std::move(it->second);
  else
    count_.fetch_add(1, std::memory_order_relaxed);
  shard.sessions.insert_or_assign(account, std::move(session));
  // Queues an upsert and cancels any pending removal, so a logout and a new login before the next
  // flush write the row instead of deleting it.
  shard.dirty.insert(account);
  shard.removed.erase(account);
  return previous;
}

std::optional<Session> SessionTable::Get(AccountId account) const {
  const Shard& shard = ShardOf(account);
  std::lock_guard lock(shard.lock);
  const auto it = shard.sessions.find(account);
  if (it == shard.sessions.end()) return std::nullopt;
  // Returns a copy, so the caller may use it after the lock is released.
  return it->second;
}

bool SessionTable::Update(AccountId account, const std::function<void(Session&)>& change) {
  Shard& shard = ShardOf(account);
  std::lock_guard lock(shard.lock);
  const auto it = shard.sessions.find(account);
  if (it == shard.sessions.end()) return false;
  change(it->second);
  // Marked dirty even when `change` altered nothing, so every successful Update reaches the next
  // batch.
  shard.dirty.insert(account);
  return true;
}

void SessionTable::Touch(AccountId account, std::int64_t now_ms, std::int64_t now_unix) {
  Shard& shard = ShardOf(account);
  std::lock_guard lock(shard.lock);
  const auto it = shard.sessions.find(account);
  if (it == shard.sessions.end()) return;
  it->second.last_seen_ms = now_ms;
  it->second.row.last_heartbeat_unix = now_unix;
}

std::optional<Session> SessionTable::Remove(AccountId account) {
  Shard& shard = ShardOf(account);
  std::lock_guard lock(shard.lock);
  const auto it = shard.sessions.find(account);
  if (it == shard.sessions.end()) return std::nullopt;
  Session session = std::move(it->second);
  shard.sessions.erase(it);
  count_.fetch_sub(1, std::memory_order_relaxed);
  // Drops any pending upsert and queues the deletion, so the flush does not rewrite a row for a
  // session that is gone.
  shard.dirty.erase(account);
  shard.removed.insert(account);
  return session;
}

std::vector<Session> SessionTable::RemoveSilent(
    std::int64_t now_ms, const std::function<std::int64_t(int nat_type)>& silence_ms) {
  std::vector<Session> silent;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    for (auto it = shard.sessions.begin(); it != shard.sessions.end();) {
      // Each session's limit comes from its NAT type; e.g. with a 90000 ms limit, last seen at
      // 10000 and now 100001, the gap of 90001 exceeds it, while a gap exactly equal to the limit
      // keeps the session.
      if (now_ms - it->second.last_seen_ms > silence_ms(it->second.row.nat_type)) {
        shard.dirty.erase(it->first);
        shard.removed.insert(it->first);
        silent.push_back(std::move(it->second));
        // erase returns the following iterator, so the walk stays valid while entries are removed.
        it = shard.sessions.erase(it);
        count_.fetch_sub(1, std::memory_order_relaxed);
      } else {
        ++it;
      }
    }
  }
  return silent;
}

std::vector<AccountId> SessionTable::Accounts() const {
  std::vector<AccountId> accounts;
  // Count is read without the shard locks and serves only as a size hint; sessions added meanwhile
  // just grow the vector.
  accounts.reserve(Count());
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    for (const auto& entry : shard.sessions) accounts.push_back(entry.first);
  }
  return accounts;
}

void SessionTable::TakeChanges(std::vector<SessionRow>& upserts,
                               std::vector<AccountId>& removals) {
  // Both outputs are cleared first, so a caller may reuse the same vectors across flushes.
  upserts.clear();
  removals.clear();
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    removals.insert(removals.end(), shard.removed.begin(), shard.removed.end());
    // Rows are copied from the current sessions at drain time, so several changes to one account
    // since the last call yield one upsert with the latest state.
    for (AccountId account : shard.dirty)
      if (const auto it = shard.sessions.find(account); it != shard.sessions.end())
        upserts.push_back(it->second.row);
    // Each shard is drained and cleared under its own lock, so a change made after its shard was
    // drained waits for the next call rather than being lost.
    shard.dirty.clear();
    shard.removed.clear();
  }
}

}  // namespace corvane::server
