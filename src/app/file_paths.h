#pragma once
// Path texts and folder walks shared by the share index, the browser cache, the
// updater and the transfer code. Every function swallows file-system errors and
// answers with an empty or false result; none throws. The separator is "/".
// Folder walks never follow a symbolic link to a folder, so a link loop cannot
// make them run away.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::app {

// The path without one trailing "/" ("/" itself stays "/").
std::string TrimTrailingSlash(std::string_view path);

// Last component of a folder path, a trailing "/" ignored ("/a/b/" gives "b").
std::string LastPathPart(std::string_view path);

// The path up to the last "." of its last component; "" when that component
// has no ".".
std::string NameWithoutExtension(std::string_view path);

// With only_when_exists set and nothing at path, path itself. Otherwise the first
// of folder/name1.ext, folder/name2.ext, ... where nothing exists, name being the
// file name up to its first "." and .ext the part from its last "." on
// ("song.live.mp3" next to "song1.mp3" gives "song2.mp3"). A dangling link counts
// as existing.
std::string UniqueFileName(std::string_view path, bool only_when_exists);

// True when name matches mask: * stands for any run of characters, ? for one
// byte, ASCII letters match either case, and a mask ending in ".*" also matches
// names without a dot ("*.*" matches every name).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Full paths of every regular file whose name matches mask, in folder and its
// subfolders to 99 levels below it: a folder's own files first (by name), then
// each subfolder in name order. Names are matched with MatchesFileMask.
std::vector<std::string> FindFiles(std::string_view folder, std::string_view mask);

// The folder itself, then every subfolder to 99 levels, depth first in name
// order, each as one tab per level below the folder followed by its full path.
// Empty when folder is not a folder.
std::vector<std::string> ListFolders(std::string_view folder);

// Deletes the folder with everything below it. Paths shorter than 4 characters
// are refused. Links are removed as links, never followed; the process's current
// folder is never changed. True when the folder is gone; false when refused, not
// there, or something could not be deleted.
bool DeleteFolderTree(std::string_view folder);

}  // namespace corvane::app
