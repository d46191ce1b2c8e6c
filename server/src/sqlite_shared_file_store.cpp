/*
 * Stores the files each account shares in one SQLite table and, beside it, a full-text search
 * index that holds each distinct FileID once with its number of holders. Add, Remove and Clear run
 * under lock_ inside a BEGIN IMMEDIATE transaction, change shared_files and then call IndexHolder
 * or UnindexHolder, so the index changes with the rows; any throw rolls the whole batch back.
 * Reads take lock_ and a ReadBudget, which sets deadline_; the progress handler PastDeadline then
 * interrupts a slow statement, and the reads return what they found so far. Statements are
 * prepared once, kept in statements_, and reset on each reuse. The constructor opens the file,
 * sets WAL, creates the schema and builds the search index when user_version is below
 * kSchemaVersion.
 */
#include "sqlite_shared_file_store.h"

#include <sqlite3.h>

#include "net/wire_text.h"
#include "search_words.h"

namespace corvane::server {
namespace {

// search_words is contentless (content=''), so it keeps only the index and not the text. Its rowid
// is search_files.id, which is how a word match leads back to a FileID.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS shared_files(
  account INTEGER NOT NULL,
  file_id BLOB NOT NULL,
  name BLOB NOT NULL,
  name_lower BLOB NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY(account, file_id)) WITHOUT ROWID;
-- The holders of a FileID come from this index alone (the key's account rides
-- along), so a search reads no table row per holder.
CREATE INDEX IF NOT EXISTS shared_files_holders ON shared_files(file_id, name, size);
DROP INDEX IF EXISTS shared_files_by_id;
CREATE TABLE IF NOT EXISTS search_files(
  id INTEGER PRIMARY KEY,
  file_id BLOB NOT NULL UNIQUE,
  holders INTEGER NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS search_words USING fts5(
  characters, pairs, content='', columnsize=0, tokenize='ascii');
)";

// The search index (search_files, search_words) holds each FileID once, with
// its number of holders, and is kept in step with shared_files by every
// change. Version 1 added it; an older file gets it built at open.
constexpr int kSchemaVersion = 1;
// SQLite calls PastDeadline about once per this many virtual-machine steps, so a read can run a
// little past its budget before it is stopped.
constexpr int kProgressEveryOps = 1000;

// The search words of a FileID's name part (wire text).
SearchWords WordsOfFileId(const std::string& file_id) {
  // The name part is everything before the last '\x03'; "abc\x03xyz" gives "abc". With no '\x03',
  // rfind returns npos and substr keeps the whole id.
  return WordsOf(net::FromWireText(file_id.substr(0, file_id.rfind('\x03'))));
}


// Bound as a blob so the bytes go in unchanged; SQLITE_TRANSIENT makes SQLite copy them, so the
// string need not outlive the binding.
void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

// A NULL or zero-length value gives a null pointer, which comes back as an empty string.
std::string Blob(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

}  // namespace

SqliteSharedFileStore::SqliteSharedFileStore(const std::filesystem::path& file,
                                             std::chrono::milliseconds read_budget)
    : read_budget_(read_budget) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK)
    Fail("cannot open " + file.string());
  // Another connection that holds the write lock is waited on for up to 5 s, and only then does a
  // statement fail with SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  // Installed once for the connection, but it only stops statements while deadline_ is set, so
  // writes and the index build are never cut short.
  sqlite3_progress_handler(db_, kProgressEveryOps, &SqliteSharedFileStore::PastDeadline, this);
  // Exec and Prepared expect lock_ held, so the constructor keeps the same rule.
  std::lock_guard guard(lock_);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec(kSchema);
  BuildSearchIndexOnce();
}

// A nonzero return makes SQLite end the running statement with SQLITE_INTERRUPT; with no deadline
// set it always returns 0.
int SqliteSharedFileStore::PastDeadline(void* self) {
  const auto* store = static_cast<const SqliteSharedFileStore*>(self);
  return store->deadline_ && std::chrono::steady_clock::now() > *store->deadline_ ? 1 : 0;
}

// Must be made after lock_ is taken, because deadline_ is shared by every read on the connection.
SqliteSharedFileStore::ReadBudget::ReadBudget(SqliteSharedFileStore& store) : store_(store) {
  store_.deadline_ = std::chrono::steady_clock::now() + store_.read_budget_;
}

