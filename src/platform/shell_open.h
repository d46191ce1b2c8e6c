#pragma once
// Handing things to other programs without waiting for them: opening a document
// or address with the desktop's handler, and starting a program (the updater).
// No shell is involved: arguments go to the program exactly as given. The child
// starts in a session of its own with default signal handling and no descriptors
// of ours beyond stdin, stdout and stderr (so it never keeps our sockets bound).
// Ended children are reaped by ChildReaper.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Runs `xdg-open target`. False when the target is empty, holds a NUL or starts
// with "-" (it must never be read as an option), or xdg-open cannot be started.
bool ShellOpen(std::string_view target);

// Starts `program` (a path, or a name looked up in PATH) with `args`. False when
// it cannot be started.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace corvane::platform
