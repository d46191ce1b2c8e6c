#include "platform/ini_file.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"

// The bytes stay as they are on disk (GBK); SimpleIni's own Unicode converters
// are not wanted. Debian's header keeps the template bodies behind
// SI_IMPLEMENTATION (its library only instantiates the stock classes), and ours
// uses its own name compare.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace corvane::platform {

namespace {

// Names compare like the Windows INI functions do: ASCII letters without regard
// to case. SimpleIni's own case-blind compare would also fold the second byte of
// a GBK character (0x40-0xFE, which includes 'A'-'Z'), making distinct Chinese
// names equal, so bytes after a lead byte are compared as they are.
struct GbkNoCase {
  bool operator()(const char* left, const char* right) const {
    bool trail = false;  // the previous byte was a lead byte (>= 0x80)
    for (; *left != 0 && *right != 0; ++left, ++right) {
      const auto l = Fold(static_cast<unsigned char>(*left), trail);
      const auto r = Fold(static_cast<unsigned char>(*right), trail);
      if (l != r) return l < r;
      // Equal bytes: the lead/trail state advances the same way on both sides.
      trail = !trail && static_cast<unsigned char>(*left) >= 0x80;
    }
    return *right != 0;
  }
  static unsigned char Fold(unsigned char c, bool trail) {
    return (!trail && c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  }
};

using Ini = CSimpleIniTempl<char, GbkNoCase, SI_ConvertA<char>>;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// True when the name can be written as a section header and read back the same.
bool IsStorableSection(std::string_view section) {
  return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

// True when the key can be written before "=" and read back the same: the reader
// trims spaces, ends the key at "=" and treats "[", ";" and "#" at a line start
// as a section header or comment.
bool IsStorableKey(std::string_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         key.find_first_of("[;#") != 0 && !IsSpace(key.front()) && !IsSpace(key.back());
}

std::vector<std::string> DecodeNames(Ini::TNamesDepend names, bool skip_empty) {
  names.sort(Ini::Entry::LoadOrder());
  std::vector<std::string> decoded;
  decoded.reserve(names.size());
  for (const Ini::Entry& entry : names) {
    if (skip_empty && *entry.pItem == 0) continue;
    // Only names the UTF-8 API can ask for again: valid GBK that encodes back to
    // the same bytes (not so the euro byte 0x80 or an old four-byte code).
    auto name = TryGbkToUtf8(entry.pItem);
    if (name && TryUtf8ToGbk(*name) == std::string_view(entry.pItem)) decoded.push_back(std::move(*name));
  }
  return decoded;
}

}  // namespace

struct IniFile::Impl {
  // Keys before the first section header belong to the section "", which the
  // Windows functions never see; it is kept for saving but not listed.
  // Multi-key mode keeps duplicate keys of a hand-edited file as they are; a
  // lookup gives the first, as Windows does, and a write replaces them all.
  Ini ini{/*a_bIsUtf8=*/false, /*a_bMultiKey=*/true, /*a_bMultiLine=*/false};

  Impl() { ini.SetSpaces(false); }

  void Load(const std::filesystem::path& path) {
    try {
      std::string bytes = ReadWholeFile(path);
      // A file saved by a UTF-8 editor announces itself with a byte-order mark;
      // its text is converted so that everything in memory is GBK.
      if (bytes.starts_with(kUtf8Bom)) {
        bytes.erase(0, kUtf8Bom.size());
        if (auto gbk = TryUtf8ToGbk(bytes)) bytes = std::move(*gbk);
      }
      if (ini.LoadData(bytes.data(), bytes.size()) < 0) ini.Reset();
    } catch (...) {
      // Unreadable or too large for memory: the file reads as empty.
      ini.Reset();
    }
  }

  // The stored GBK bytes of a key, nullptr when absent or the names cannot be encoded.
  const char* Lookup(std::string_view section, std::string_view key) const {
    const auto gbk_section = TryUtf8ToGbk(section);
    const auto gbk_key = TryUtf8ToGbk(key);
    if (!gbk_section || !gbk_key) return nullptr;
    return ini.GetValue(gbk_section->c_str(), gbk_key->c_str(), nullptr);
  }

  std::optional<std::string> Value(std::string_view section, std::string_view key) const {
    const char* stored = Lookup(section, key);
    if (stored == nullptr) return std::nullopt;
    return TryGbkToUtf8(stored);
  }
};

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  impl_->Load(path_);
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto value = impl_->Value(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

std::int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int64_t fallback) const {
  const auto value = impl_->Value(section, key);
  if (!value || value->empty()) return fallback;
  std::int64_t number = 0;
  const char* first = value->data();
  const char* last = first + value->size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, number);
  return (error == std::errc() && end == last) ? number : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  const auto value = impl_->Value(section, key);
  if (!value) return fallback;
  const auto is = [&](const char* word) { return strcasecmp(value->c_str(), word) == 0; };
  if (*value == "1" || is("true")) return true;
  if (*value == "0" || is("false")) return false;
  return fallback;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsStorableSection(section) || !IsStorableKey(key) || HasLineBreak(value)) return false;
  const auto gbk_section = TryUtf8ToGbk(section);
  const auto gbk_key = TryUtf8ToGbk(key);
  const auto gbk_value = TryUtf8ToGbk(value);
  // A NUL byte would cut the C strings SimpleIni stores.
  if (!gbk_section || !gbk_key || !gbk_value || gbk_section->find('\0') != std::string::npos ||
      gbk_key->find('\0') != std::string::npos || gbk_value->find('\0') != std::string::npos) {
    return false;
  }
  // An existing key keeps the spelling it has in the file, as with the Windows
  // functions. Copied: replacing the key frees the stored name.
  std::string stored_key = *gbk_key;
  if (const Ini::TKeyVal* keys = impl_->ini.GetSection(gbk_section->c_str())) {
    if (const auto found = keys->find(gbk_key->c_str()); found != keys->end()) stored_key = found->first.pItem;
  }
  return impl_->ini.SetValue(gbk_section->c_str(), stored_key.c_str(), gbk_value->c_str(), nullptr,
                             /*a_bForceReplace=*/true) >= 0;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::HasSection(std::string_view section) const {
  const auto gbk = TryUtf8ToGbk(section);
  return gbk && !gbk->empty() && impl_->ini.GetSection(gbk->c_str()) != nullptr;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  return impl_->Lookup(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
  Ini::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  return DecodeNames(std::move(names), /*skip_empty=*/true);
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  Ini::TNamesDepend names;
  if (const auto gbk = TryUtf8ToGbk(section)) impl_->ini.GetAllKeys(gbk->c_str(), names);
  return DecodeNames(std::move(names), /*skip_empty=*/false);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  const auto gbk_section = TryUtf8ToGbk(section);
  const auto gbk_key = TryUtf8ToGbk(key);
  if (gbk_section && gbk_key) impl_->ini.Delete(gbk_section->c_str(), gbk_key->c_str());
}

void IniFile::DeleteSection(std::string_view section) {
  if (const auto gbk = TryUtf8ToGbk(section)) impl_->ini.Delete(gbk->c_str(), nullptr);
}

bool IniFile::Save(Access access) const {
  std::string bytes;
  try {
    Ini::StringWriter writer(bytes);
    if (impl_->ini.Save(writer, /*a_bAddSignature=*/false) < 0) return false;
  } catch (...) {
    return false;
  }
  return WriteFileAtomically(path_, bytes,
                             access == Access::kOwnerOnly ? FileAccess::kOwnerOnly : FileAccess::kShared);
}

}  // namespace corvane::platform
