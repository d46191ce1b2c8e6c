#pragma once
// INI files of the formats this program shares with others: bytes on disk are
// GBK, the API speaks UTF-8. A missing, unreadable or damaged file reads as empty
// (every lookup gives the caller's default); it never throws on read. A value
// whose bytes are not valid GBK reads as absent. Section and key names compare
// without regard to the case of ASCII letters; lists keep the file's order and
// leave out names that could not be asked for again (not valid GBK, or bytes
// that GB18030 writes differently, such as Windows' euro byte 0x80).
// Lines may end in "\r\n" or "\n"; saved files use "\n" and "key=value". A file
// starting with a UTF-8 byte-order mark is read as UTF-8 and saved as GBK.
// One object is used by one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

class IniFile {
 public:
  // Loads `path` if it exists. Nothing is written until Save().
  explicit IniFile(std::filesystem::path path);
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  const std::filesystem::path& Path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
  // Decimal integer; `fallback` when absent or not a number.
  std::int64_t ReadInteger(std::string_view section, std::string_view key,
                           std::int64_t fallback) const;
  // "1"/"0" (also "true"/"false"); `fallback` otherwise.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Each write replaces every copy of the key. False (and nothing changes) when
  // the text is not valid UTF-8, or cannot be stored as one INI line and read
  // back the same: an empty or line-broken section or one holding "]"; an empty
  // key, one holding "=", a line break or NUL, starting with "[", ";" or "#" or
  // with spaces at either end; a value holding a line break or NUL.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);  // 1/0

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;                         // file order
  std::vector<std::string> Keys(std::string_view section) const;     // file order
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);

  enum class Access { kShared, kOwnerOnly };
  // Writes to a temporary file beside the target, then renames it over the
  // target, so a crash never leaves a half-written file. Creates missing parent
  // folders. kOwnerOnly makes the file mode 0600. False on any failure.
  bool Save(Access access = Access::kShared) const;

 private:
  struct Impl;
  std::filesystem::path path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::platform
