#pragma once
// TFiles: one shared folder and its files. For lists of other users' files it
// also names the owner, the list kind and the count sent with requests, and
// keeps a friend's folder tree (TFolderInfo).
//
// Threads: not locked by itself; the group that holds it (TFilesGroup) guards
// it with the share lock. refreshes and destroying are read without the lock.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "share/a_file.h"

namespace corvane::share {

struct TFolderInfo {
  int depth = 0;
  std::string name;
  std::string path;
  bool loaded = false;
};

class TFiles {
 public:
  explicit TFiles(std::string folder) : folder_(std::move(folder)) {}

  const std::string& Folder() const { return folder_; }
  void SetFolder(std::string folder) { folder_ = std::move(folder); }

  // The files in no fixed order (a removal moves the last file into the gap).
  // Which file has a FileID is the group's to know (TFilesGroup).
  const std::vector<TAFile>& Files() const { return files_; }
  std::size_t Count() const { return files_.size(); }

  // Another user's list.
  std::string owner_account;
  int kind = 0;
  int count = 0;
  std::vector<TFolderInfo> folder_infos;

  // Refreshes running on this folder; its destruction waits for them.
  std::atomic<int> refreshes = 0;
  std::atomic<bool> destroying = false;

 private:
  friend class TFilesGroup;  // adds, removes and dates files

  std::string folder_;  // without a trailing "/"
  std::vector<TAFile> files_;
};

}  // namespace corvane::share
