#pragma once
// The keyword lists that keep names out of the share list and the cover-song
// upload: list A (blocked words) and list B (exception words). A name is
// blocked when it contains an entry of list A and none of list B.
// "ClientNoKey.dll" holds three lines, each hex-ciphered with KeywordKey():
// the list version (decimal), list A, list B; a deciphered list holds one
// entry per line (GBK on disk, UTF-8 in memory).
//
// Thread-safe: the download thread replaces the lists while the share index
// and the upload read them.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::net {

inline constexpr const char* kKeywordFile = "ClientNoKey.dll";

struct KeywordFile {
  std::string version_line;  // deciphered line 1, trimmed; may be empty
  std::vector<std::string> blocked;     // list A
  std::vector<std::string> exceptions;  // list B
};

// The file's content; nullopt when it does not exist or cannot be read.
std::optional<KeywordFile> ReadKeywordFile(const std::filesystem::path& file);
// The file text in the format above (for the server's publisher and tests).
std::string MakeKeywordFileText(const std::string& version,
                                const std::vector<std::string>& blocked,
                                const std::vector<std::string>& exceptions);
// True when the list must be downloaded: line 1 is empty, not a number, or
// below the server's list version (login tag 196).
bool KeywordDownloadNeeded(const std::string& version_line, std::int64_t server_version);

class KeywordLists {
 public:
  void Set(std::vector<std::string> blocked, std::vector<std::string> exceptions);
  bool IsBlockedName(std::string_view name) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> blocked_;
  std::vector<std::string> exceptions_;
};

}  // namespace corvane::net
