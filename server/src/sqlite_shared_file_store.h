#pragma once
// The embedded SharedFileStore: one SQLite file of its own in the server's
// data folder (WAL, bound values, prepared statements kept; one connection
// serialised by a lock), so announcements never wait for the account store.
// Keyword searches go through a full-text index of each FileID's name (see
// search_words.h). Every read runs under a time budget: the database stops
// the statement when the budget is spent.

#include <chrono>
#include <filesystem>
#include <optional>
#include <mutex>
#include <unordered_map>

#include "shared_file_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::server {

class SqliteSharedFileStore final : public SharedFileStore {
 public:
  // Throws StoreError when the file cannot be opened or is not a database.
  static constexpr std::chrono::milliseconds kReadBudget{250};

  explicit SqliteSharedFileStore(const std::filesystem::path& file,
                                 std::chrono::milliseconds read_budget = kReadBudget);
  ~SqliteSharedFileStore() override;
  SqliteSharedFileStore(const SqliteSharedFileStore&) = delete;
  SqliteSharedFileStore& operator=(const SqliteSharedFileStore&) = delete;

  void Add(AccountId account, const std::vector<SharedFile>& files,
           std::size_t max_files) override;
  void Remove(AccountId account, const std::vector<std::string>& file_ids) override;
  void Clear(AccountId account) override;
  std::vector<SharedFile> FilesOf(AccountId account, std::size_t limit) override;
  std::vector<SharedFile> Holders(const std::string& file_id, std::size_t limit) override;
  std::vector<std::vector<SharedFile>> HoldersOfEach(const std::vector<std::string>& file_ids,
                                                     std::size_t limit_each) override;
  bool Holds(AccountId account, const std::string& file_id) override;
  std::vector<std::string> SearchFileIds(const std::string& word_lower,
                                         std::size_t limit) override;
  std::int64_t Count() override;

 private:
  sqlite3_stmt* Prepared(const char* sql);  // caller holds lock_; reset and unbound
  void Exec(const char* sql);               // caller holds lock_
  void Step(sqlite3_stmt* statement);       // runs to the end
  std::vector<SharedFile> Rows(sqlite3_stmt* statement);
  // Holders' rows of one FileID (caller holds lock_ and a read budget).
  std::vector<SharedFile> HoldersLocked(const std::string& file_id, std::size_t limit);
  bool HoldsLocked(AccountId account, const std::string& file_id);  // caller holds lock_
  [[noreturn]] void Fail(const std::string& what);
  // The search index (caller holds lock_, inside a transaction).
  void BuildSearchIndexOnce();
  void AddWords(std::int64_t id, const std::string& file_id);
  void IndexHolder(const std::string& file_id);    // one holder more
  void UnindexHolder(const std::string& file_id);  // one holder fewer
  // The progress handler: non-zero (stop) once a read's deadline passed.
  static int PastDeadline(void* self);
  // Sets the deadline of one read for its lifetime (caller holds lock_).
  class ReadBudget {
   public:
    explicit ReadBudget(SqliteSharedFileStore& store);
    ~ReadBudget();
   private:
    SqliteSharedFileStore& store_;
  };

  const std::chrono::milliseconds read_budget_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;  // under lock_
  std::mutex lock_;
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace corvane::server
