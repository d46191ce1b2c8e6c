#pragma once
// ServerStore: everything the community server keeps across restarts, behind
// one interface so that a store shared by several server processes (PostgreSQL)
// can take the embedded SQLite store's place. Texts are the wire's bytes (GBK)
// as received; passwords and recovery answers are stored only as Argon2id
// hashes made by the caller. Every method may be called from any thread; a
// failure of the database itself throws StoreError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using AccountId = std::int64_t;

// The profile of registration (command 4), wire bytes.
struct AccountProfile {
  std::string profile_no = "0";  // 98
  std::string nick;              // 99
  std::string email;             // 102
  std::string country;           // 103
  std::string age;               // 104
  std::string sex;               // 105
  std::string province;          // 101
  std::string city;              // 106
  std::string full_name;         // 107
  std::string mobile;            // 108
  std::string address;           // 110
  std::string description;       // 111
  std::string id_card;           // 109
  std::string edition;           // 206
  int add_policy = 1;            // 112
  int question = 0;              // 100
};

struct NewAccount {
  AccountId account = 0;  // 0: the next free number from 10000 upward
  std::string password_hash;
  std::string answer_hash;  // empty when no recovery answer was given
  AccountProfile profile;
  std::string domain;  // lower-cased, already validated; empty: none asked
};

enum class DomainOutcome { kNone, kRegistered, kTaken };

struct Registration {
  AccountId account = 0;
  DomainOutcome domain = DomainOutcome::kNone;
};

struct AccountRecord {
  AccountId account = 0;
  std::string password_hash;
  std::string answer_hash;
  AccountProfile profile;
  std::string domain;
  std::int64_t points = 0;
  std::int64_t login_count = 0;
  std::int64_t notice_seen = 0;  // id of the last system message shown at login
  bool banned = false;
  std::int64_t created_unix = 0;  // registration time, seconds since the epoch
};

// A session as flushed for readers outside the server (admin online).
struct SessionRow {
  AccountId account = 0;
  std::string ip;  // address and port seen at the main endpoint
  int port = 0;
  std::string message_ip;  // seen at the message endpoint (keep-alive); may be empty
  int message_port = 0;
  std::string local_ip;  // as the client reported it
  int local_port = 0;
  int status = 1;
  int nat_type = 0;
  std::int64_t last_heartbeat_unix = 0;  // seconds since the epoch
};

struct AdminAction {
  std::int64_t id = 0;
  // "ban", "unban", "notice", "maintenance", "ui-command", "check-shares",
  // "share-file"
  std::string kind;
  AccountId account = 0;  // 0: everyone online
  std::string text;  // the notice, or the client command's fields (wire bytes)
};

// Bounds of the relay queue (see Enqueue).
struct QueueLimits {
  int records = 200;                      // per addressee
  std::size_t account_bytes = 1 << 20;    // per addressee
  std::size_t sender_bytes = 256 << 10;   // per sender, over every addressee
};

// A song an account put into its cover-song space (code 47), wire bytes.
struct UploadedSong {
  std::string name;  // lower-cased file name
  std::int64_t size = 0;
  int song_type = 0;  // 0 liked song or own work, 1 cover song
  std::string lyric;
  std::int64_t uploaded_unix = 0;
};

// A music menu an account uploaded (code 42), wire bytes. The file list and the
// introduction are the client's HTML; the site shows only their line breaks,
// bold marks and blanks as markup.
struct UploadedMenu {
  std::int64_t id = 0;  // given by the store
  AccountId account = 0;
  std::string name;
  std::string build_time;
  int menu_type = 0;
  std::string file_list;
  std::string intro;
  std::int64_t uploaded_unix = 0;
};

enum class DomainClaim { kRegistered, kTaken, kAccountHasOne, kNoAccount };

class ServerStore {
 public:
  virtual ~ServerStore() = default;

