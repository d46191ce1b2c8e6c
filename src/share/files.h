#pragma once
// TFiles: one shared folder and its files. For lists of other users' files it
// also names the owner, the list kind and the count sent with requests, and
// keeps a friend's folder tree (TFolderInfo).
//
// Threads: not locked by itself; the group that holds it (TFilesGroup) guards
// it with the share lock. refreshes and destroying are read without the lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "share/a_file.h"

namespace corvane::share {

// One of a folder's own files as the group holds it: path, FileID and type
// in one allocation, the name a part of the path (kept apart only when it is
// not the path's last part), the folder the TFiles' own. Callers see TAFile
// copies (ToFile). The owner fields and `extra`, which only another user's
// file has, are not kept.
class HeldFile {
 public:
  HeldFile() = default;
  // lower_id: the FileID is stored lower-cased (ASCII), as a read of the
  // database wants; otherwise as given.
  HeldFile(std::string_view path, std::string_view file_id, std::string_view type,
           std::int64_t size, std::int64_t date, bool lower_id = false);
  explicit HeldFile(const TAFile& file);

  std::string_view Path() const { return Part(0, id_at_); }
  std::string_view FileId() const { return Part(id_at_, type_at_); }
  std::string_view Type() const { return Part(type_at_, type_end_); }
  std::string_view Name() const { return Part(name_at_, name_at_ + name_size_); }
  std::int64_t Size() const { return size_; }
  std::int64_t Date() const { return date_; }
  void SetDate(std::int64_t date) { date_ = date; }

  TAFile ToFile(const std::string& folder) const;
  // The same into `file`, reusing the room its strings have.
  void CopyTo(const std::string& folder, TAFile& file) const;

 private:
  std::string_view Part(std::uint32_t from, std::uint32_t to) const {
    return {text_.data() + from, to - from};
  }

  std::string text_;  // path, FileID, type, then the name when it is not the path's tail
  std::uint32_t id_at_ = 0;
  std::uint32_t type_at_ = 0;
  std::uint32_t type_end_ = 0;
  std::uint32_t name_at_ = 0;  // in the path, or after the type
  std::uint32_t name_size_ = 0;
  std::int64_t size_ = 0;
  std::int64_t date_ = 0;
};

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
  const std::vector<HeldFile>& Files() const { return files_; }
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
  std::vector<HeldFile> files_;
};

}  // namespace corvane::share
