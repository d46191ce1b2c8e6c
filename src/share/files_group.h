#pragma once
// TFilesGroup: an ordered list of shared folders. For the own shares every
// FileID is held at most once over all folders (two copies of one song are
// indexed once, under the folder that got it first), which lets FindByFileID
// answer from one map.
//
// Threads: one recursive lock (the program-wide share lock) guards the
// folders and their files. Every method takes it; a caller that walks
// Folders() holds Lock() meanwhile. Look-ups hand out copies, never pointers.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "share/file_id_table.h"
#include "share/files.h"

namespace corvane::share {

class TFilesGroup {
 public:
  std::recursive_mutex& Lock() const { return lock_; }
  // The folders in order; hold Lock() while using them.
  const std::vector<std::unique_ptr<TFiles>>& Folders() const { return folders_; }

  // nullptr when no folder has exactly this path. Hold Lock() while using it.
  TFiles* FindFolder(std::string_view folder) const;
  std::vector<std::string> FolderPaths() const;
  // Appends an empty folder; the existing one when the path is already there.
  TFiles& AddFolder(const std::string& folder);
  // Unlinks the folder and its FileIDs; empty when absent.
  std::unique_ptr<TFiles> RemoveFolder(std::string_view folder);
  // Points a folder at a new path, emptied; false when absent or taken.
  bool MoveFolder(std::string_view from, const std::string& to);

  // Adds the file to its folder (file.folder, which must be in the group);
  // false when its FileID is already shared anywhere or the folder is gone.
  bool AddFile(TAFile file);
  // Adds each file like AddFile under one hold of the lock; how many were
  // added, and copies of them in `added` when given.
  std::size_t AddFiles(std::vector<TAFile> files, std::vector<TAFile>* added = nullptr);
  // AddFiles for the files of one folder read back at start-up: into an
  // empty folder the list is taken over whole rather than file by file.
  std::size_t FillFolder(const std::string& folder, std::vector<TAFile> files);
  // The same for files read straight into the group's own form.
  std::size_t FillFolder(const std::string& folder, std::vector<HeldFile> files);
  // The removed file, nullopt when no folder had it.
  std::optional<TAFile> RemoveFile(std::string_view file_id);
  void ClearFolder(std::string_view folder);
  // Sets the last-write dates of files still in the group (FileID -> date).
  void SetDates(const std::vector<std::pair<std::string, std::int64_t>>& dates);

  bool HasFileID(std::string_view file_id) const;
  // The shared file with this FileID, both sides lower-cased.
  std::optional<TAFile> FindByFileID(std::string_view file_id) const;
  // Copies of a folder's files (empty when absent).
  std::vector<TAFile> FilesOf(std::string_view folder) const;
  // Path -> size of a folder's files (empty when absent): what a re-scan
  // holds the disk against, without copying whole files.
  std::unordered_map<std::string, std::int64_t> PathSizes(std::string_view folder) const;
  // Every file of every folder, folder by folder.
  std::vector<TAFile> AllFiles() const;
  // Files of one folder, or of all with an empty path.
  std::size_t CountFiles(std::string_view folder) const;
  // Files for which keep() is true, over all folders.
  std::size_t CountIf(const std::function<bool(const TAFile&)>& keep) const;

 private:
  // Drops the FileID from the table and the file from its folder.
  TAFile Take(FileIdTable::Slot* slot);
  // Adds a file to `folder` (held under the lock); false when its FileID is
  // shared already.
  bool Append(TFiles& folder, HeldFile file);

  mutable std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TFiles>> folders_;
  FileIdTable ids_;  // every FileID of every folder
};

}  // namespace corvane::share