  // Accounts. Register is one transaction: the account and its domain are both
  // stored or neither. nullopt when the given account number is taken.
  virtual std::optional<Registration> Register(const NewAccount& account) = 0;
  virtual std::optional<AccountRecord> FindAccount(AccountId account) = 0;
  virtual bool SetPasswordHash(AccountId account, const std::string& hash) = 0;
  // Adds delta and returns the new total; nullopt for an unknown account.
  virtual std::optional<std::int64_t> AddPoints(AccountId account, std::int64_t delta) = 0;
  // Counts one more login and returns the count; nullopt for an unknown account.
  virtual std::optional<std::int64_t> CountLogin(AccountId account) = 0;
  // False for an unknown account.
  virtual bool SetBanned(AccountId account, bool banned) = 0;
  virtual void SetNoticeSeen(AccountId account, std::int64_t notice_id) = 0;

  // Personal domains: unique, stored lower-cased by the caller.
  virtual bool DomainTaken(const std::string& domain) = 0;
  virtual DomainClaim ClaimDomain(AccountId account, const std::string& domain) = 0;

  // Friend lists: `account` keeps `friend_account` in its list.
  virtual void AddFriend(AccountId account, AccountId friend_account) = 0;
  // The accounts whose lists hold `account` (who hear about its status).
  virtual std::vector<AccountId> Watchers(AccountId account) = 0;
  // The accounts `account` keeps in its list, ascending.
  virtual std::vector<AccountId> Friends(AccountId account) = 0;
  // False when the list did not hold it.
  virtual bool RemoveFriend(AccountId account, AccountId friend_account) = 0;

  // Friend requests waiting for an answer: `from` asked `to`. Asking again
  // replaces the text. Take removes one and says whether it was there.
  virtual void AddFriendRequest(AccountId from, AccountId to, const std::string& text) = 0;
  virtual bool TakeFriendRequest(AccountId from, AccountId to) = 0;

  // The profile change (code 5): every field of AccountProfile but the
  // edition. False for an unknown account.
  virtual bool UpdateProfile(AccountId account, const AccountProfile& profile) = 0;
  virtual bool SetAnswerHash(AccountId account, const std::string& hash) = 0;

  // Sessions, written in batches by the server: upserts and removals in one
  // transaction.
  virtual void WriteSessions(const std::vector<SessionRow>& upserts,
                             const std::vector<AccountId>& removals) = 0;
  virtual std::vector<SessionRow> Sessions() = 0;
  virtual void ClearSessions() = 0;

  // Records queued for an account, oldest first, each with the account that
  // sent it (0: the server itself, which no sender bound applies to). A record
  // that would take its sender past sender_bytes, or is larger than
  // account_bytes on its own, is refused (false, nothing stored). Otherwise it
  // is queued and the addressee keeps its newest records within `records` and
  // account_bytes, the oldest dropped.
  virtual bool Enqueue(AccountId account, AccountId sender, const std::string& record,
                       const QueueLimits& limits) = 0;
  // Takes (removes and returns) the oldest records while their total stays
  // within max_bytes; at least one when any is queued and fits on its own.
  virtual std::vector<std::string> TakeQueued(AccountId account, std::size_t max_bytes) = 0;
  virtual std::int64_t QueuedCount(AccountId account) = 0;

  // Admin actions written by `corvane-server admin`, carried out by the server.
  virtual std::int64_t AddAdminAction(const AdminAction& action) = 0;
  virtual std::vector<AdminAction> PendingAdminActions() = 0;
  virtual void MarkAdminActionDone(std::int64_t id) = 0;

  // Songs uploaded by an account: adding keeps its newest `keep` (the same
  // name again replaces the older entry); the list comes newest first.
  virtual void AddUploadedSong(AccountId account, const UploadedSong& song, std::size_t keep) = 0;
  virtual std::vector<UploadedSong> UploadedSongs(AccountId account, std::size_t limit) = 0;

  // Music menus: adding keeps the account's newest `keep` (the same name again
  // replaces the older menu); lists come newest first, of every account or of
  // one.
  virtual void AddUploadedMenu(const UploadedMenu& menu, std::size_t keep) = 0;
  virtual std::vector<UploadedMenu> UploadedMenus(std::optional<AccountId> account, std::size_t limit) = 0;
  virtual std::optional<UploadedMenu> FindUploadedMenu(std::int64_t id) = 0;

  // Small named values (published list versions, the current system message).
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;
  virtual std::optional<std::string> Setting(const std::string& key) = 0;
};

}  // namespace corvane::server
