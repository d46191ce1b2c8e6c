/*
 * Reads and writes the three-line keyword file and holds the two lists used for name checks. Each
 * file line is hex-deciphered with KeywordKey() and converted from wire text. It is then split on
 * newlines, dropping trailing carriage returns and empty entries. MakeKeywordFileText does the
 * reverse and ends every entry and every line with CRLF. KeywordLists guards both vectors with one
 * mutex, so Set can replace them while readers check names.
 */
#include "net/keyword_lists.h"

#include <fstream>
#include <sstream>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/registration_rules.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::net {
namespace {

std::vector<std::string> Entries(const std::string& deciphered) {
  std::vector<std::string> entries;
  for (const std::string& line : app::SplitText(FromWireText(deciphered), '\n')) {
    std::string entry = line;
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string Joined(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\r\n";
  return ToWireText(text);
}

}  // namespace

std::optional<KeywordFile> ReadKeywordFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  std::vector<std::string> lines = app::SplitText(content.str(), '\n', true, 3);
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string key = KeywordKey();
  KeywordFile parsed;
  parsed.version_line = app::Trimmed(HexDecipher(lines[0], key));
  parsed.blocked = Entries(HexDecipher(lines[1], key));
  parsed.exceptions = Entries(HexDecipher(lines[2], key));
  return parsed;
}

std::string MakeKeywordFileText(const std::string& version,
                                const std::vector<std::string>& blocked,
                                const std::vector<std::string>& exceptions) {
  const std::string key = KeywordKey();
  return HexEncipher(version, key) + "\r\n" + HexEncipher(Joined(blocked), key) + "\r\n" +
         HexEncipher(Joined(exceptions), key) + "\r\n";
}

bool KeywordDownloadNeeded(const std::string& version_line, std::int64_t server_version) {
  const std::int64_t local = ParseNumber(version_line, -1);
  // Example: line "7" with server version 9 needs a download, while "12" with 9 does not; a line
  // parsed to a negative number, such as the fallback -1, always downloads.
  return version_line.empty() || local < 0 || local < server_version;
}

void KeywordLists::Set(std::vector<std::string> blocked, std::vector<std::string> exceptions) {
  std::lock_guard guard(lock_);
  blocked_ = std::move(blocked);
  exceptions_ = std::move(exceptions);
}

bool KeywordLists::IsBlockedName(std::string_view name) const {
  std::lock_guard guard(lock_);
  bool blocked = false;
  // Matching is by plain substring and is case-sensitive: "abc" in list A blocks "xabcx".
  for (const std::string& word : blocked_)
    if (name.find(word) != std::string_view::npos) blocked = true;
  if (!blocked) return false;
  // Any exception word found anywhere in the name lifts the block, even one unrelated to the
  // blocked word that matched.
  for (const std::string& word : exceptions_)
    if (name.find(word) != std::string_view::npos) return false;
  return true;
}

}  // namespace corvane::net
