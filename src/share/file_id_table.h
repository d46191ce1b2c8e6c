#pragma once
// FileIdTable: which folder holds a FileID, and where in that folder's list.
// An open-addressing table of small slots (no allocation per file), so that
// indexing 100,000 files at start-up costs one probe each. The key itself is
// not stored: a slot names the file, whose FileID is compared.
//
// Threads: not locked by itself; TFilesGroup guards it with the share lock.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "share/files.h"

namespace corvane::share {

class FileIdTable {
 public:
  struct Slot {
    TFiles* folder = nullptr;  // nullptr: an empty slot
    std::uint32_t index = 0;   // in folder->Files()
    std::uint32_t hash = 0;
  };

  std::size_t Size() const { return size_; }
  // Room for `count` FileIDs in all without growing again.
  void Reserve(std::size_t count);
  // The slot of this FileID (compared as given), nullptr when absent. Valid
  // until the next Insert or Erase.
  Slot* Find(std::string_view file_id);
  const Slot* Find(std::string_view file_id) const;
  // Claims the FileID for file `index` of `folder`, whose FileID it must be;
  // false (nothing changed) when the FileID is held already.
  bool Insert(std::string_view file_id, TFiles* folder, std::size_t index);
  // The same with the FileID's Hash computed before; a caller that inserts
  // many FileIDs fetches the home slot of a later one (Prefetch) meanwhile,
  // so the table's memory is not waited for one file at a time.
  bool Insert(std::string_view file_id, std::uint32_t hash, TFiles* folder, std::size_t index);
  void Prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(hash)], 1);
  }
  void Erase(Slot* slot);

  static std::uint32_t Hash(std::string_view file_id);

 private:
  static bool Holds(const Slot& slot, std::uint32_t hash, std::string_view file_id);
  std::size_t Home(std::uint32_t hash) const { return hash & (slots_.size() - 1); }
  std::size_t FindIndex(std::string_view file_id, std::uint32_t hash) const;

  std::vector<Slot> slots_;  // a power of two long, at most half full
  std::size_t size_ = 0;
};

}  // namespace corvane::share
