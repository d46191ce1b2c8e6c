#pragma once
// Renaming a shared file from the shares page: the new name keeps the file's
// folder and extension.

#include <optional>
#include <string>

namespace corvane::share {

// The path the file at `path` gets under the name `new_stem` (no extension):
// nothing when the name is empty, unchanged, holds a folder separator, or
// names a file that exists already.
std::optional<std::string> RenameTarget(const std::string& path, const std::string& new_stem);

}  // namespace corvane::share
