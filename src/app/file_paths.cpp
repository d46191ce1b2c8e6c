/*
 * Implements path-text helpers, a case-insensitive glob matcher and depth-limited recursive walks.
 * ReadFolder lists one folder's subfolders and files in sorted order, and CollectFiles and
 * CollectFolders recurse through it, so every walk shares its rules on links and unreadable
 * entries.
 */
#include "app/file_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvane::app {
namespace fs = std::filesystem;
namespace {

// Walks stop this many levels below the starting folder.
constexpr int kMaxDepth = 99;

// Only ASCII letters are folded, so bytes of other scripts must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob match with backtracking to the last "*": linear in practice, no recursion.
bool GlobMatches(std::string_view name, std::string_view mask) {
  std::size_t n = 0;
  std::size_t m = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  // star and star_name remember the last "*" and the name position it covers; on a mismatch the
  // star swallows one more character. For "aXb" with "a*b", "X" fails against "b", so the star
  // takes "X" and "b" then matches.
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool Exists(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link, not its target, so a dangling link still exists.
  return fs::exists(fs::symlink_status(path, error));
}

// Names of the real subfolders and of the regular files (links to files
// included) directly in folder, each sorted by name. Unreadable entries are skipped.
struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

FolderEntries ReadFolder(const fs::path& folder) {
  FolderEntries entries;
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // An error while listing ends the loop, keeping the entries read so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // The entry's type comes with the folder listing; only a link (or a file
    // system that does not tell types) costs a look at the file itself.
    std::error_code type_error;
    // Checking is_symlink first keeps a link to a folder out of the folder list, which is what
    // stops walks from following links.
    if (!it->is_symlink(type_error) && it->is_directory(type_error)) {
      entries.folders.push_back(it->path().filename().string());
    } else if (it->is_regular_file(type_error)) {
      entries.files.push_back(it->path().filename().string());
    }
  }
  std::sort(entries.folders.begin(), entries.folders.end());
  std::sort(entries.files.begin(), entries.files.end());
  return entries;
}

void CollectFiles(const fs::path& folder, std::string_view mask, int depth, std::vector<std::string>& found) {
  FolderEntries entries = ReadFolder(folder);
  for (const std::string& name : entries.files) {
    if (MatchesFileMask(name, mask)) found.push_back((folder / name).string());
  }
  // This check comes after the files, so a folder at the depth limit still has its files searched
  // but none of its subfolders.
  if (depth >= kMaxDepth) return;
  for (const std::string& name : entries.folders) CollectFiles(folder / name, mask, depth + 1, found);
}

void CollectFolders(const fs::path& folder, int depth, std::vector<std::string>& lines) {
  if (depth >= kMaxDepth) return;
  for (const std::string& name : ReadFolder(folder).folders) {
    const fs::path sub = folder / name;
    // Example: for "/m" holding "/m/a/b" this adds "/m/a" after one tab, then "/m/a/b" after two.
    lines.push_back(std::string(depth + 1, '\t') + sub.string());
    CollectFolders(sub, depth + 1, lines);
  }
}

bool IsFolder(std::string_view path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(fs::path(path), error);
}

}  // namespace

std::string TrimTrailingSlash(std::string_view path) {
  // Only one slash goes: "a//" gives "a/", and "/" stays because of the size check.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string LastPathPart(std::string_view path) {
  const std::string trimmed = TrimTrailingSlash(path);
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string NameWithoutExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before name_start lies in a folder name, as in "/x.d/file", so that path has no
  // extension.
  if (dot == std::string_view::npos || dot < name_start) return {};
  return std::string(path.substr(0, dot));
}

std::string UniqueFileName(std::string_view path, bool only_when_exists) {
  if (only_when_exists && !Exists(fs::path(path))) return std::string(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view file = path.substr(folder.size());
  // For "dir/song.live.mp3" this gives folder "dir/", name "song" and extension ".mp3". With no
  // dot, the whole file is the name and the extension is empty.
  const std::string_view name = file.substr(0, file.find('.'));
  const std::size_t last_dot = file.rfind('.');
  const std::string_view extension = last_dot == std::string_view::npos ? std::string_view() : file.substr(last_dot);
  // Numbering starts at 1 even when path itself is free, and the loop runs until a free name turns
  // up.
  for (unsigned long long number = 1;; ++number) {
    std::string candidate = std::string(folder) + std::string(name) + std::to_string(number) + std::string(extension);
    if (!Exists(fs::path(candidate))) return candidate;
  }
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  if (GlobMatches(name, mask)) return true;
  // The fallback drops ".*": "*.*" against "README" fails the plain match, then "*" matches.
  return mask.ends_with(".*") && name.find('.') == std::string_view::npos &&
         GlobMatches(name, mask.substr(0, mask.size() - 2));
}

std::vector<std::string> FindFiles(std::string_view folder, std::string_view mask) {
  std::vector<std::string> found;
  if (IsFolder(folder)) CollectFiles(fs::path(folder), mask, 0, found);
  return found;
}

std::vector<std::string> ListFolders(std::string_view folder) {
  std::vector<std::string> lines;
  if (!IsFolder(folder)) return lines;
  lines.emplace_back(folder);
  CollectFolders(fs::path(folder), 0, lines);
  return lines;
}

bool DeleteFolderTree(std::string_view folder) {
  // Any path of fewer than 4 characters, such as "/" or "/a", is refused before anything is
  // checked.
  if (folder.size() < 4) return false;
  const fs::path path(folder);
  std::error_code error;
  // Only a real folder: a link given here is left alone rather than followed.
  if (fs::symlink_status(path, error).type() != fs::file_type::directory) return false;
  // remove_all removes links as links and never changes the current folder.
  fs::remove_all(path, error);
  return !error && !Exists(path);
}

}  // namespace corvane::app
