/*
 * Keeps each shared folder's files and one table from FileID to the folder and index of the file
 * holding it, under one recursive lock. Every add goes through Append or a FileIdTable::Insert,
 * which refuses an id already present, so each held file has exactly one table entry. Removals
 * keep both sides in step: Take fills the gap with the folder's last file and repoints that file's
 * slot. Look-ups copy files out as TAFile under the lock. Because the lock is recursive, public
 * methods call each other (FillFolder into AddFiles, MoveFolder into ClearFolder) without
 * deadlock.
 */
#include "share/files_group.h"

#include <algorithm>

#include "app/text_list.h"

namespace corvane::share {

using Guard = std::lock_guard<std::recursive_mutex>;

// A linear scan over the folders comparing exact paths; the first match wins.
TFiles* TFilesGroup::FindFolder(std::string_view folder) const {
  Guard guard(lock_);
  for (const auto& files : folders_)
    if (files->Folder() == folder) return files.get();
  return nullptr;
}

std::vector<std::string> TFilesGroup::FolderPaths() const {
  Guard guard(lock_);
  std::vector<std::string> paths;
  for (const auto& files : folders_) paths.push_back(files->Folder());
  return paths;
}

TFiles& TFilesGroup::AddFolder(const std::string& folder) {
  Guard guard(lock_);
  // A path already present is not added twice, so FindFolder cannot see two folders with one path.
  if (TFiles* existing = FindFolder(folder)) return *existing;
  folders_.push_back(std::make_unique<TFiles>(folder));
  return *folders_.back();
}

std::unique_ptr<TFiles> TFilesGroup::RemoveFolder(std::string_view folder) {
  Guard guard(lock_);
  const auto found = std::find_if(folders_.begin(), folders_.end(),
                                  [&](const auto& files) { return files->Folder() == folder; });
  if (found == folders_.end()) return nullptr;
  std::unique_ptr<TFiles> removed = std::move(*found);
  folders_.erase(found);
  // Every file in the removed folder has its own table entry, so each Find here hits and the table
  // loses all of the folder's ids.
  for (const HeldFile& file : removed->Files()) ids_.Erase(ids_.Find(file.FileId()));
  return removed;
}

bool TFilesGroup::MoveFolder(std::string_view from, const std::string& to) {
  Guard guard(lock_);
  TFiles* files = FindFolder(from);
  // Checking `to` before clearing means a refused move leaves the folder and its files untouched.
  if (!files || FindFolder(to)) return false;
  ClearFolder(from);
  files->SetFolder(to);
  return true;
}

bool TFilesGroup::Append(TFiles& folder, HeldFile file) {
  // The index recorded is the file's position once pushed. For example, with 3 files the new one
  // is at index 3. If the insert fails, nothing is pushed.
  if (!ids_.Insert(file.FileId(), &folder, folder.files_.size())) return false;
  folder.files_.push_back(std::move(file));
  return true;
}

bool TFilesGroup::AddFile(TAFile file) {
  Guard guard(lock_);
  TFiles* folder = FindFolder(file.folder);
  // The HeldFile is only built once the folder is known; a missing folder or a duplicate id gives
  // false.
  return folder && Append(*folder, HeldFile(file));
}

std::size_t TFilesGroup::AddFiles(std::vector<TAFile> files, std::vector<TAFile>* added) {
  // The records are made before the lock is taken, so look-ups from other
  // threads wait only for the moves.
  std::vector<HeldFile> held;
  held.reserve(files.size());
  for (const TAFile& file : files) held.emplace_back(file);
  std::size_t count = 0;
  Guard guard(lock_);
  // At least doubling: chunk after chunk of a scan does not rehash every time.
  ids_.Reserve(std::max(ids_.Size() + files.size(), 2 * ids_.Size()));
  TFiles* folder = nullptr;
  for (std::size_t i = 0; i < files.size(); ++i) {
    TAFile& file = files[i];
    // Runs of files from one folder reuse the folder already found, so FindFolder runs only when
    // the folder changes.
    if (!folder || folder->Folder() != file.folder) {
      folder = FindFolder(file.folder);
      if (folder) {
        // At least doubling, so batches that take turns between folders stay cheap.
        const std::size_t wanted = folder->files_.size() + files.size();
        if (wanted > folder->files_.capacity())
          folder->files_.reserve(std::max(wanted, 2 * folder->files_.size()));
      }
    }
    // One probe both checks and claims the FileID.
    if (!folder || !Append(*folder, std::move(held[i]))) continue;
    if (added) added->push_back(std::move(file));
    ++count;
  }
  return count;
}

std::size_t TFilesGroup::FillFolder(const std::string& folder, std::vector<TAFile> files) {
  Guard guard(lock_);
  const TFiles* target = FindFolder(folder);
  // A non-empty or missing folder goes file by file through AddFiles. There, each file lands in
  // its own folder, not only `folder`.
  if (!target || !target->files_.empty()) return AddFiles(std::move(files));
  std::vector<HeldFile> held;
  held.reserve(files.size());
  for (const TAFile& file : files)
    if (file.folder == folder) held.emplace_back(file);
  return FillFolder(folder, std::move(held));
}

std::size_t TFilesGroup::FillFolder(const std::string& folder, std::vector<HeldFile> files) {
  Guard guard(lock_);
  TFiles* target = FindFolder(folder);
  if (!target) return 0;
  ids_.Reserve(ids_.Size() + files.size());
  if (!target->files_.empty()) {
    std::size_t count = 0;
    target->files_.reserve(target->files_.size() + files.size());
    for (HeldFile& file : files) count += Append(*target, std::move(file));
    return count;
  }
  // The list is taken over whole, then compacted in place.
  target->files_ = std::move(files);
  std::vector<HeldFile>& held = target->files_;
  std::vector<std::uint32_t> hashes(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) hashes[i] = FileIdTable::Hash(held[i].FileId());
  // Files whose FileID is held already (by an earlier folder, or twice in
  // the list) drop out; the rest close up.
  constexpr std::size_t kAhead = 8;  // slots fetched ahead of the insert
  std::size_t kept = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    // Prefetching the slot eight files ahead lets its memory load while the current insert runs;
    // the precomputed hashes make this possible without hashing twice.
    if (i + kAhead < held.size()) ids_.Prefetch(hashes[i + kAhead]);
    // `kept` is the index the file will have after compaction. For ids A, B, A, C: A gets 0 and B
    // gets 1. The second A is refused, and C gets 2 and moves from index 3 to 2, so 3 remain.
    if (!ids_.Insert(held[i].FileId(), hashes[i], target, kept)) continue;
    if (kept != i) held[kept] = std::move(held[i]);
    ++kept;
  }
  held.resize(kept);
  return kept;
}

