#pragma once
// ClientDatabase: the per-account local database "Data/Client.mdb" under the
// user folder, an SQLCipher file protected by the database password setting
// (net::DatabaseKey). It holds the share index (MyShareFolder, MyShareFile)
// and three tables kept for the file's layout (MsgHistory, RecFileInfo,
// SendFileInfo), all created with the file.
//
// Every statement binds its values (no text is ever quoted into SQL). Prepared
// statements are cached by their text.
//
// Crash safety: a new file is built under a temporary name and renamed into
// place only once all tables exist, so a file at the real path always has
// them; writes go through SQLite's rollback journal with full syncs, so a
// process killed during a save leaves the last committed state.
//
// Threads: one connection shared by the UI thread and the share workers, as
// the behaviour wants; a recursive lock makes each call, and each
// Transaction as a whole, one exclusive step.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::share {

using DbValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using DbRow = std::vector<DbValue>;  // one value per result column, in order

// Texts of the failure the user sees when the database cannot be opened.
inline constexpr const char* kDbErrorTitle = "程序出错";
inline constexpr const char* kDbErrorPrefix = "错误原因：";
inline constexpr const char* kDbCreateFailed = "无法创建/打开数据库";
inline constexpr const char* kDbDriverTitle = "下载驱动";
inline constexpr const char* kDbDriverQuestion =
    "无法创建数据库,请下载数据库驱动进行安装,是否现在下载?\r\n"
    "注:驱动下载后进行安装,重启岚川,如还有问题请在官方论坛留言";
inline constexpr const char* kDbDriverPath = "/download/mdac_typ.exe";

// Filled by the UI (each runs on the thread that calls OpenDatabase).
struct DatabaseFailureHooks {
  std::function<void(const std::string& text, const std::string& title)> show_error;
  // True when the user answers Yes.
  std::function<bool(const std::string& question, const std::string& title)> ask;
  // Opens the community site's page at this path in the browser.
  std::function<void(const std::string& site_path)> open_site_path;
};

// <user folder>/Data/Client.mdb
std::filesystem::path ClientDatabasePath(const std::filesystem::path& user_folder);

// Text of a value: the text itself, a number in decimal, "" for NULL.
std::string DbText(const DbValue& value);
// The same, taking a text out of the value rather than copying it.
std::string DbText(DbValue&& value);
// Number of a value: the number, a decimal text, 0 otherwise.
std::int64_t DbInt(const DbValue& value);

// One result row read where SQLite keeps it, without copying it into a
// DbRow: what a read of many rows uses. Texts stay valid until the row's
// callback returns; the conversions are those of DbText and DbInt.
class DbColumns {
 public:
  explicit DbColumns(sqlite3_stmt* statement) : statement_(statement) {}
  int Count() const;
  DbValue Value(int column) const;
  std::string_view Text(int column) const;
  std::int64_t Int(int column) const;

 private:
  sqlite3_stmt* statement_;
};

class ClientDatabase {
 public:
  ClientDatabase() = default;
  ~ClientDatabase();
  ClientDatabase(const ClientDatabase&) = delete;
  ClientDatabase& operator=(const ClientDatabase&) = delete;

  // Creates the file with its folder and tables when it is missing, then
  // opens it with the password. On failure: show_error with the reason, then
  // the driver question; Yes opens the driver page. Every later statement
  // then fails and callers treat it as empty.
  bool OpenDatabase(const std::filesystem::path& file, const std::string& password,
                    const DatabaseFailureHooks& hooks = {});
  bool IsOpen() const;
  void Close();
  std::string LastError() const;

  // A statement without a result set (ExecQuery / ExecStatement). False on
  // any error, which changes nothing else.
  bool Exec(std::string_view sql, const std::vector<DbValue>& binds = {});
  // A query (OpenQuery): each result row in order. False on any error.
  bool Query(std::string_view sql, const std::vector<DbValue>& binds,
             const std::function<void(DbRow& row)>& each_row);
  // The same, each row read in place.
  bool QueryColumns(std::string_view sql, const std::vector<DbValue>& binds,
                    const std::function<void(const DbColumns& row)>& each_row);
  // Runs body in one transaction: committed when it returns true, rolled back
  // otherwise or when it throws (the exception goes on). Nested calls join
  // the outer transaction.
  bool Transaction(const std::function<bool()>& body);

 private:
  bool CreateDatabase(const std::filesystem::path& file, const std::string& password,
                      std::string& error);
  sqlite3_stmt* Prepare(std::string_view sql);
  bool Bind(sqlite3_stmt* statement, const std::vector<DbValue>& binds);
  void NoteError();

  mutable std::recursive_mutex lock_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  int transaction_depth_ = 0;
  std::string last_error_;
};

}  // namespace corvane::share
