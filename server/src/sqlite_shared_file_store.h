#pragma once
// The embedded SharedFileStore: one SQLite file of its own in the server's
// data folder (WAL, bound values, prepared statements kept; one connection
// serialised by a lock), so announcements never wait for the account store.

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "shared_file_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::server {

class SqliteSharedFileStore final : public SharedFileStore {
 public:
  // Throws StoreError when the file cannot be opened or is not a database.
  explicit SqliteSharedFileStore(const std::filesystem::path& file);
  ~SqliteSharedFileStore() override;
  SqliteSharedFileStore(const SqliteSharedFileStore&) = delete;
  SqliteSharedFileStore& operator=(const SqliteSharedFileStore&) = delete;

  void Add(AccountId account, const std::vector<SharedFile>& files,
           std::size_t max_files) override;
  void Remove(AccountId account, const std::vector<std::string>& file_ids) override;
  void Clear(AccountId account) override;
  std::vector<SharedFile> FilesOf(AccountId account, std::size_t limit) override;
  std::vector<SharedFile> Holders(const std::string& file_id, std::size_t limit) override;
  bool Holds(AccountId account, const std::string& file_id) override;
  std::vector<SharedFile> Search(const std::string& word_lower, std::size_t limit) override;
  std::int64_t Count() override;

 private:
  sqlite3_stmt* Prepared(const char* sql);  // caller holds lock_; reset and unbound
  void Exec(const char* sql);               // caller holds lock_
  void Step(sqlite3_stmt* statement);       // runs to the end
  std::vector<SharedFile> Rows(sqlite3_stmt* statement);
  bool HoldsLocked(AccountId account, const std::string& file_id);  // caller holds lock_
  [[noreturn]] void Fail(const std::string& what);

  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace corvane::server
