#pragma once
// DownHistory.txt in the program folder: one line per finished, corrupt or
// listened download, "mm-dd hh:nn:ss-zzz ---- " and the text, in local time.
// Lines are appended (the file is created when missing) under one lock for the
// whole program, so lines from different threads never interleave. The text is
// GBK on disk. A failed append is swallowed: the log is for the user to read.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::share {

inline constexpr std::string_view kDownHistoryFileName = "DownHistory.txt";

// The line without its line break, stamped with `when` in local time.
std::string DownHistoryLine(std::chrono::system_clock::time_point when, std::string_view text);

// Appends DownHistoryLine(now, text) and a line break to `file`.
void AppendDownHistory(const std::filesystem::path& file, std::string_view text);

}  // namespace corvane::share
