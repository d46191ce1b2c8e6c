#include "share/files_group.h"

#include <algorithm>

#include "app/text_list.h"

namespace corvane::share {

using Guard = std::lock_guard<std::recursive_mutex>;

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
  for (const TAFile& file : removed->Files()) folder_of_id_.erase(file.file_id);
  return removed;
}

bool TFilesGroup::MoveFolder(std::string_view from, const std::string& to) {
  Guard guard(lock_);
  TFiles* files = FindFolder(from);
  if (!files || FindFolder(to)) return false;
  ClearFolder(from);
  files->SetFolder(to);
  return true;
}

bool TFilesGroup::AddFile(TAFile file) {
  Guard guard(lock_);
  TFiles* folder = FindFolder(file.folder);
  if (!folder || folder_of_id_.count(file.file_id)) return false;
  const std::string id = file.file_id;
  if (!folder->Add(std::move(file))) return false;
  folder_of_id_.emplace(id, folder);
  return true;
}

std::size_t TFilesGroup::AddFiles(std::vector<TAFile> files, std::vector<TAFile>* added) {
  std::size_t count = 0;
  Guard guard(lock_);
  // At least doubling: chunk after chunk of a scan does not rehash every time.
  const std::size_t wanted = folder_of_id_.size() + files.size();
  if (static_cast<float>(wanted) >
      static_cast<float>(folder_of_id_.bucket_count()) * folder_of_id_.max_load_factor())
    folder_of_id_.reserve(std::max(wanted, 2 * folder_of_id_.size()));
  TFiles* folder = nullptr;
  for (TAFile& file : files) {
    if (!folder || folder->Folder() != file.folder) {
      folder = FindFolder(file.folder);
      if (folder) folder->Reserve(files.size());
    }
    if (!folder || folder_of_id_.count(file.file_id)) continue;
    if (added) added->push_back(file);
    std::string id = file.file_id;
    if (!folder->Add(std::move(file))) continue;
    folder_of_id_.emplace(std::move(id), folder);
    ++count;
  }
  return count;
}

std::optional<TAFile> TFilesGroup::RemoveFile(std::string_view file_id) {
  Guard guard(lock_);
  const auto found = folder_of_id_.find(app::AsciiLower(file_id));
  if (found == folder_of_id_.end()) return std::nullopt;
  TAFile removed = found->second->Remove(found->first);
  folder_of_id_.erase(found);
  return removed;
}

void TFilesGroup::ClearFolder(std::string_view folder) {
  Guard guard(lock_);
  TFiles* files = FindFolder(folder);
  if (!files) return;
  for (const TAFile& file : files->Files()) folder_of_id_.erase(file.file_id);
  files->Clear();
}

void TFilesGroup::SetDates(const std::vector<std::pair<std::string, std::int64_t>>& dates) {
  Guard guard(lock_);
  for (const auto& [id, date] : dates)
    if (const auto found = folder_of_id_.find(id); found != folder_of_id_.end())
      found->second->SetDate(id, date);
}

bool TFilesGroup::HasFileID(std::string_view file_id) const {
  Guard guard(lock_);
  return folder_of_id_.count(app::AsciiLower(file_id)) != 0;
}

std::optional<TAFile> TFilesGroup::FindByFileID(std::string_view file_id) const {
  const std::string id = app::AsciiLower(file_id);
  Guard guard(lock_);
  const auto found = folder_of_id_.find(id);
  if (found == folder_of_id_.end()) return std::nullopt;
  const TAFile* file = found->second->Find(id);
  return file ? std::optional<TAFile>(*file) : std::nullopt;
}

std::vector<TAFile> TFilesGroup::FilesOf(std::string_view folder) const {
  Guard guard(lock_);
  const TFiles* files = FindFolder(folder);
  return files ? files->Files() : std::vector<TAFile>{};
}

std::unordered_map<std::string, std::int64_t> TFilesGroup::PathSizes(
    std::string_view folder) const {
  std::unordered_map<std::string, std::int64_t> sizes;
  Guard guard(lock_);
  if (const TFiles* files = FindFolder(folder)) {
    sizes.reserve(files->Count());
    for (const TAFile& file : files->Files()) sizes.emplace(file.path, file.size);
  }
  return sizes;
}

std::vector<TAFile> TFilesGroup::AllFiles() const {
  Guard guard(lock_);
  std::vector<TAFile> all;
  for (const auto& files : folders_) all.insert(all.end(), files->Files().begin(), files->Files().end());
  return all;
}

std::size_t TFilesGroup::CountFiles(std::string_view folder) const {
  Guard guard(lock_);
  if (folder.empty()) return folder_of_id_.size();
  const TFiles* files = FindFolder(folder);
  return files ? files->Count() : 0;
}

std::size_t TFilesGroup::CountIf(const std::function<bool(const TAFile&)>& keep) const {
  Guard guard(lock_);
  std::size_t count = 0;
  for (const auto& files : folders_)
    count += static_cast<std::size_t>(std::count_if(files->Files().begin(), files->Files().end(), keep));
  return count;
}

}  // namespace corvane::share
