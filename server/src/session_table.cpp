#include "session_table.h"

namespace corvane::server {

std::optional<Session> SessionTable::Put(Session session) {
  std::lock_guard lock(lock_);
  const AccountId account = session.row.account;
  std::optional<Session> previous;
  if (auto it = sessions_.find(account); it != sessions_.end()) previous = std::move(it->second);
  session.flushed_seen_ms = session.last_seen_ms;
  sessions_.insert_or_assign(account, std::move(session));
  dirty_.insert(account);
  removed_.erase(account);
  return previous;
}

std::optional<Session> SessionTable::Get(AccountId account) const {
  std::lock_guard lock(lock_);
  const auto it = sessions_.find(account);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

bool SessionTable::Update(AccountId account, const std::function<void(Session&)>& change) {
  std::lock_guard lock(lock_);
  const auto it = sessions_.find(account);
  if (it == sessions_.end()) return false;
  change(it->second);
  dirty_.insert(account);
  return true;
}

void SessionTable::Touch(AccountId account, std::int64_t now_ms, std::int64_t now_unix) {
  std::lock_guard lock(lock_);
  const auto it = sessions_.find(account);
  if (it == sessions_.end()) return;
  Session& session = it->second;
  session.last_seen_ms = now_ms;
  if (now_ms - session.flushed_seen_ms >= kSeenFlushMs) {
    session.flushed_seen_ms = now_ms;
    session.row.last_heartbeat_unix = now_unix;
    dirty_.insert(account);
  }
}

std::optional<Session> SessionTable::Remove(AccountId account) {
  std::lock_guard lock(lock_);
  const auto it = sessions_.find(account);
  if (it == sessions_.end()) return std::nullopt;
  Session session = std::move(it->second);
  sessions_.erase(it);
  dirty_.erase(account);
  removed_.insert(account);
  return session;
}

std::vector<Session> SessionTable::RemoveSilent(
    std::int64_t now_ms, const std::function<std::int64_t(int nat_type)>& silence_ms) {
  std::lock_guard lock(lock_);
  std::vector<Session> silent;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now_ms - it->second.last_seen_ms > silence_ms(it->second.row.nat_type)) {
      dirty_.erase(it->first);
      removed_.insert(it->first);
      silent.push_back(std::move(it->second));
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  return silent;
}

std::size_t SessionTable::Count() const {
  std::lock_guard lock(lock_);
  return sessions_.size();
}

std::vector<AccountId> SessionTable::Accounts() const {
  std::lock_guard lock(lock_);
  std::vector<AccountId> accounts;
  accounts.reserve(sessions_.size());
  for (const auto& entry : sessions_) accounts.push_back(entry.first);
  return accounts;
}

void SessionTable::TakeChanges(std::vector<SessionRow>& upserts,
                               std::vector<AccountId>& removals) {
  std::lock_guard lock(lock_);
  upserts.clear();
  removals.assign(removed_.begin(), removed_.end());
  upserts.reserve(dirty_.size());
  for (AccountId account : dirty_)
    if (const auto it = sessions_.find(account); it != sessions_.end())
      upserts.push_back(it->second.row);
  dirty_.clear();
  removed_.clear();
}

}  // namespace corvane::server
