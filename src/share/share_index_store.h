#pragma once
// ShareIndexStore: the share index's rows in the local database: the folder
// list (MyShareFolder) and each folder's files (MyShareFile). Every value is
// bound. Failures are swallowed: a failed read gives an empty list, a failed
// save leaves the last committed state (each save is one transaction).
//
// Threads: any; the database serialises the calls.

#include <string>
#include <vector>

#include "share/a_file.h"
#include "share/client_database.h"
#include "share/files.h"

namespace corvane::share {

class ShareIndexStore {
 public:
  explicit ShareIndexStore(ClientDatabase& db) : db_(db) {}

  std::vector<std::string> LoadFolders();
  // Replaces the folder list.
  bool SaveFolders(const std::vector<std::string>& folders);
  // The rows of each folder as files, one list per folder in the order
  // given, read in one pass over the table (rows of folders not given are
  // left out). FileID lower-cased, name from the path; the date is left 0
  // for the caller to read from the disk.
  std::vector<std::vector<HeldFile>> LoadFiles(const std::vector<std::string>& folders);
  // Makes the folder's rows match `files`: rows for new paths are added,
  // rows whose path is no longer among them are deleted. One transaction.
  bool SaveFolderFiles(const std::string& folder, const std::vector<TAFile>& files);
  bool InsertFile(const TAFile& file);
  bool DeleteFolderFiles(const std::string& folder);
  bool DeleteFile(const std::string& file_id);

 private:
  ClientDatabase& db_;
};

}  // namespace corvane::share
