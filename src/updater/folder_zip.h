#pragma once
// ZipFolder and UnzipToFolder: a folder packed into one ZIP archive and an
// archive unpacked into a folder, used by lofthaul for the release and by the
// client for the update package passed between peers.
//
// Unpacking treats the archive as hostile: an entry is written only to a
// regular file strictly inside the target folder. Entries with an absolute
// name, a ".." part, a link type, or a path through an existing link are
// skipped and reported, so nothing is ever written outside the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::updater {

struct SkippedEntry {
  std::string name;    // the entry's name as stored
  std::string reason;  // a short sentence: why it was left out
};

struct UnzipReport {
  bool opened = false;                // false: not a readable archive, nothing written
  std::vector<std::string> unpacked;  // relative paths written, in archive order
  std::vector<SkippedEntry> skipped;
};

// Packs every regular file under folder (subfolders included, in FindFiles
// order) with its path relative to folder and its permission bits; the archive
// itself is left out when it lies inside the folder. False when the archive
// cannot be written.
bool ZipFolder(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Unpacks every entry in order into folder (created when missing). Each file
// is written beside its target and renamed over it, so an entry that fails
// leaves the earlier file as it was (and a running program can be replaced);
// the next entry is tried. archive_length limits the archive to its first
// bytes (a signed package carries its signature behind the archive).
UnzipReport UnzipToFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                          std::optional<std::uint64_t> archive_length = std::nullopt);

// The safe relative path of an entry name, or nullopt with the reason in
// *reason: "\" counts as a separator, "." parts are dropped, an empty,
// absolute or ".." path is refused. Directory entries keep no trailing "/".
std::optional<std::filesystem::path> SafeEntryPath(const std::string& name, std::string* reason);

}  // namespace corvane::updater
