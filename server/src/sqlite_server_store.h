#pragma once
// The embedded store: one SQLite file in the server's data folder, in WAL mode
// so that `corvane-server admin` can read and write while the server runs.
// Every statement binds its values. synchronous=NORMAL: a committed
// transaction survives the process being killed at any moment (only a power
// loss may take back the last commits). One connection, serialised by a lock;
// statements are prepared once and kept.

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::server {

class SqliteServerStore final : public ServerStore {
 public:
  // Opens (creating when needed) the database file and its tables. Throws
  // StoreError when the file cannot be opened or is not a database.
  explicit SqliteServerStore(const std::filesystem::path& file);
  ~SqliteServerStore() override;
  SqliteServerStore(const SqliteServerStore&) = delete;
  SqliteServerStore& operator=(const SqliteServerStore&) = delete;

  std::optional<Registration> Register(const NewAccount& account) override;
  std::optional<AccountRecord> FindAccount(AccountId account) override;
  bool SetPasswordHash(AccountId account, const std::string& hash) override;
  std::optional<std::int64_t> AddPoints(AccountId account, std::int64_t delta) override;
  std::optional<std::int64_t> CountLogin(AccountId account) override;
  bool SetBanned(AccountId account, bool banned) override;
  void SetNoticeSeen(AccountId account, std::int64_t notice_id) override;

  bool DomainTaken(const std::string& domain) override;
  DomainClaim ClaimDomain(AccountId account, const std::string& domain) override;

  void AddFriend(AccountId account, AccountId friend_account) override;
  std::vector<AccountId> Watchers(AccountId account) override;
  std::vector<AccountId> Friends(AccountId account) override;
  bool RemoveFriend(AccountId account, AccountId friend_account) override;
  void AddFriendRequest(AccountId from, AccountId to, const std::string& text) override;
  bool TakeFriendRequest(AccountId from, AccountId to) override;
  bool UpdateProfile(AccountId account, const AccountProfile& profile) override;
  bool SetAnswerHash(AccountId account, const std::string& hash) override;

  void WriteSessions(const std::vector<SessionRow>& upserts,
                     const std::vector<AccountId>& removals) override;
  std::vector<SessionRow> Sessions() override;
  void ClearSessions() override;

  bool Enqueue(AccountId account, AccountId sender, const std::string& record,
               const QueueLimits& limits) override;
  std::vector<std::string> TakeQueued(AccountId account, std::size_t max_bytes) override;
  std::int64_t QueuedCount(AccountId account) override;

  std::int64_t AddAdminAction(const AdminAction& action) override;
  std::vector<AdminAction> PendingAdminActions() override;
  void MarkAdminActionDone(std::int64_t id) override;

  void AddUploadedSong(AccountId account, const UploadedSong& song, std::size_t keep) override;
  std::vector<UploadedSong> UploadedSongs(AccountId account, std::size_t limit) override;
  void AddUploadedMenu(const UploadedMenu& menu, std::size_t keep) override;
  std::vector<UploadedMenu> UploadedMenus(std::optional<AccountId> account, std::size_t limit) override;
  std::optional<UploadedMenu> FindUploadedMenu(std::int64_t id) override;
  void SetSetting(const std::string& key, const std::string& value) override;
  std::optional<std::string> Setting(const std::string& key) override;

 private:
  class Statement;
  class Transaction;

  sqlite3_stmt* Prepared(const char* sql);  // caller holds lock_
  void Exec(const char* sql);               // caller holds lock_
  void AddQueueSenders();                   // caller holds lock_
  [[noreturn]] void Fail(const std::string& what);

  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace corvane::server
