#include "share/files.h"

#include <algorithm>

namespace corvane::share {

const TAFile* TFiles::Find(std::string_view file_id) const {
  const auto found = by_id_.find(std::string(file_id));
  return found == by_id_.end() ? nullptr : &files_[found->second];
}

bool TFiles::Add(TAFile file) {
  if (!by_id_.emplace(file.file_id, files_.size()).second) return false;
  files_.push_back(std::move(file));
  return true;
}

void TFiles::Reserve(std::size_t more) {
  // At least doubling, so batches that take turns between folders stay cheap.
  const std::size_t wanted = files_.size() + more;
  if (wanted <= files_.capacity()) return;
  const std::size_t room = std::max(wanted, 2 * files_.size());
  files_.reserve(room);
  by_id_.reserve(room);
}

bool TFiles::SetDate(std::string_view file_id, std::int64_t date) {
  const auto found = by_id_.find(std::string(file_id));
  if (found == by_id_.end()) return false;
  files_[found->second].date = date;
  return true;
}

TAFile TFiles::Remove(std::string_view file_id) {
  const auto found = by_id_.find(std::string(file_id));
  if (found == by_id_.end()) return {};
  const std::size_t index = found->second;
  by_id_.erase(found);
  TAFile removed = std::move(files_[index]);
  if (index + 1 != files_.size()) {
    files_[index] = std::move(files_.back());
    by_id_[files_[index].file_id] = index;
  }
  files_.pop_back();
  return removed;
}

void TFiles::Clear() {
  files_.clear();
  by_id_.clear();
}

}  // namespace corvane::share
