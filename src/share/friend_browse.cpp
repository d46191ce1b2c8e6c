/*
 * Builds the two browse requests, which both use code 12 and differ in field 74. It also parses
 * the two replies. ParseFolderTree turns the depth-tagged tree text into FriendFolder entries with
 * parent indices and slash-joined paths. ParseFolderListing turns TAB-separated name and size
 * pairs into TAFile records with computed FileIDs. Both parsers stop at a fixed count of entries.
 */
#include "share/friend_browse.h"

#include <charconv>
#include <string_view>

#include "net/command_record.h"
#include "share/file_id.h"
#include "net/wire_text.h"
#include "share/file_id.h"

namespace corvane::share {
namespace {

constexpr std::int32_t kBrowseCode = 12;

// Calls `visit` with each piece of `text` cut at `separator`, empty ones left out.
template <typename Visit>
void ForEachPiece(std::string_view text, char separator, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    // A visit returning false ends the walk. For "a\x01\x01b" the pieces are "a" and "b".
    if (!piece.empty() && !visit(piece)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

bool ParseDepth(std::string_view digits, int& depth) {
  // Exactly two ASCII digits.
  if (digits.size() != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return false;
  depth = (digits[0] - '0') * 10 + (digits[1] - '0');
  return depth <= kMaxFriendDepth;
}

// The last child of `parent` (-1: the root) among the folders so far.
int LastChildOf(const std::vector<FriendFolder>& folders, int parent) {
  // Scans backward, so the most recently added child is returned.
  for (int i = static_cast<int>(folders.size()) - 1; i >= 0; --i)
    if (folders[static_cast<std::size_t>(i)].parent == parent) return i;
  return -1;
}

}  // namespace

std::string LocalFolderName(const FriendFolder& folder) {
  const std::string caption = FolderCaption(folder);
  // Falls back to a fixed name when the caption does not pass IsBareFileName.
  return IsBareFileName(caption) ? caption : std::string("共享");
}

std::string BuildFolderTreeRequest(const std::string& own_account) {
  return net::RecordBuilder(kBrowseCode).Add(51, own_account).Add(74, "1").Take();
}

std::string BuildFolderListingRequest(const std::string& own_account, const std::string& folder) {
  return net::RecordBuilder(kBrowseCode)
      .Add(51, own_account)
      .Add(74, "0")
      .Add(75, net::ToWireText(folder))
      .Take();
}

std::vector<FriendFolder> ParseFolderTree(const std::string& text) {
  std::vector<FriendFolder> folders;
  int latest_top = -1;
  ForEachPiece(text, '\x01', [&](std::string_view entry) {
    int depth = 0;
    if (entry.size() < 3 || !ParseDepth(entry.substr(0, 2), depth)) return true;
    FriendFolder folder;
    folder.depth = depth;
    folder.name = std::string(entry.substr(2));
    if (depth == 0) {
      folder.path = folder.name;
      latest_top = static_cast<int>(folders.size());
    } else {
      if (latest_top < 0) return true;
      const FriendFolder& before = folders.back();
      int parent = -1;
      // For "00C:/M", "01A", "02B", "01D": A hangs under 0 and B under A (1). D is shallower than
      // B, so it starts from the latest depth-0 entry (0) and takes no steps, giving path
      // "C:/M/D".
      if (depth > before.depth) {
        parent = static_cast<int>(folders.size()) - 1;
      } else if (depth == before.depth) {
        parent = before.parent;
      } else {
        parent = latest_top;
        // For a depth-3 entry after a deeper one, this takes the top's last child, then that
        // child's last child. If a level has no child yet, it stops early.
        for (int step = 1; step < depth; ++step) {
          const int child = LastChildOf(folders, parent);
          if (child < 0) break;
          parent = child;
        }
      }
      if (parent < 0) return true;
      folder.parent = parent;
      folder.path = folders[static_cast<std::size_t>(parent)].path + "/" + folder.name;
    }
    folders.push_back(std::move(folder));
    // Returning false stops parsing once kMaxFriendFolders entries are kept.
    return folders.size() < kMaxFriendFolders;
  });
  return folders;
}

std::string FolderCaption(const FriendFolder& folder) {
  if (folder.depth != 0) return folder.name;
  std::string_view path = folder.name;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos || cut + 1 == path.size() ? path : path.substr(cut + 1));
}

std::vector<TAFile> ParseFolderListing(const std::string& text, const std::string& folder,
                                       const std::string& owner_account) {
  std::vector<TAFile> files;
  ForEachPiece(text, '\t', [&](std::string_view entry) {
    const std::size_t cut = entry.find('\x01');
    // The name ends at the first 0x01 and must be non-empty.
    if (cut == 0 || cut == std::string_view::npos || !IsBareFileName(entry.substr(0, cut))) return true;
    const std::string_view size_text = entry.substr(cut + 1);
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // The whole rest must be a decimal number above zero. "4096" passes; "12x" and "0" are
    // dropped.
    if (error != std::errc() || end != size_text.data() + size_text.size() || size <= 0) return true;
    TAFile file;
    file.name = std::string(entry.substr(0, cut));
    file.size = size;
    file.file_id = MakeFileID(file.name, static_cast<std::uint64_t>(size));
    file.type = FileTypeOf(file.name);
    file.folder = folder;
    file.owner_account = owner_account;
    files.push_back(std::move(file));
    return files.size() < kMaxFriendFiles;
  });
  return files;
}

}  // namespace corvane::share
