#include "share/share_index_store.h"

#include <unordered_set>

#include "app/text_list.h"

namespace corvane::share {
namespace {

constexpr const char* kInsertFile =
    "insert into MyShareFile (GUID, FolderName, FileSize, FileType, FileDir) "
    "values (?, ?, ?, ?, ?)";

}  // namespace

std::vector<std::string> ShareIndexStore::LoadFolders() {
  std::vector<std::string> folders;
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

std::vector<TAFile> ShareIndexStore::LoadFiles(const std::string& folder) {
  std::vector<TAFile> files;
  db_.Query("select GUID, FileSize, FileType, FileDir from MyShareFile where FolderName = ?",
            {folder}, [&](DbRow& row) {
              TAFile file;
              // The path and type are moved out of the row, not copied: a
              // start-up loads every shared file this way.
              file.path = DbText(std::move(row[3]));
              if (file.path.empty()) return;
              file.name = file.path.substr(file.path.rfind('/') + 1);
              file.file_id = app::AsciiLower(DbText(row[0]));
              file.folder = folder;
              file.size = DbInt(row[1]);
              file.type = DbText(std::move(row[2]));
              files.push_back(std::move(file));
            });
  return files;
}

bool ShareIndexStore::SaveFolderFiles(const std::string& folder, const std::vector<TAFile>& files) {
  return db_.Transaction([&] {
    std::unordered_set<std::string> stale;
    if (!db_.Query("select FileDir from MyShareFile where FolderName = ?", {folder},
                   [&](const DbRow& row) { stale.insert(DbText(row[0])); }))
      return false;
    for (const TAFile& file : files) {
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
