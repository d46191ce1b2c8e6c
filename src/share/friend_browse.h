#pragma once
// Browsing a friend's shares: the two requests (the folder tree, one folder's
// listing) and what their replies hold. The friend's folder names are labels
// and request texts only; nothing here turns them into a local path.
//
// Threads: free functions; the requests run on a worker.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "share/a_file.h"

namespace corvane::share {

// Bounds on what one reply may put into the page.
inline constexpr std::size_t kMaxFriendFolders = 5000;
inline constexpr std::size_t kMaxFriendFiles = 20000;
inline constexpr int kMaxFriendDepth = 99;

// Code 12 with 51 own account and 74 "1": the sharer's folder tree.
std::string BuildFolderTreeRequest(const std::string& own_account);
// Code 12 with 51 own account, 74 "0" and 75 the folder's full path (wire text).
std::string BuildFolderListingRequest(const std::string& own_account, const std::string& folder);

// One folder of a friend's tree; parent is the index of the folder it hangs
// under, -1 for one under the root.
struct FriendFolder {
  int depth = 0;
  std::string name;  // the full path for depth 0, else a bare name
  std::string path;  // the path to ask for
  int parent = -1;
  bool loaded = false;
};

// The folder tree text (entries of two depth digits and a name, each ended by
// 0x01) as folders in display order. A depth-0 entry sits under the root; a
// deeper one under the entry before it when deeper than that one, beside it
// when as deep, else under the node reached from the latest depth-0 entry by
// taking the last child depth-1 times. Entries without two digits or a name,
// or placed before any depth-0 entry, are dropped.
std::vector<FriendFolder> ParseFolderTree(const std::string& text);
// What a folder shows: a depth-0 folder the last part of its path.
std::string FolderCaption(const FriendFolder& folder);
// The caption as the name of a new local folder; "共享" when the caption is
// no bare name.
std::string LocalFolderName(const FriendFolder& folder);

// A listing (name, 0x01, size, TAB per file) as the owner's files in `folder`;
// entries without a name or a positive size are dropped.
std::vector<TAFile> ParseFolderListing(const std::string& text, const std::string& folder,
                                       const std::string& owner_account);

}  // namespace corvane::share
