#include "sqlite_shared_file_store.h"

#include <sqlite3.h>

namespace corvane::server {
namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS shared_files(
  account INTEGER NOT NULL,
  file_id BLOB NOT NULL,
  name BLOB NOT NULL,
  name_lower BLOB NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY(account, file_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS shared_files_by_id ON shared_files(file_id);
)";


void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

std::string Blob(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

}  // namespace

SqliteSharedFileStore::SqliteSharedFileStore(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK)
    Fail("cannot open " + file.string());
  sqlite3_busy_timeout(db_, 5000);
  std::lock_guard guard(lock_);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec(kSchema);
}

SqliteSharedFileStore::~SqliteSharedFileStore() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void SqliteSharedFileStore::Fail(const std::string& what) {
  throw StoreError(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

void SqliteSharedFileStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

sqlite3_stmt* SqliteSharedFileStore::Prepared(const char* sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    found = statements_.emplace(sql, statement).first;
  }
  sqlite3_reset(found->second);
  sqlite3_clear_bindings(found->second);
  return found->second;
}

void SqliteSharedFileStore::Step(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail("step");
}

std::vector<SharedFile> SqliteSharedFileStore::Rows(sqlite3_stmt* statement) {
  std::vector<SharedFile> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    SharedFile file;
    file.account = sqlite3_column_int64(statement, 0);
    file.file_id = Blob(statement, 1);
    file.name = Blob(statement, 2);
    file.name_lower = Blob(statement, 3);
    file.size = sqlite3_column_int64(statement, 4);
    rows.push_back(std::move(file));
  }
  if (rc != SQLITE_DONE) Fail("query");
  return rows;
}

void SqliteSharedFileStore::Add(AccountId account, const std::vector<SharedFile>& files,
                                std::size_t max_files) {
  std::lock_guard guard(lock_);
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
      if (!known) ++held;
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
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteSharedFileStore::Clear(AccountId account) {
  std::lock_guard guard(lock_);
  sqlite3_stmt* s = Prepared("DELETE FROM shared_files WHERE account = ?");
  sqlite3_bind_int64(s, 1, account);
  Step(s);
}

std::vector<SharedFile> SqliteSharedFileStore::FilesOf(AccountId account, std::size_t limit) {
  std::lock_guard guard(lock_);
  sqlite3_stmt* s = Prepared(
      "SELECT account, file_id, name, name_lower, size FROM shared_files WHERE account = ? "
      "LIMIT ?");
  sqlite3_bind_int64(s, 1, account);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  return Rows(s);
}

std::vector<SharedFile> SqliteSharedFileStore::Holders(const std::string& file_id,
                                                       std::size_t limit) {
  std::lock_guard guard(lock_);
  sqlite3_stmt* s = Prepared(
      "SELECT account, file_id, name, name_lower, size FROM shared_files WHERE file_id = ? "
      "LIMIT ?");
  BindBlob(s, 1, file_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  return Rows(s);
}

bool SqliteSharedFileStore::Holds(AccountId account, const std::string& file_id) {
  std::lock_guard guard(lock_);
  return HoldsLocked(account, file_id);
}

bool SqliteSharedFileStore::HoldsLocked(AccountId account, const std::string& file_id) {
  sqlite3_stmt* s = Prepared("SELECT 1 FROM shared_files WHERE account = ? AND file_id = ?");
  sqlite3_bind_int64(s, 1, account);
  BindBlob(s, 2, file_id);
  const bool found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_reset(s);
  return found;
}

std::vector<SharedFile> SqliteSharedFileStore::Search(const std::string& word_lower,
                                                      std::size_t limit) {
  std::lock_guard guard(lock_);
  // instr on blobs compares bytes: no pattern characters to escape.
  sqlite3_stmt* s = Prepared(
      "SELECT account, file_id, name, name_lower, size FROM shared_files "
      "WHERE instr(name_lower, ?) > 0 ORDER BY file_id LIMIT ?");
  BindBlob(s, 1, word_lower);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
  return Rows(s);
}

std::int64_t SqliteSharedFileStore::Count() {
  std::lock_guard guard(lock_);
  sqlite3_stmt* s = Prepared("SELECT count(*) FROM shared_files");
  std::int64_t count = 0;
  if (sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int64(s, 0);
  sqlite3_reset(s);
  return count;
}

}  // namespace corvane::server
