/*
 * Keeps the client's SQLCipher file: CreateDatabase builds a fresh file with the fixed tables,
 * OpenDatabase opens or creates it and reports failure through optional hooks. Every statement
 * goes through QueryColumns, which holds lock_, reuses a prepared statement cached by its SQL text
 * and binds values by position; Query and Exec wrap it. Transaction nests by a depth counter, only
 * the outermost call issuing BEGIN IMMEDIATE and COMMIT or ROLLBACK. Close, Exec and Query are
 * reached from calls already holding lock_, so the lock is re-entered on one thread.
 */
#include "share/client_database.h"

#include <system_error>
#include <utility>

#include "share/read_ahead_vfs.h"
#include "share/sqlcipher_names.h"

namespace corvane::share {
namespace {

namespace fs = std::filesystem;

// The tables of the file, in creation order. The counter column with its
// primary index becomes SQLite's INTEGER PRIMARY KEY AUTOINCREMENT.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE MsgHistory (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "FromUName varchar(40) NULL, [Date] varchar(40) NULL, Msg varchar(220) NULL, "
    "MsgType varchar(20) NULL)",
    "CREATE TABLE MyShareFile (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "FolderName varchar(200) NULL, [GUID] varchar(80) NULL, FileSize int NULL, "
    "FileDir varchar(200) NULL, FileType varchar(60) NULL)",
    "CREATE TABLE MyShareFolder (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "FolderName varchar(200) NULL)",
    "CREATE TABLE RecFileInfo (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "[GUID] varchar(40) NULL, UserName varchar(200) NULL, NickName varchar(200) NULL, "
    "FileDir varchar(200) NULL, FileSize varchar(200) NULL, TransDate datetime NULL, "
    "TransTimers int NULL, TransResult varchar(10) NULL, TransType varchar(20) NULL)",
    "CREATE TABLE SendFileInfo (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "[GUID] varchar(40) NULL, UserName varchar(200) NULL, NickName varchar(200) NULL, "
    "FileDir varchar(200) NULL, FileSize varchar(200) NULL, TransDate datetime NULL, "
    "TransTimers int NULL, TransResult varchar(10) NULL, TransType varchar(20) NULL)",
    // The share index is read and cleaned by folder and by path.
    "CREATE INDEX MyShareFileFolder ON MyShareFile (FolderName)",
};

// Opens (creating when missing) an SQLCipher file under the password and
// checks that the password reads it. nullptr with the reason on failure.
sqlite3* OpenKeyed(const fs::path& file, const std::string& password, std::string& error) {
  sqlite3* db = nullptr;
  // The connection is only ever used under ClientDatabase's own lock, so
  // SQLite's per-call mutex (taken again for every column read) is left out.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  // A failed open may still hand back a handle, which must be closed; no handle at all means the
  // allocation failed.
  if (sqlite3_open_v2(file.c_str(), &db, flags, ReadAheadVfsName()) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // Reading sqlite_master is the first read, so a wrong password fails here rather than on a later
  // query.
  const char* steps[] = {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE",
                         "PRAGMA synchronous=FULL"};
  // The key is set before any read; the steps stop at the first failure.
  bool ok = sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK;
  for (const char* step : steps) {
    if (!ok) break;
    ok = sqlite3_exec(db, step, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (!ok) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to five seconds for another connection's lock before failing with busy.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// A text of decimal digits as its number, 0 for any other text.
std::int64_t DecimalOrZero(std::string_view text) {
  // Only plain digits: "042" gives 42, while "", "-5" and "12a" give 0.
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    result = result * 10 + (c - '0');
  }
  return result;
}

}  // namespace

fs::path ClientDatabasePath(const fs::path& user_folder) {
  return user_folder / "Data" / "Client.mdb";
}

std::string DbText(const DbValue& value) {
  // Integers become decimal text; a null gives "".
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return {};
}

std::string DbText(DbValue&& value) {
  // A string held by an rvalue is moved out rather than copied.
  if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
  return DbText(std::as_const(value));
}

std::int64_t DbInt(const DbValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return DecimalOrZero(*text);
  return 0;
}

int DbColumns::Count() const { return sqlite3_column_count(statement_); }

DbValue DbColumns::Value(int column) const {
  // Only INTEGER keeps its number; REAL and BLOB come back as text through Text.
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(statement_, column)};
    case SQLITE_NULL: return nullptr;
    default: return std::string(Text(column));
  }
}

std::string_view DbColumns::Text(int column) const {
  // The view points into SQLite's buffer and holds only until the next step or reset; the byte
  // count keeps embedded NULs.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!text) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::int64_t DbColumns::Int(int column) const {
  // Text is read as digits only; REAL and BLOB give 0.
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(statement_, column);
    case SQLITE_TEXT: return DecimalOrZero(Text(column));
    default: return 0;
  }
}

ClientDatabase::~ClientDatabase() { Close(); }

bool ClientDatabase::CreateDatabase(const fs::path& file, const std::string& password,
                                    std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Built aside and renamed into place: a kill during creation never leaves
  // a file without its tables at the real path.
  fs::path temp = file;
  // The file is built under a ".new" name; a leftover copy and its journal from an interrupted run
  // are removed first, their errors ignored.
  temp += ".new";
  fs::remove(temp, ec);
  fs::path temp_journal = temp;
  temp_journal += "-journal";
  fs::remove(temp_journal, ec);
  sqlite3* db = OpenKeyed(temp, password, error);
  if (!db) return false;
  // One transaction, so the tables appear all together or not at all.
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const char* statement : kCreateTables) {
    if (!ok) break;
    ok = sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) error = sqlite3_errmsg(db);
  sqlite3_close(db);
  if (ok) {
    fs::rename(temp, file, ec);
    if (ec) {
      error = ec.message();
      ok = false;
    }
  }
  // On any failure the half-built file is removed.
  if (!ok) fs::remove(temp, ec);
  return ok;
}

