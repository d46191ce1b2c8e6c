#pragma once
// SharedFileStore: the network-wide index of shared files, per account, as
// the clients announce them (code 12 tag 70 "0"/"1", code 17). Texts are wire
// bytes (GBK). FileIDs and names_lower are lower-cased by the caller with the
// shared rule (ASCII letters only, before encoding). Whether an account is
// online is not the store's business: callers filter by the live sessions.
// Every method may be called from any thread; a database failure throws
// StoreError. Every read is bounded in rows (its limit) and in time: a query
// that runs out of time returns the rows found so far.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server_store.h"

namespace corvane::server {

struct SharedFile {
  AccountId account = 0;
  std::string file_id;     // lower-cased name, 0x03, decimal size
  std::string name;        // as announced
  std::string name_lower;  // lower-cased, for searches
  std::int64_t size = 0;
};

class SharedFileStore {
 public:
  virtual ~SharedFileStore() = default;

  // Adds or replaces the account's entries, in one transaction; new entries
  // beyond max_files for the account are left out.
  virtual void Add(AccountId account, const std::vector<SharedFile>& files,
                   std::size_t max_files) = 0;
  virtual void Remove(AccountId account, const std::vector<std::string>& file_ids) = 0;
  virtual void Clear(AccountId account) = 0;
  // The account's entries, at most `limit`.
  virtual std::vector<SharedFile> FilesOf(AccountId account, std::size_t limit) = 0;
  // Entries with this FileID, at most `limit`, whoever holds them.
  virtual std::vector<SharedFile> Holders(const std::string& file_id, std::size_t limit) = 0;
  // The entries of each FileID (at most `limit_each` apiece), in order, read
  // in one go: what one page of a keyword search needs.
  virtual std::vector<std::vector<SharedFile>> HoldersOfEach(const std::vector<std::string>& file_ids,
                                                             std::size_t limit_each) = 0;
  virtual bool Holds(AccountId account, const std::string& file_id) = 0;
  // FileIDs (each once, whoever holds it) whose lower-cased name contains
  // `word_lower` as a run of whole characters, at most `limit`.
  virtual std::vector<std::string> SearchFileIds(const std::string& word_lower,
                                                 std::size_t limit) = 0;
  virtual std::int64_t Count() = 0;
};

}  // namespace corvane::server
