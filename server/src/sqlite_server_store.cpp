/*
 * Keeps every table the server needs in one SQLite file: accounts, the social tables, sessions,
 * queued records, admin actions, uploads and settings. Its one connection is opened with
 * SQLITE_OPEN_NOMUTEX, so SQLite does no locking of its own; every public method holds lock_ while
 * it uses the connection, and the constructor sets up the schema under the same lock. Statements
 * are prepared once and cached in statements_. A Statement borrows one for a single use, and a
 * Transaction groups multi-step writes so that an early return or an exception rolls them back.
 * Every SQLite failure becomes a StoreError.
 */
#include "sqlite_server_store.h"

#include <sqlite3.h>

#include <ctime>
#include <string_view>

namespace corvane::server {
namespace {

// The lowest number Register hands out when the caller asks for any free number.
constexpr AccountId kFirstAccount = 10000;
// When another connection holds the lock, a call keeps retrying for up to 10 seconds before it
// fails with a busy error.
constexpr int kBusyTimeoutMs = 10000;

// Every statement uses IF NOT EXISTS, so opening an existing store runs this harmlessly. Texts
// that come off the wire live in BLOB columns and keep their bytes unchanged. UNIQUE(account,
// name) on songs and menus is what lets INSERT OR REPLACE overwrite an entry of the same name.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  account INTEGER PRIMARY KEY,
  password_hash TEXT NOT NULL,
  answer_hash TEXT NOT NULL DEFAULT '',
  question INTEGER NOT NULL DEFAULT 0,
  add_policy INTEGER NOT NULL DEFAULT 1,
  profile_no BLOB, nick BLOB, email BLOB, country BLOB, age BLOB, sex BLOB,
  province BLOB, city BLOB, full_name BLOB, mobile BLOB, address BLOB,
  description BLOB, id_card BLOB, edition BLOB,
  points INTEGER NOT NULL DEFAULT 0,
  login_count INTEGER NOT NULL DEFAULT 0,
  notice_seen INTEGER NOT NULL DEFAULT 0,
  banned INTEGER NOT NULL DEFAULT 0,
  created_unix INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS domains(
  name TEXT PRIMARY KEY,
  account INTEGER NOT NULL UNIQUE REFERENCES accounts(account));
CREATE TABLE IF NOT EXISTS friends(
  account INTEGER NOT NULL,
  friend INTEGER NOT NULL,
  PRIMARY KEY(account, friend));
CREATE INDEX IF NOT EXISTS friends_by_friend ON friends(friend);
CREATE TABLE IF NOT EXISTS friend_requests(
  asker INTEGER NOT NULL,
  asked INTEGER NOT NULL,
  text BLOB NOT NULL,
  created_unix INTEGER NOT NULL,
  PRIMARY KEY(asker, asked));
CREATE TABLE IF NOT EXISTS sessions(
  account INTEGER PRIMARY KEY,
  ip TEXT NOT NULL, port INTEGER NOT NULL,
  message_ip TEXT NOT NULL, message_port INTEGER NOT NULL,
  local_ip BLOB NOT NULL, local_port INTEGER NOT NULL,
  status INTEGER NOT NULL, nat_type INTEGER NOT NULL,
  last_heartbeat INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS queued(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account INTEGER NOT NULL,
  record BLOB NOT NULL,
  queued_unix INTEGER NOT NULL,
  sender INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS queued_by_account ON queued(account, id);
CREATE TABLE IF NOT EXISTS admin_actions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  account INTEGER NOT NULL DEFAULT 0,
  text BLOB NOT NULL DEFAULT '',
  created_unix INTEGER NOT NULL,
  done INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS admin_actions_pending ON admin_actions(done, id);
CREATE TABLE IF NOT EXISTS uploaded_songs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account INTEGER NOT NULL,
  name BLOB NOT NULL,
  size INTEGER NOT NULL,
  song_type INTEGER NOT NULL,
  lyric BLOB NOT NULL,
  uploaded_unix INTEGER NOT NULL,
  UNIQUE(account, name));
CREATE TABLE IF NOT EXISTS uploaded_menus(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account INTEGER NOT NULL,
  name BLOB NOT NULL,
  build_time BLOB NOT NULL,
  menu_type INTEGER NOT NULL,
  file_list BLOB NOT NULL,
  intro BLOB NOT NULL,
  uploaded_unix INTEGER NOT NULL,
  UNIQUE(account, name));
CREATE TABLE IF NOT EXISTS settings(
  key TEXT PRIMARY KEY,
  value BLOB NOT NULL);
)sql";

// The order matters: FindAccount reads these columns by position, 0 to 23, with the domain
// subquery at 24.
constexpr const char* kAccountColumns =
    "account, password_hash, answer_hash, question, add_policy, profile_no, nick, email, "
    "country, age, sex, province, city, full_name, mobile, address, description, id_card, "
    "edition, points, login_count, notice_seen, banned, created_unix";

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// One use of a kept statement: binds, steps, reads columns, and resets it when
// the use ends so the next caller starts clean.
class SqliteServerStore::Statement {
 public:
  // The handle comes from the cache and is shared by every use of the same SQL, so the caller must
  // hold lock_ for as long as this object lives.
  Statement(SqliteServerStore& store, const char* sql)
      : store_(store), stmt_(store.Prepared(sql)) {}
  ~Statement() {
    // Resetting here readies the handle for its next user even when a caller stopped after the
    // first row. Without the reset, the next Bind would fail on a statement still in progress.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed string may end before Step runs.
    // A value bound here is stored as a BLOB. Keys that are looked up by equality (domain names,
    // setting keys) are always bound with BindText on both sides, because SQLite never finds a
    // BLOB equal to a TEXT value.
    Check(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindText(int index, std::string_view value) {
    Check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
  }
  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail throws, so Step never returns after an error.
    store_.Fail("statement failed");
  }
  // Steps to the end; true when the statement changed at least one row.
  bool Run() {
    while (Step()) {
    }
    // sqlite3_changes counts the rows changed by the last write on the connection. An INSERT OR
    // IGNORE that was ignored gives 0, which Register and ClaimDomain read as a domain already
    // taken.
    return sqlite3_changes(sqlite3_db_handle(stmt_)) > 0;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // A NULL column, or an empty blob, gives a null pointer and is returned as an empty string.
    // Text columns are read as raw bytes too, with no conversion.
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
  }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) store_.Fail("cannot bind a value");
  }
  SqliteServerStore& store_;
  sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit (an
// exception on the way).
class SqliteServerStore::Transaction {
 public:
  explicit Transaction(SqliteServerStore& store) : store_(store) {
    // BEGIN IMMEDIATE takes the write lock at the start. A read-then-write sequence, such as
    // Register's max(account)+1, therefore cannot be interleaved with another connection's writer.
    store_.Exec("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    // The rollback's result is ignored because a destructor must not throw. done_ is set only
    // after COMMIT succeeds, so a failed COMMIT is rolled back here as well.
    if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    store_.Exec("COMMIT");
    done_ = true;
  }

 private:
  SqliteServerStore& store_;
  bool done_ = false;
};

SqliteServerStore::SqliteServerStore(const std::filesystem::path& file) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 usually returns a handle even on failure, so the message is taken from it
    // and the handle is then closed. A null handle means allocation failed.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open the store " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    std::lock_guard lock(lock_);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    // With foreign keys on, a domains row can only name an account that exists.
    Exec("PRAGMA foreign_keys=ON");
    Exec(kSchema);
    // Runs after the schema because it inspects and alters the queued table that the schema
    // creates.
    AddQueueSenders();
  } catch (...) {
    // Statements cached so far (AddQueueSenders prepares one) are finalized first, since
    // sqlite3_close will not close a connection that still has unfinalized statements.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    throw;
  }
}

SqliteServerStore::~SqliteServerStore() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void SqliteServerStore::Fail(const std::string& what) {
  throw StoreError("store: " + what + ": " + sqlite3_errmsg(db_));
}

void SqliteServerStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError("store: " + message);
  }
}

