#pragma once
// The quick replies: short texts kept one a line in "QuikMsg.txt" in the
// program folder (GBK, CR LF). Plain functions; main thread only (one file).

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::contacts {

inline constexpr const char* kQuickReplyFile = "QuikMsg.txt";

// The lines of the file (line ends removed); the built-in six when the file
// does not exist.
std::vector<std::string> LoadQuickReplies(const std::filesystem::path& file);
// Replaces the file with these lines. False when it cannot be written.
bool SaveQuickReplies(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace corvane::contacts
