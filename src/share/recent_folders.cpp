/*
 * Reads and rewrites the recent-folder list. ReadRecentFolders turns CRLF lines back from wire
 * text. RememberFolder moves the chosen folder to the front, caps the list and writes it back as
 * wire text. It returns the new list, so the caller can keep it without reading the file again.
 */
#include "share/recent_folders.h"

#include <algorithm>
#include <fstream>

#include "net/wire_text.h"

namespace corvane::share {

std::vector<std::string> ReadRecentFolders(const std::filesystem::path& file, const std::string& fallback) {
  std::ifstream in(file, std::ios::binary);
  // Only a file that cannot be opened gives the fallback; an existing empty file gives an empty
  // list.
  if (!in) return {fallback};
  std::vector<std::string> folders;
  for (std::string line; std::getline(in, line) && folders.size() < kMaxRecentFolders;) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) folders.push_back(net::FromWireText(line));
  }
  return folders;
}

std::vector<std::string> RememberFolder(const std::filesystem::path& file, std::vector<std::string> folders,
                                        const std::string& chosen) {
  // Every earlier copy of the chosen folder is removed before it is inserted at the front, so the
  // list never holds duplicates; e.g. [A,B,C] with B chosen becomes [B,A,C].
  folders.erase(std::remove(folders.begin(), folders.end(), chosen), folders.end());
  folders.insert(folders.begin(), chosen);
  if (folders.size() > kMaxRecentFolders) folders.resize(kMaxRecentFolders);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& folder : folders) out << net::ToWireText(folder) << "\r\n";
  return folders;
}

}  // namespace corvane::share