bool ClientDatabase::OpenDatabase(const fs::path& file, const std::string& password,
                                  const DatabaseFailureHooks& hooks) {
  std::lock_guard guard(lock_);
  // Any earlier connection and its cached statements are dropped first.
  Close();
  std::string error;
  std::error_code ec;
  // A file is created only when missing; after creating it, it is opened like an existing one. A
  // failed create leaves db_ null with the path in the message.
  if (!fs::exists(file, ec) && !CreateDatabase(file, password, error)) {
    error = std::string(kDbCreateFailed) + file.string() + " " + error;
  } else {
    db_ = OpenKeyed(file, password, error);
  }
  if (db_) return true;
  last_error_ = error;
  // Each hook is optional; the site path is opened only when the user agrees.
  if (hooks.show_error) hooks.show_error(kDbErrorPrefix + error, kDbErrorTitle);
  if (hooks.ask && hooks.ask(kDbDriverQuestion, kDbDriverTitle) && hooks.open_site_path)
    hooks.open_site_path(kDbDriverPath);
  return false;
}

bool ClientDatabase::IsOpen() const {
  std::lock_guard guard(lock_);
  return db_ != nullptr;
}

void ClientDatabase::Close() {
  std::lock_guard guard(lock_);
  // Statements are finalised before the close, since SQLite will not close a connection with live
  // statements; the nesting depth is cleared with it.
  for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  transaction_depth_ = 0;
}

std::string ClientDatabase::LastError() const {
  std::lock_guard guard(lock_);
  return last_error_;
}

void ClientDatabase::NoteError() { last_error_ = db_ ? sqlite3_errmsg(db_) : "not open"; }

sqlite3_stmt* ClientDatabase::Prepare(std::string_view sql) {
  if (!db_) {
    last_error_ = "not open";
    return nullptr;
  }
  const std::string key(sql);
  // A cached statement is reset and its bindings cleared, so the previous run leaves no rows or
  // values behind.
  if (auto found = statements_.find(key); found != statements_.end()) {
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &statement, nullptr) !=
          SQLITE_OK ||
      !statement) {
    NoteError();
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(key, statement);
  return statement;
}

bool ClientDatabase::Bind(sqlite3_stmt* statement, const std::vector<DbValue>& binds) {
  for (std::size_t i = 0; i < binds.size(); ++i) {
    // SQLite numbers parameters from 1; SQLITE_TRANSIENT has it copy the text, so the caller's
    // strings need not outlive the call.
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&binds[i]))
      rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    else if (const auto* number = std::get_if<std::int64_t>(&binds[i]))
      rc = sqlite3_bind_int64(statement, index, *number);
    else
      rc = sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK) {
      NoteError();
      return false;
    }
  }
  return true;
}

bool ClientDatabase::Exec(std::string_view sql, const std::vector<DbValue>& binds) {
  return Query(sql, binds, nullptr);
}

bool ClientDatabase::Query(std::string_view sql, const std::vector<DbValue>& binds,
                           const std::function<void(DbRow& row)>& each_row) {
  // Without a callback no rows are built.
  if (!each_row) return QueryColumns(sql, binds, nullptr);
  DbRow row;
  return QueryColumns(sql, binds, [&](const DbColumns& columns) {
    // One row vector is reused for every row; the callback may not keep a reference to it.
    row.assign(static_cast<std::size_t>(columns.Count()), nullptr);
    for (int c = 0; c < columns.Count(); ++c) row[c] = columns.Value(c);
    each_row(row);
  });
}

bool ClientDatabase::QueryColumns(std::string_view sql, const std::vector<DbValue>& binds,
                                  const std::function<void(const DbColumns& row)>& each_row) {
  std::lock_guard guard(lock_);
  sqlite3_stmt* statement = Prepare(sql);
  if (!statement || !Bind(statement, binds)) return false;
  const DbColumns columns(statement);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    if (each_row) each_row(columns);
  // Any code other than SQLITE_DONE after the last row is a failure, recorded in last_error_.
  const bool ok = rc == SQLITE_DONE;
  if (!ok) NoteError();
  // Reset releases the statement's read or write lock while it stays cached.
  sqlite3_reset(statement);
  return ok;
}

bool ClientDatabase::Transaction(const std::function<bool()>& body) {
  std::lock_guard guard(lock_);
  if (!db_) return false;
  // Inside a transaction the body just runs; its false is only returned to the outer body, which
  // decides whether everything rolls back.
  if (transaction_depth_ > 0) {
    ++transaction_depth_;
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      --transaction_depth_;
      throw;
    }
    --transaction_depth_;
    return ok;
  }
  // IMMEDIATE takes the write lock at once, so the body cannot fail later waiting for it.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  transaction_depth_ = 1;
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
    transaction_depth_ = 0;
    Exec("ROLLBACK");
    throw;
  }
  transaction_depth_ = 0;
  // Commits only when the body returns true and COMMIT itself succeeds; otherwise, and on an
  // exception, everything rolls back.
  if (ok && Exec("COMMIT")) return true;
  Exec("ROLLBACK");
  return false;
}

}  // namespace corvane::share