TAFile TFilesGroup::Take(FileIdTable::Slot* slot) {
  TFiles& folder = *slot->folder;
  const std::size_t index = slot->index;
  // The slot is erased first, so the later Find for the last file cannot return this slot.
  ids_.Erase(slot);
  std::vector<HeldFile>& files = folder.files_;
  TAFile removed = files[index].ToFile(folder.Folder());
  // Swap and pop: with [a, b, c] and a taken, c's slot index becomes 0 and the folder holds [c,
  // b]. Order within a folder is not kept.
  if (index + 1 != files.size()) {
    // The last file fills the gap.
    ids_.Find(files.back().FileId())->index = static_cast<std::uint32_t>(index);
    files[index] = std::move(files.back());
  }
  files.pop_back();
  return removed;
}

std::optional<TAFile> TFilesGroup::RemoveFile(std::string_view file_id) {
  Guard guard(lock_);
  // The id is lower-cased before the look-up.
  FileIdTable::Slot* slot = ids_.Find(app::AsciiLower(file_id));
  if (!slot) return std::nullopt;
  return Take(slot);
}

void TFilesGroup::ClearFolder(std::string_view folder) {
  Guard guard(lock_);
  TFiles* files = FindFolder(folder);
  if (!files) return;
  for (const HeldFile& file : files->Files()) ids_.Erase(ids_.Find(file.FileId()));
  files->files_.clear();
}

void TFilesGroup::SetDates(const std::vector<std::pair<std::string, std::int64_t>>& dates) {
  Guard guard(lock_);
  for (const auto& [id, date] : dates)
    if (const FileIdTable::Slot* slot = ids_.Find(id))
      slot->folder->files_[slot->index].SetDate(date);
}

bool TFilesGroup::HasFileID(std::string_view file_id) const {
  Guard guard(lock_);
  return ids_.Find(app::AsciiLower(file_id)) != nullptr;
}

std::optional<TAFile> TFilesGroup::FindByFileID(std::string_view file_id) const {
  // Lower-casing happens before the lock is taken, so it does not hold up other threads.
  const std::string id = app::AsciiLower(file_id);
  Guard guard(lock_);
  const FileIdTable::Slot* slot = ids_.Find(id);
  if (!slot) return std::nullopt;
  return slot->folder->Files()[slot->index].ToFile(slot->folder->Folder());
}

std::vector<TAFile> TFilesGroup::FilesOf(std::string_view folder) const {
  Guard guard(lock_);
  std::vector<TAFile> copies;
  if (const TFiles* files = FindFolder(folder)) {
    copies.reserve(files->Count());
    for (const HeldFile& file : files->Files()) copies.push_back(file.ToFile(files->Folder()));
  }
  return copies;
}

std::unordered_map<std::string, std::int64_t> TFilesGroup::PathSizes(
    std::string_view folder) const {
  std::unordered_map<std::string, std::int64_t> sizes;
  Guard guard(lock_);
  if (const TFiles* files = FindFolder(folder)) {
    sizes.reserve(files->Count());
    // emplace keeps the first size when two files share a path.
    for (const HeldFile& file : files->Files()) sizes.emplace(file.Path(), file.Size());
  }
  return sizes;
}

std::vector<TAFile> TFilesGroup::AllFiles() const {
  Guard guard(lock_);
  std::vector<TAFile> all;
  std::size_t count = 0;
  for (const auto& files : folders_) count += files->Count();
  all.reserve(count);
  for (const auto& files : folders_)
    for (const HeldFile& file : files->Files()) all.push_back(file.ToFile(files->Folder()));
  return all;
}

std::size_t TFilesGroup::CountFiles(std::string_view folder) const {
  Guard guard(lock_);
  // An empty path counts table entries, which equals the sum over all folders since each held file
  // has one entry.
  if (folder.empty()) return ids_.Size();
  const TFiles* files = FindFolder(folder);
  return files ? files->Count() : 0;
}

std::size_t TFilesGroup::CountIf(const std::function<bool(const TAFile&)>& keep) const {
  Guard guard(lock_);
  std::size_t count = 0;
  // One TAFile is overwritten per file, so each call to keep() sees a fresh copy of a file. A
  // reference kept past the call sees later files.
  TAFile shown;  // one copy whose strings keep their room from file to file
  for (const auto& files : folders_)
    for (const HeldFile& file : files->Files()) {
      file.CopyTo(files->Folder(), shown);
      count += keep(shown) ? 1 : 0;
    }
  return count;
}

}  // namespace corvane::share
