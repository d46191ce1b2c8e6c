#pragma once
// The folder tree a browsing friend receives (reply field 133 to a browse
// with field 74 "1"): the share tree of the share window, node by node in
// display order without its two roots ("我的下载文件夹" with the default share
// folder, "我的共享文件夹" with every other shared folder and its subfolders).

#include <string>
#include <vector>

namespace corvane::share {

struct ShareTreeNode {
  int level = 1;          // 1 under a root, 2 below that, ...
  std::string text;       // full path of a shared folder, bare name of a subfolder
  bool under_first_root = false;
};

// The tree's nodes: the default share folder under the first root, then each
// other shared folder with its subfolders from the disk (depth first, by name).
std::vector<ShareTreeNode> ShareTreeNodes(const std::vector<std::string>& folders,
                                          const std::string& default_folder);

// Nodes 100 levels deep or more are left out. A first-level node under the
// first root gives "00" + the download folder + "/音乐" + 0x01; any other node
// its level minus one in two digits, its text and 0x01.
std::string FolderTreeText(const std::vector<ShareTreeNode>& nodes,
                           const std::string& download_folder);

}  // namespace corvane::share
