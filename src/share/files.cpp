/*
 * Builds HeldFile's packed form: path, FileID and type are concatenated in one string and
 * addressed by 32-bit offsets. The name is normally the path's last part, so it costs no extra
 * storage. ToFile and CopyTo expand this back into a TAFile under a given folder.
 */
#include "share/files.h"

namespace corvane::share {
namespace {

// Where the last part of a path starts (0 without a slash).
std::size_t TailAt(std::string_view path) {
  // Only '/' separates path parts here.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

HeldFile::HeldFile(std::string_view path, std::string_view file_id, std::string_view type,
                   std::int64_t size, std::int64_t date, bool lower_id)
    : size_(size), date_(date) {
  text_.reserve(path.size() + file_id.size() + type.size());
  text_.append(path).append(file_id).append(type);
  // The offsets are stored as 32 bits, so the combined text is expected to fit that range.
  id_at_ = static_cast<std::uint32_t>(path.size());
  type_at_ = static_cast<std::uint32_t>(id_at_ + file_id.size());
  type_end_ = static_cast<std::uint32_t>(text_.size());
  name_at_ = static_cast<std::uint32_t>(TailAt(path));
  name_size_ = static_cast<std::uint32_t>(path.size() - name_at_);
  // Only the FileID range is lower-cased; path and type keep their case.
  if (lower_id)
    for (std::size_t i = id_at_; i < type_at_; ++i)
      if (text_[i] >= 'A' && text_[i] <= 'Z') text_[i] = static_cast<char>(text_[i] - 'A' + 'a');
}

HeldFile::HeldFile(const TAFile& file)
    : HeldFile(file.path, file.file_id, file.type, file.size, file.date) {
  // If TAFile's name is not the path's tail, it is stored after the type, and name_at_ then points
  // past type_end_.
  if (Name() == file.name) return;
  name_at_ = static_cast<std::uint32_t>(text_.size());
  name_size_ = static_cast<std::uint32_t>(file.name.size());
  text_ += file.name;
}

// assign reuses capacity that file's strings already have, unlike ToFile, which builds new
// strings.
void HeldFile::CopyTo(const std::string& folder, TAFile& file) const {
  file.file_id.assign(FileId());
  file.name.assign(Name());
  file.folder.assign(folder);
  file.path.assign(Path());
  file.size = size_;
  file.type.assign(Type());
  file.date = date_;
}

TAFile HeldFile::ToFile(const std::string& folder) const {
  // Each string made at its size in one step (no assignment into an empty one).
  return TAFile{.file_id = std::string(FileId()),
                .name = std::string(Name()),
                .folder = folder,
                .path = std::string(Path()),
                .size = size_,
                .type = std::string(Type()),
                .date = date_,
                .owner_account = {},
                .owner_ip = {},
                .owner_port = 0,
                .owner_nat_type = 0,
                .owner_same_lan = false,
                .extra = 0};
}

}  // namespace corvane::share
