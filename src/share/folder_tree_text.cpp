/*
 * Builds the share tree sent to a browsing friend. ShareTreeNodes lists each entry equal to the
 * default folder first, marked as under the first root. It then lists each other folder at level
 * 1, followed by its subfolders read from disk. FolderTreeText turns the nodes into depth-tagged
 * entries, each ended by 0x01.
 */
#include "share/folder_tree_text.h"

#include "app/file_paths.h"

namespace corvane::share {
namespace {

constexpr int kDeepestLevel = 99;

// number is 0..98.
std::string TwoDigits(int number) {
  // For 7 this gives "07"; for 42 it gives "42".
  return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

}  // namespace

std::vector<ShareTreeNode> ShareTreeNodes(const std::vector<std::string>& folders,
                                          const std::string& default_folder) {
  std::vector<ShareTreeNode> nodes;
  for (const std::string& folder : folders)
    if (folder == default_folder) nodes.push_back({1, folder, true});
  for (const std::string& folder : folders) {
    if (folder == default_folder) continue;
    nodes.push_back({1, folder, false});
    const std::vector<std::string> listed = app::ListFolders(folder);
    // The first listed line is skipped. The leading tabs of each later line give its depth below
    // the shared folder, so one tab gives level 2.
    for (std::size_t i = 1; i < listed.size(); ++i) {
      const std::string& line = listed[i];
      const std::size_t depth = line.find_first_not_of('\t');
      if (depth == std::string::npos) continue;
      // Only the last part of the path is kept as the node's text.
      nodes.push_back({1 + static_cast<int>(depth), app::LastPathPart(line.substr(depth)), false});
    }
  }
  return nodes;
}

std::string FolderTreeText(const std::vector<ShareTreeNode>& nodes,
                           const std::string& download_folder) {
  std::string text;
  for (const ShareTreeNode& node : nodes) {
    // Levels outside 1..99 are dropped, so level minus one always fits in two digits.
    if (node.level < 1 || node.level > kDeepestLevel) continue;
    if (node.level == 1 && node.under_first_root)
      text += "00" + app::TrimTrailingSlash(download_folder) + "/音乐";
    else
      text += TwoDigits(node.level - 1) + node.text;
    text += '\x01';
  }
  return text;
}

}  // namespace corvane::share
