#pragma once
// A file the server names for sharing (code 33 with field 79 "0"): the bare
// file name and the name of a subfolder of the second shared folder. Both are
// the server's words, so neither may step out of that folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::share {

// The second shared folder / subfolder / name when both are bare names and
// that file exists; nothing otherwise.
std::optional<std::filesystem::path> ServerNamedFilePath(const std::vector<std::string>& shared_folders,
                                                         const std::string& file_name,
                                                         const std::string& subfolder);

}  // namespace corvane::share