// Clearing the deadline on scope exit keeps a later write from being interrupted by a stale
// deadline.
SqliteSharedFileStore::ReadBudget::~ReadBudget() { store_.deadline_.reset(); }

void SqliteSharedFileStore::BuildSearchIndexOnce() {
  sqlite3_stmt* version = Prepared("PRAGMA user_version");
  const int current = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : 0;
  sqlite3_reset(version);
  if (current >= kSchemaVersion) return;
  Exec("BEGIN IMMEDIATE");
  try {
    // Both index tables are emptied first ('delete-all' wipes the contentless FTS table), so a
    // rebuild never leaves duplicates; holders is the number of accounts per file_id.
    Exec("DELETE FROM search_files;"
         "INSERT INTO search_words(search_words) VALUES('delete-all');"
         "INSERT INTO search_files(file_id, holders) "
         "SELECT file_id, count(*) FROM shared_files GROUP BY file_id");
    sqlite3_stmt* rows = Prepared("SELECT id, file_id FROM search_files");
    // The rows are read in full and the statement reset before any AddWords insert runs.
    std::vector<std::pair<sqlite3_int64, std::string>> files;
    while (sqlite3_step(rows) == SQLITE_ROW)
      files.emplace_back(sqlite3_column_int64(rows, 0), Blob(rows, 1));
    sqlite3_reset(rows);
    for (const auto& [id, file_id] : files) AddWords(id, file_id);
    // The version is set inside the same transaction, so if the process stops before COMMIT the
    // version stays old and the rebuild runs again at the next open.
    Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The rowid is set to search_files.id on purpose, because SearchFileIds joins on that equality.
void SqliteSharedFileStore::AddWords(std::int64_t id, const std::string& file_id) {
  const SearchWords words = WordsOfFileId(file_id);
  sqlite3_stmt* s = Prepared("INSERT INTO search_words(rowid, characters, pairs) VALUES(?, ?, ?)");
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_text(s, 2, words.characters.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, words.pairs.c_str(), -1, SQLITE_TRANSIENT);
  Step(s);
}

// Call only when an account newly holds file_id, or the count drifts. The upsert returns the new
// count; only the first holder (count 1) adds words, so a third account sharing the same FileID
// just raises holders to 3.
void SqliteSharedFileStore::IndexHolder(const std::string& file_id) {
  sqlite3_stmt* s = Prepared(
      "INSERT INTO search_files(file_id, holders) VALUES(?, 1) ON CONFLICT(file_id) "
      "DO UPDATE SET holders = holders + 1 RETURNING id, holders");
  BindBlob(s, 1, file_id);
  if (sqlite3_step(s) != SQLITE_ROW) Fail("index a holder");
  const std::int64_t id = sqlite3_column_int64(s, 0);
  const std::int64_t holders = sqlite3_column_int64(s, 1);
  Step(s);
  if (holders == 1) AddWords(id, file_id);
}

// SQLITE_DONE with no row means this FileID was never indexed, so nothing changes. At zero holders
// the row is deleted and its words are withdrawn.
void SqliteSharedFileStore::UnindexHolder(const std::string& file_id) {
  sqlite3_stmt* s = Prepared(
      "UPDATE search_files SET holders = holders - 1 WHERE file_id = ? RETURNING id, holders");
  BindBlob(s, 1, file_id);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return;  // not in the index
  if (rc != SQLITE_ROW) Fail("unindex a holder");
  const std::int64_t id = sqlite3_column_int64(s, 0);
  const std::int64_t holders = sqlite3_column_int64(s, 1);
  Step(s);
  if (holders > 0) return;
  sqlite3_stmt* gone = Prepared("DELETE FROM search_files WHERE id = ?");
  sqlite3_bind_int64(gone, 1, id);
  Step(gone);
  // A contentless index forgets a row only when told its words again.
  const SearchWords words = WordsOfFileId(file_id);
  sqlite3_stmt* forget = Prepared(
      "INSERT INTO search_words(search_words, rowid, characters, pairs) "
      "VALUES('delete', ?, ?, ?)");
  sqlite3_bind_int64(forget, 1, id);
  sqlite3_bind_text(forget, 2, words.characters.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(forget, 3, words.pairs.c_str(), -1, SQLITE_TRANSIENT);
  Step(forget);
}

SqliteSharedFileStore::~SqliteSharedFileStore() {
  // Cached statements are finalized before sqlite3_close, which refuses to close a connection that
  // still has unfinalized statements.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void SqliteSharedFileStore::Fail(const std::string& what) {
  // db_ is null only when sqlite3_open_v2 could not allocate a handle, hence the fixed message.
  throw StoreError(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

void SqliteSharedFileStore::Exec(const char* sql) {
  // sqlite3_exec runs several ';'-separated statements, which kSchema relies on; on failure the
  // SQL itself heads the message.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

sqlite3_stmt* SqliteSharedFileStore::Prepared(const char* sql) {
  // The key is the pointer, not the text: each call site passes a string literal, whose address
  // stays the same between calls.
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    found = statements_.emplace(sql, statement).first;
  }
  // Reset and cleared on every fetch, so a statement left half-stepped or interrupted before
  // starts clean and holds no old bindings.
  sqlite3_reset(found->second);
  sqlite3_clear_bindings(found->second);
  return found->second;
}

// Rows are thrown away; any end but SQLITE_DONE throws.
void SqliteSharedFileStore::Step(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail("step");
}

// Expects the columns account, file_id, name, size; name_lower is not read back but cut from the
// FileID.
std::vector<SharedFile> SqliteSharedFileStore::Rows(sqlite3_stmt* statement) {
  std::vector<SharedFile> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    SharedFile file;
    file.account = sqlite3_column_int64(statement, 0);
    file.file_id = Blob(statement, 1);
    file.name = Blob(statement, 2);
    file.size = sqlite3_column_int64(statement, 3);
    file.name_lower = file.file_id.substr(0, file.file_id.rfind('\x03'));  // the FileID starts with it
    rows.push_back(std::move(file));
  }
  // Resetting lets the cached statement be used again, and the caller gets a partial list instead
  // of an error.
  if (rc == SQLITE_INTERRUPT) {
    sqlite3_reset(statement);  // out of time: what was found so far
    return rows;
  }
  if (rc != SQLITE_DONE) Fail("query");
  return rows;
}

// Existing files are always updated, even at the cap; new ones are skipped once held reaches
// max_files. With max_files 10, held 9 and three new files, the first is stored and the other two
// are dropped without an error.
void SqliteSharedFileStore::Add(AccountId account, const std::vector<SharedFile>& files,
                                std::size_t max_files) {
  std::lock_guard guard(lock_);
  // IMMEDIATE takes the write lock before the count, so no other writer can change it before the
  // inserts.
  Exec("BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* count = Prepared("SELECT count(*) FROM shared_files WHERE account = ?");
    sqlite3_bind_int64(count, 1, account);
    std::size_t held = 0;
    if (sqlite3_step(count) == SQLITE_ROW) held = static_cast<std::size_t>(sqlite3_column_int64(count, 0));
    sqlite3_reset(count);
    for (const SharedFile& file : files) {
      const bool known = HoldsLocked(account, file.file_id);
      if (!known && held >= max_files) continue;
      sqlite3_stmt* s = Prepared(
          "INSERT INTO shared_files(account, file_id, name, name_lower, size) "
          "VALUES(?, ?, ?, ?, ?) ON CONFLICT(account, file_id) DO UPDATE SET "
          "name = excluded.name, name_lower = excluded.name_lower, size = excluded.size");
      sqlite3_bind_int64(s, 1, account);
      BindBlob(s, 2, file.file_id);
      BindBlob(s, 3, file.name);
      BindBlob(s, 4, file.name_lower);
      sqlite3_bind_int64(s, 5, file.size);
      Step(s);
      if (!known) {
        IndexHolder(file.file_id);
        ++held;
      }
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteSharedFileStore::Remove(AccountId account, const std::vector<std::string>& file_ids) {
  std::lock_guard guard(lock_);
  Exec("BEGIN IMMEDIATE");
  try {
    for (const std::string& id : file_ids) {
      sqlite3_stmt* s = Prepared("DELETE FROM shared_files WHERE account = ? AND file_id = ?");
      sqlite3_bind_int64(s, 1, account);
      BindBlob(s, 2, id);
      Step(s);
      // sqlite3_changes is 0 for an id the account did not hold, or for a repeat of an id in the
      // list, so the count drops only once.
      if (sqlite3_changes(db_) > 0) UnindexHolder(id);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteSharedFileStore::Clear(AccountId account) {
  std::lock_guard guard(lock_);
  Exec("BEGIN IMMEDIATE");
  try {
    // The ids are gathered before the delete, so each held FileID is unindexed exactly once.
    sqlite3_stmt* held = Prepared("SELECT file_id FROM shared_files WHERE account = ?");
    sqlite3_bind_int64(held, 1, account);
    std::vector<std::string> ids;
    while (sqlite3_step(held) == SQLITE_ROW) ids.push_back(Blob(held, 0));
    sqlite3_reset(held);
    for (const std::string& id : ids) UnindexHolder(id);
    sqlite3_stmt* s = Prepared("DELETE FROM shared_files WHERE account = ?");
    sqlite3_bind_int64(s, 1, account);
    Step(s);
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<SharedFile> SqliteSharedFileStore::FilesOf(AccountId account, std::size_t limit) {
  std::lock_guard guard(lock_);
  const ReadBudget budget(*this);
  sqlite3_stmt* s = Prepared(
      "SELECT account, file_id, name, size FROM shared_files WHERE account = ? "
      "LIMIT ?");
  sqlite3_bind_int64(s, 1, account);
  // SIZE_MAX casts to -1, which SQLite takes as no limit.
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  return Rows(s);
}

std::vector<SharedFile> SqliteSharedFileStore::Holders(const std::string& file_id,
                                                       std::size_t limit) {
  std::lock_guard guard(lock_);
  const ReadBudget budget(*this);
  return HoldersLocked(file_id, limit);
}

std::vector<std::vector<SharedFile>> SqliteSharedFileStore::HoldersOfEach(
    const std::vector<std::string>& file_ids, std::size_t limit_each) {
  std::lock_guard guard(lock_);
  // Once the deadline passes, each later query is stopped at once, so the result still has one
  // list per id, in order, and later lists may be short or empty.
  const ReadBudget budget(*this);  // one budget for the lot: a slow page ends early, not late
  std::vector<std::vector<SharedFile>> holders;
  holders.reserve(file_ids.size());
  for (const std::string& id : file_ids) holders.push_back(HoldersLocked(id, limit_each));
  return holders;
}

std::vector<SharedFile> SqliteSharedFileStore::HoldersLocked(const std::string& file_id,
                                                             std::size_t limit) {
  sqlite3_stmt* s = Prepared(
      "SELECT account, file_id, name, size FROM shared_files WHERE file_id = ? "
      "LIMIT ?");
  BindBlob(s, 1, file_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  return Rows(s);
}

bool SqliteSharedFileStore::Holds(AccountId account, const std::string& file_id) {
  std::lock_guard guard(lock_);
  return HoldsLocked(account, file_id);
}

// Add calls this inside its transaction while holding lock_, so it must not lock again; std::mutex
// is not recursive.
bool SqliteSharedFileStore::HoldsLocked(AccountId account, const std::string& file_id) {
  sqlite3_stmt* s = Prepared("SELECT 1 FROM shared_files WHERE account = ? AND file_id = ?");
  sqlite3_bind_int64(s, 1, account);
  BindBlob(s, 2, file_id);
  const bool found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_reset(s);
  return found;
}

std::vector<std::string> SqliteSharedFileStore::SearchFileIds(const std::string& word_lower,
                                                              std::size_t limit) {
  // The match text is built before taking the lock; an empty expression returns nothing without a
  // query.
  const std::string match = MatchExpression(net::FromWireText(word_lower));
  if (match.empty()) return {};
  std::lock_guard guard(lock_);
  const ReadBudget budget(*this);
  sqlite3_stmt* s = Prepared(
      "SELECT f.file_id FROM search_words JOIN search_files f ON f.id = search_words.rowid "
      "WHERE search_words MATCH ? LIMIT ?");
  sqlite3_bind_text(s, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  std::vector<std::string> ids;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids.push_back(Blob(s, 0));
  if (rc == SQLITE_INTERRUPT) {
    sqlite3_reset(s);  // out of time: what was found so far
    return ids;
  }
  if (rc != SQLITE_DONE) Fail("search");
  return ids;
}

std::int64_t SqliteSharedFileStore::Count() {
  std::lock_guard guard(lock_);
  const ReadBudget budget(*this);
  // Counts (account, FileID) rows, so a file shared by three accounts counts three times.
  sqlite3_stmt* s = Prepared("SELECT count(*) FROM shared_files");
  if (sqlite3_step(s) != SQLITE_ROW) Fail("count");  // out of time too: the caller keeps its last
  const std::int64_t count = sqlite3_column_int64(s, 0);
  sqlite3_reset(s);
  return count;
}

}  // namespace corvane::server
