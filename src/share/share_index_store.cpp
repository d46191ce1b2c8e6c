/*
 * Keeps the share index's folder list and per-folder file rows in the local database. Folder names
 * live in MyShareFolder in saved order, and files live in MyShareFile, keyed by folder name and
 * path. LoadFiles reads the whole file table once and sorts each row into the list of a requested
 * folder. SaveFolderFiles compares the stored paths with the given files, so only new paths are
 * inserted and vanished paths deleted.
 */
#include "share/share_index_store.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>


namespace corvane::share {
namespace {

constexpr const char* kInsertFile =
    "insert into MyShareFile (GUID, FolderName, FileSize, FileType, FileDir) "
    "values (?, ?, ?, ?, ?)";

}  // namespace

std::vector<std::string> ShareIndexStore::LoadFolders() {
  std::vector<std::string> folders;
  // Ordering by id returns the folders in the order SaveFolders inserted them, because it deletes
  // and reinserts the whole list each time.
  db_.Query("select FolderName from MyShareFolder order by id", {}, [&](const DbRow& row) {
    std::string folder = DbText(row[0]);
    if (!folder.empty()) folders.push_back(std::move(folder));
  });
  return folders;
}

bool ShareIndexStore::SaveFolders(const std::vector<std::string>& folders) {
  return db_.Transaction([&] {
    if (!db_.Exec("delete from MyShareFolder")) return false;
    for (const std::string& folder : folders)
      if (!db_.Exec("insert into MyShareFolder (FolderName) values (?)", {folder})) return false;
    return true;
  });
}

std::vector<std::vector<HeldFile>> ShareIndexStore::LoadFiles(
    const std::vector<std::string>& folders) {
  std::vector<std::vector<HeldFile>> files(folders.size());
  // The string_view keys point into `folders`, which stays alive for the whole call.
  std::unordered_map<std::string_view, std::size_t> folder_index;
  for (std::size_t i = 0; i < folders.size(); ++i) folder_index.emplace(folders[i], i);
  // A folder's rows are mostly stored together: the last folder is tried first.
  std::size_t last = 0;
  db_.QueryColumns(
      "select FolderName, GUID, FileSize, FileType, FileDir from MyShareFile", {},
      [&](const DbColumns& row) {
        const std::string_view folder = row.Text(0);
        // The cached index saves a map lookup per row: for rows A, A, B the second A matches
        // folders[last] directly and only B is looked up.
        if (last >= folders.size() || folders[last] != folder) {
          const auto found = folder_index.find(folder);
          // Rows whose folder is not among `folders` are dropped, and so are rows with an empty
          // path.
          if (found == folder_index.end()) return;
          last = found->second;
        }
        const std::string_view path = row.Text(4);
        if (path.empty()) return;
        // Read in place: one allocation per file, the folder not copied.
        files[last].emplace_back(path, row.Text(1), row.Text(3), row.Int(2), 0, /*lower_id=*/true);
      });
  return files;
}

bool ShareIndexStore::SaveFolderFiles(const std::string& folder, const std::vector<TAFile>& files) {
  return db_.Transaction([&] {
    // Starts as every stored path of the folder; each path found among `files` is struck off, and
    // what remains is deleted.
    std::unordered_set<std::string> stale;
    if (!db_.Query("select FileDir from MyShareFile where FolderName = ?", {folder},
                   [&](const DbRow& row) { stale.insert(DbText(row[0])); }))
      return false;
    for (const TAFile& file : files) {
      // A path already stored keeps its existing row as it is, even when the file's size or type
      // has changed. Example: stored {a, b} and files {b, c} keep b, insert c and delete a.
      if (stale.erase(file.path)) continue;
      if (!InsertFile(file)) return false;
    }
    for (const std::string& path : stale)
      if (!db_.Exec("delete from MyShareFile where FolderName = ? and FileDir = ?", {folder, path}))
        return false;
    return true;
  });
}

bool ShareIndexStore::InsertFile(const TAFile& file) {
  return db_.Exec(kInsertFile, {file.file_id, file.folder, file.size, file.type, file.path});
}

bool ShareIndexStore::DeleteFolderFiles(const std::string& folder) {
  return db_.Exec("delete from MyShareFile where FolderName = ?", {folder});
}

bool ShareIndexStore::DeleteFile(const std::string& file_id) {
  return db_.Exec("delete from MyShareFile where GUID = ?", {file_id});
}

}  // namespace corvane::share
