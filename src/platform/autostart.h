#pragma once
// Starting a program with the desktop session, the counterpart of a value under
// the "Run" registry key: a desktop entry "<name in lower case>.desktop" in
// AutostartFolder(). Failures are swallowed and answered with false.

#include <filesystem>
#include <string_view>

namespace corvane::platform {

// Writes the entry that runs `program` (an absolute path, valid UTF-8 without
// control characters) at login. False when the name or path is refused or the
// file cannot be written.
bool SetAutoRun(std::string_view name, const std::filesystem::path& program);
// True when no entry of that name exists afterwards.
bool RemoveAutoRun(std::string_view name);
bool IsAutoRun(std::string_view name);

}  // namespace corvane::platform