sqlite3_stmt* SqliteServerStore::Prepared(const char* sql) {
  if (const auto it = statements_.find(sql); it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  // On failure Fail throws before emplace, so nothing is cached, and a later call with the same
  // SQL tries again.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    Fail("cannot prepare a statement");
  statements_.emplace(sql, stmt);
  return stmt;
}

std::optional<Registration> SqliteServerStore::Register(const NewAccount& account) {
  std::lock_guard lock(lock_);
  Transaction transaction(*this);
  AccountId number = account.account;
  // Account 0 asks for the next free number. With accounts 10000 to 10041 in the table, the next
  // is 10042; an empty table gives kFirstAccount; a table holding only 500 gives 10000. A
  // requested number that is already in use returns nullopt, and the Transaction rolls back.
  if (number == 0) {
    Statement next(*this, "SELECT max(account) FROM accounts");
    next.Step();
    number = next.IsNull(0) ? kFirstAccount : std::max(kFirstAccount, next.Int(0) + 1);
  } else {
    Statement exists(*this, "SELECT 1 FROM accounts WHERE account = ?1");
    if (exists.Bind(1, number).Step()) return std::nullopt;
  }
  const AccountProfile& p = account.profile;
  Statement insert(*this,
                   "INSERT INTO accounts(account, password_hash, answer_hash, question, "
                   "add_policy, profile_no, nick, email, country, age, sex, province, city, "
                   "full_name, mobile, address, description, id_card, edition, created_unix) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                   "?16, ?17, ?18, ?19, ?20)");
  insert.Bind(1, number).BindText(2, account.password_hash).BindText(3, account.answer_hash);
  insert.Bind(4, std::int64_t{p.question}).Bind(5, std::int64_t{p.add_policy});
  // The placeholders must follow the column list: ?6 to ?19 are the fourteen profile texts in this
  // order, and ?20 is the creation time.
  int column = 6;
  for (const std::string* value :
       {&p.profile_no, &p.nick, &p.email, &p.country, &p.age, &p.sex, &p.province, &p.city,
        &p.full_name, &p.mobile, &p.address, &p.description, &p.id_card, &p.edition})
    insert.Bind(column++, std::string_view(*value));
  insert.Bind(20, UnixNow());
  insert.Run();

  Registration result{number, DomainOutcome::kNone};
  // The new account cannot already own a domain, so the only collision is on the name. A taken
  // name still registers the account, and the result reports kTaken.
  if (!account.domain.empty()) {
    Statement claim(*this, "INSERT OR IGNORE INTO domains(name, account) VALUES(?1, ?2)");
    result.domain = claim.BindText(1, account.domain).Bind(2, number).Run()
                        ? DomainOutcome::kRegistered
                        : DomainOutcome::kTaken;
  }
  transaction.Commit();
  return result;
}

std::optional<AccountRecord> SqliteServerStore::FindAccount(AccountId account) {
  // Static, so the text is built once and its c_str stays the same cache key on every call. The
  // subquery gives NULL for an account without a domain, which Text reads as empty.
  static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                 ", (SELECT name FROM domains d WHERE d.account = a.account) "
                                 "FROM accounts a WHERE account = ?1";
  std::lock_guard lock(lock_);
  Statement find(*this, sql.c_str());
  if (!find.Bind(1, account).Step()) return std::nullopt;
  AccountRecord record;
  record.account = find.Int(0);
  record.password_hash = find.Text(1);
  record.answer_hash = find.Text(2);
  AccountProfile& p = record.profile;
  p.question = static_cast<int>(find.Int(3));
  p.add_policy = static_cast<int>(find.Int(4));
  int column = 5;
  for (std::string* value :
       {&p.profile_no, &p.nick, &p.email, &p.country, &p.age, &p.sex, &p.province, &p.city,
        &p.full_name, &p.mobile, &p.address, &p.description, &p.id_card, &p.edition})
    *value = find.Text(column++);
  record.points = find.Int(19);
  record.login_count = find.Int(20);
  record.notice_seen = find.Int(21);
  record.banned = find.Int(22) != 0;
  record.created_unix = find.Int(23);
  record.domain = find.Text(24);
  return record;
}

bool SqliteServerStore::SetPasswordHash(AccountId account, const std::string& hash) {
  std::lock_guard lock(lock_);
  return Statement(*this, "UPDATE accounts SET password_hash = ?2 WHERE account = ?1")
      .Bind(1, account)
      .BindText(2, hash)
      .Run();
}

std::optional<std::int64_t> SqliteServerStore::AddPoints(AccountId account, std::int64_t delta) {
  std::lock_guard lock(lock_);
  Statement add(*this,
                "UPDATE accounts SET points = points + ?2 WHERE account = ?1 RETURNING points");
  if (!add.Bind(1, account).Bind(2, delta).Step()) return std::nullopt;
  return add.Int(0);
}

std::optional<std::int64_t> SqliteServerStore::CountLogin(AccountId account) {
  std::lock_guard lock(lock_);
  Statement count(*this,
                  "UPDATE accounts SET login_count = login_count + 1 WHERE account = ?1 "
                  "RETURNING login_count");
  if (!count.Bind(1, account).Step()) return std::nullopt;
  return count.Int(0);
}

bool SqliteServerStore::SetBanned(AccountId account, bool banned) {
  std::lock_guard lock(lock_);
  // RETURNING 1 makes Step true exactly when the account row exists, whatever value banned held
  // before.
  Statement set(*this, "UPDATE accounts SET banned = ?2 WHERE account = ?1 RETURNING 1");
  return set.Bind(1, account).Bind(2, banned ? 1 : 0).Step();
}

void SqliteServerStore::SetNoticeSeen(AccountId account, std::int64_t notice_id) {
  std::lock_guard lock(lock_);
  Statement(*this, "UPDATE accounts SET notice_seen = ?2 WHERE account = ?1")
      .Bind(1, account)
      .Bind(2, notice_id)
      .Run();
}

bool SqliteServerStore::DomainTaken(const std::string& domain) {
  std::lock_guard lock(lock_);
  return Statement(*this, "SELECT 1 FROM domains WHERE name = ?1").BindText(1, domain).Step();
}

// Checks run in order: the account exists, then it has no domain yet, then the name is free. Each
// failure returns before Commit, and the Transaction rolls back.
DomainClaim SqliteServerStore::ClaimDomain(AccountId account, const std::string& domain) {
  std::lock_guard lock(lock_);
  Transaction transaction(*this);
  if (!Statement(*this, "SELECT 1 FROM accounts WHERE account = ?1").Bind(1, account).Step())
    return DomainClaim::kNoAccount;
  if (Statement(*this, "SELECT 1 FROM domains WHERE account = ?1").Bind(1, account).Step())
    return DomainClaim::kAccountHasOne;
  const bool claimed =
      Statement(*this, "INSERT OR IGNORE INTO domains(name, account) VALUES(?1, ?2)")
          .BindText(1, domain)
          .Bind(2, account)
          .Run();
  if (!claimed) return DomainClaim::kTaken;
  transaction.Commit();
  return DomainClaim::kRegistered;
}

void SqliteServerStore::AddFriend(AccountId account, AccountId friend_account) {
  std::lock_guard lock(lock_);
  Statement(*this, "INSERT OR IGNORE INTO friends(account, friend) VALUES(?1, ?2)")
      .Bind(1, account)
      .Bind(2, friend_account)
      .Run();
}

std::vector<AccountId> SqliteServerStore::Watchers(AccountId account) {
  std::lock_guard lock(lock_);
  // The accounts that keep this one in their own list, found through the friends_by_friend index.
  Statement find(*this, "SELECT account FROM friends WHERE friend = ?1 ORDER BY account");
  find.Bind(1, account);
  std::vector<AccountId> watchers;
  while (find.Step()) watchers.push_back(find.Int(0));
  return watchers;
}

std::vector<AccountId> SqliteServerStore::Friends(AccountId account) {
  std::lock_guard lock(lock_);
  Statement find(*this, "SELECT friend FROM friends WHERE account = ?1 ORDER BY friend");
  find.Bind(1, account);
  std::vector<AccountId> friends;
  while (find.Step()) friends.push_back(find.Int(0));
  return friends;
}

bool SqliteServerStore::RemoveFriend(AccountId account, AccountId friend_account) {
  std::lock_guard lock(lock_);
  return Statement(*this, "DELETE FROM friends WHERE account = ?1 AND friend = ?2")
      .Bind(1, account)
      .Bind(2, friend_account)
      .Run();
}

void SqliteServerStore::AddUploadedSong(AccountId account, const UploadedSong& song, std::size_t keep) {
  std::lock_guard lock(lock_);
  // A song with the same name replaces the old row under a new AUTOINCREMENT id, so a re-upload
  // counts as the newest in the trim below.
  Statement(*this,
            "INSERT OR REPLACE INTO uploaded_songs(account, name, size, song_type, lyric, uploaded_unix) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .Bind(1, account)
      .Bind(2, std::string_view(song.name))
      .Bind(3, song.size)
      .Bind(4, static_cast<std::int64_t>(song.song_type))
      .Bind(5, std::string_view(song.lyric))
      .Bind(6, song.uploaded_unix)
      .Run();
  // Keeps the account's `keep` highest ids. With keep 200 and a 201st song just stored, the one
  // with the lowest id is deleted.
  Statement(*this,
            "DELETE FROM uploaded_songs WHERE account = ?1 AND id NOT IN "
            "(SELECT id FROM uploaded_songs WHERE account = ?1 ORDER BY id DESC LIMIT ?2)")
      .Bind(1, account)
      .Bind(2, static_cast<std::int64_t>(keep))
      .Run();
}

std::vector<UploadedSong> SqliteServerStore::UploadedSongs(AccountId account, std::size_t limit) {
  std::lock_guard lock(lock_);
  Statement list(*this,
                 "SELECT name, size, song_type, lyric, uploaded_unix FROM uploaded_songs "
                 "WHERE account = ?1 ORDER BY id DESC LIMIT ?2");
  list.Bind(1, account).Bind(2, static_cast<std::int64_t>(limit));
  std::vector<UploadedSong> songs;
  while (list.Step())
    songs.push_back({list.Text(0), list.Int(1), static_cast<int>(list.Int(2)), list.Text(3), list.Int(4)});
  return songs;
}

void SqliteServerStore::AddUploadedMenu(const UploadedMenu& menu, std::size_t keep) {
  std::lock_guard lock(lock_);
  Statement(*this,
            "INSERT OR REPLACE INTO uploaded_menus(account, name, build_time, menu_type, file_list, intro, "
            "uploaded_unix) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .Bind(1, menu.account)
      .Bind(2, std::string_view(menu.name))
      .Bind(3, std::string_view(menu.build_time))
      .Bind(4, static_cast<std::int64_t>(menu.menu_type))
      .Bind(5, std::string_view(menu.file_list))
      .Bind(6, std::string_view(menu.intro))
      .Bind(7, menu.uploaded_unix)
      .Run();
  Statement(*this,
            "DELETE FROM uploaded_menus WHERE account = ?1 AND id NOT IN "
            "(SELECT id FROM uploaded_menus WHERE account = ?1 ORDER BY id DESC LIMIT ?2)")
      .Bind(1, menu.account)
      .Bind(2, static_cast<std::int64_t>(keep))
      .Run();
}

namespace {
constexpr const char* kMenuColumns = "id, account, name, build_time, menu_type, file_list, intro, uploaded_unix";
}  // namespace

std::vector<UploadedMenu> SqliteServerStore::UploadedMenus(std::optional<AccountId> account, std::size_t limit) {
  std::lock_guard lock(lock_);
  static const std::string all = std::string("SELECT ") + kMenuColumns + " FROM uploaded_menus ORDER BY id DESC LIMIT ?1";
  static const std::string of_account = std::string("SELECT ") + kMenuColumns +
                                        " FROM uploaded_menus WHERE account = ?2 ORDER BY id DESC LIMIT ?1";
  // ?1 is the limit in both texts, so it is always bound; ?2 is bound only when one account's
  // menus are asked for.
  Statement list(*this, account ? of_account.c_str() : all.c_str());
  list.Bind(1, static_cast<std::int64_t>(limit));
  if (account) list.Bind(2, *account);
  std::vector<UploadedMenu> menus;
  while (list.Step())
    menus.push_back({list.Int(0), list.Int(1), list.Text(2), list.Text(3), static_cast<int>(list.Int(4)),
                     list.Text(5), list.Text(6), list.Int(7)});
  return menus;
}

std::optional<UploadedMenu> SqliteServerStore::FindUploadedMenu(std::int64_t id) {
  std::lock_guard lock(lock_);
  static const std::string sql = std::string("SELECT ") + kMenuColumns + " FROM uploaded_menus WHERE id = ?1";
  Statement find(*this, sql.c_str());
  find.Bind(1, id);
  if (!find.Step()) return std::nullopt;
  return UploadedMenu{find.Int(0), find.Int(1), find.Text(2), find.Text(3), static_cast<int>(find.Int(4)),
                      find.Text(5), find.Text(6), find.Int(7)};
}

void SqliteServerStore::AddFriendRequest(AccountId from, AccountId to, const std::string& text) {
  std::lock_guard lock(lock_);
  Statement(*this,
            "INSERT OR REPLACE INTO friend_requests(asker, asked, text, created_unix) "
            "VALUES(?1, ?2, ?3, ?4)")
      .Bind(1, from)
      .Bind(2, to)
      .Bind(3, std::string_view(text))
      .Bind(4, UnixNow())
      .Run();
}

bool SqliteServerStore::TakeFriendRequest(AccountId from, AccountId to) {
  std::lock_guard lock(lock_);
  return Statement(*this, "DELETE FROM friend_requests WHERE asker = ?1 AND asked = ?2")
      .Bind(1, from)
      .Bind(2, to)
      .Run();
}

bool SqliteServerStore::UpdateProfile(AccountId account, const AccountProfile& p) {
  std::lock_guard lock(lock_);
  Statement update(*this,
                   "UPDATE accounts SET question = ?2, add_policy = ?3, profile_no = ?4, "
                   "nick = ?5, email = ?6, country = ?7, age = ?8, sex = ?9, province = ?10, "
                   "city = ?11, full_name = ?12, mobile = ?13, address = ?14, "
                   "description = ?15, id_card = ?16 WHERE account = ?1");
  update.Bind(1, account).Bind(2, std::int64_t{p.question}).Bind(3, std::int64_t{p.add_policy});
  int column = 4;
  for (const std::string* value :
       {&p.profile_no, &p.nick, &p.email, &p.country, &p.age, &p.sex, &p.province, &p.city,
        &p.full_name, &p.mobile, &p.address, &p.description, &p.id_card})
    update.Bind(column++, std::string_view(*value));
  return update.Run();
}

bool SqliteServerStore::SetAnswerHash(AccountId account, const std::string& hash) {
  std::lock_guard lock(lock_);
  return Statement(*this, "UPDATE accounts SET answer_hash = ?2 WHERE account = ?1")
      .Bind(1, account)
      .BindText(2, hash)
      .Run();
}

void SqliteServerStore::WriteSessions(const std::vector<SessionRow>& upserts,
                                      const std::vector<AccountId>& removals) {
  // An empty batch writes nothing and opens no transaction. Otherwise the whole batch commits at
  // once, or not at all if any statement throws.
  if (upserts.empty() && removals.empty()) return;
  std::lock_guard lock(lock_);
  Transaction transaction(*this);
  for (const SessionRow& row : upserts) {
    Statement(*this,
              "INSERT OR REPLACE INTO sessions(account, ip, port, message_ip, message_port, "
              "local_ip, local_port, status, nat_type, last_heartbeat) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .Bind(1, row.account)
        .BindText(2, row.ip)
        .Bind(3, row.port)
        .BindText(4, row.message_ip)
        .Bind(5, row.message_port)
        .Bind(6, std::string_view(row.local_ip))
        .Bind(7, row.local_port)
        .Bind(8, row.status)
        .Bind(9, row.nat_type)
        .Bind(10, row.last_heartbeat_unix)
        .Run();
  }
  for (AccountId account : removals)
    Statement(*this, "DELETE FROM sessions WHERE account = ?1").Bind(1, account).Run();
  transaction.Commit();
}

std::vector<SessionRow> SqliteServerStore::Sessions() {
  std::lock_guard lock(lock_);
  Statement all(*this,
                "SELECT account, ip, port, message_ip, message_port, local_ip, local_port, "
                "status, nat_type, last_heartbeat FROM sessions ORDER BY account");
  std::vector<SessionRow> rows;
  while (all.Step()) {
    SessionRow row;
    row.account = all.Int(0);
    row.ip = all.Text(1);
    row.port = static_cast<int>(all.Int(2));
    row.message_ip = all.Text(3);
    row.message_port = static_cast<int>(all.Int(4));
    row.local_ip = all.Text(5);
    row.local_port = static_cast<int>(all.Int(6));
    row.status = static_cast<int>(all.Int(7));
    row.nat_type = static_cast<int>(all.Int(8));
    row.last_heartbeat_unix = all.Int(9);
    rows.push_back(std::move(row));
  }
  return rows;
}

void SqliteServerStore::ClearSessions() {
  std::lock_guard lock(lock_);
  Statement(*this, "DELETE FROM sessions").Run();
}

void SqliteServerStore::AddQueueSenders() {
  // Stores made before queued records knew their sender: the old ones count
  // as the server's.
  bool has_sender = false;
  {
    Statement column(*this, "SELECT 1 FROM pragma_table_info('queued') WHERE name = 'sender'");
    has_sender = column.Step();
  }
  if (!has_sender) Exec("ALTER TABLE queued ADD COLUMN sender INTEGER NOT NULL DEFAULT 0");
  // Created here rather than in kSchema because an older queued table gains its sender column only
  // on the line above.
  Exec("CREATE INDEX IF NOT EXISTS queued_by_sender ON queued(sender)");
}

bool SqliteServerStore::Enqueue(AccountId account, AccountId sender, const std::string& record,
                                const QueueLimits& limits) {
  // A record larger than account_bytes could never be kept, so it is refused before the lock is
  // taken.
  if (record.size() > limits.account_bytes) return false;
  std::lock_guard lock(lock_);
  Transaction transaction(*this);
  if (sender != 0) {
    // total() gives 0 for a sender with nothing queued, where sum() would give NULL. Sender 0 has
    // no per-sender cap. Example: a sender holding 900 bytes, sending a 200-byte record with
    // sender_bytes at 1000, is refused.
    Statement held(*this, "SELECT total(length(record)) FROM queued WHERE sender = ?1");
    held.Bind(1, sender).Step();
    if (static_cast<std::size_t>(held.Int(0)) + record.size() > limits.sender_bytes) return false;
  }
  // The insert comes before the trim, so the new record counts among the newest. Example: with
  // records 3 and account_bytes 1000, and newest-first sizes of 400, 400 and 300, the running byte
  // totals are 400, 800 and 1100, so the third is deleted even though it is within the count.
  Statement(*this,
            "INSERT INTO queued(account, record, queued_unix, sender) VALUES(?1, ?2, ?3, ?4)")
      .Bind(1, account)
      .Bind(2, std::string_view(record))
      .Bind(3, UnixNow())
      .Bind(4, sender)
      .Run();
  // Keep the newest `records` whose sizes add up to at most account_bytes.
  Statement(*this,
            "DELETE FROM queued WHERE id IN (SELECT id FROM (SELECT id, "
            "row_number() OVER newest AS n, sum(length(record)) OVER newest AS bytes "
            "FROM queued WHERE account = ?1 WINDOW newest AS (ORDER BY id DESC)) "
            "WHERE n > ?2 OR bytes > ?3)")
      .Bind(1, account)
      .Bind(2, std::int64_t{limits.records})
      .Bind(3, static_cast<std::int64_t>(limits.account_bytes))
      .Run();
  transaction.Commit();
  return true;
}

std::vector<std::string> SqliteServerStore::TakeQueued(AccountId account, std::size_t max_bytes) {
  // Each record travels as one field: a 4-byte length and the record.
  constexpr std::size_t kFieldOverhead = 4;
  std::lock_guard lock(lock_);
  Transaction transaction(*this);
  std::vector<std::string> records;
  std::int64_t last_id = -1;
  {
    Statement oldest(*this, "SELECT id, record FROM queued WHERE account = ?1 ORDER BY id");
    oldest.Bind(1, account);
    std::size_t total = 0;
    while (oldest.Step()) {
      std::string record = oldest.Text(1);
      const std::size_t size = record.size() + kFieldOverhead;
      // The first record is always taken, even when it is larger than max_bytes, so one large
      // record cannot block the queue. Example: with max_bytes 1000 and records of 600 and 500
      // bytes, 604 is taken, and 604 + 504 exceeds 1000, so the loop stops.
      if (!records.empty() && total + size > max_bytes) break;
      total += size;
      last_id = oldest.Int(0);
      records.push_back(std::move(record));
    }
  }
  // Nothing was queued, so the transaction ends without Commit and rolls back with no effect.
  if (records.empty()) return records;
  // The loop took a prefix in id order inside the transaction, so every id up to last_id is
  // exactly what is being returned.
  Statement(*this, "DELETE FROM queued WHERE account = ?1 AND id <= ?2")
      .Bind(1, account)
      .Bind(2, last_id)
      .Run();
  transaction.Commit();
  return records;
}

std::int64_t SqliteServerStore::QueuedCount(AccountId account) {
  std::lock_guard lock(lock_);
  Statement count(*this, "SELECT count(*) FROM queued WHERE account = ?1");
  count.Bind(1, account).Step();
  return count.Int(0);
}

std::int64_t SqliteServerStore::AddAdminAction(const AdminAction& action) {
  std::lock_guard lock(lock_);
  Statement add(*this,
                "INSERT INTO admin_actions(kind, account, text, created_unix) "
                "VALUES(?1, ?2, ?3, ?4) RETURNING id");
  add.BindText(1, action.kind).Bind(2, action.account).Bind(3, std::string_view(action.text));
  // RETURNING yields the new id. done starts at 0, so the action appears in PendingAdminActions
  // until MarkAdminActionDone marks it.
  add.Bind(4, UnixNow()).Step();
  return add.Int(0);
}

std::vector<AdminAction> SqliteServerStore::PendingAdminActions() {
  std::lock_guard lock(lock_);
  Statement pending(*this,
                    "SELECT id, kind, account, text FROM admin_actions WHERE done = 0 ORDER BY id");
  std::vector<AdminAction> actions;
  while (pending.Step())
    actions.push_back(AdminAction{pending.Int(0), pending.Text(1), pending.Int(2), pending.Text(3)});
  return actions;
}

void SqliteServerStore::MarkAdminActionDone(std::int64_t id) {
  std::lock_guard lock(lock_);
  Statement(*this, "UPDATE admin_actions SET done = 1 WHERE id = ?1").Bind(1, id).Run();
}

void SqliteServerStore::SetSetting(const std::string& key, const std::string& value) {
  std::lock_guard lock(lock_);
  // The key is bound as text, matching Setting's lookup; the value is stored as bytes.
  Statement(*this, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)")
      .BindText(1, key)
      .Bind(2, std::string_view(value))
      .Run();
}

std::optional<std::string> SqliteServerStore::Setting(const std::string& key) {
  std::lock_guard lock(lock_);
  Statement find(*this, "SELECT value FROM settings WHERE key = ?1");
  // nullopt means the key was never set, which is distinct from a stored empty value.
  if (!find.BindText(1, key).Step()) return std::nullopt;
  return find.Text(0);
}

}  // namespace corvane::server
