#include "platform/autostart.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"
#include "platform/paths.h"

namespace corvane::platform {
namespace fs = std::filesystem;

namespace {

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The entry's path; empty when the name cannot be one file name.
fs::path EntryPath(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      HasControlCharacter(name) || !IsValidUtf8(name)) {
    return {};
  }
  std::string file(name);
  std::transform(file.begin(), file.end(), file.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return AutostartFolder() / (file + ".desktop");
}

// A desktop-entry string value: the backslash is the only character to escape
// once control characters are excluded.
std::string EscapeString(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// One Exec argument: quoted, with ", `, $ and \ escaped by a backslash, and % doubled
// so it is no field code. The result is then escaped as a string value, which is
// why a backslash in the path ends up as four in the file.
std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeString(quoted);
}

}  // namespace

bool SetAutoRun(std::string_view name, const fs::path& program) {
  const fs::path entry = EntryPath(name);
  const std::string path = program.string();
  if (entry.empty() || !program.is_absolute() || HasControlCharacter(path) || !IsValidUtf8(path)) {
    return false;
  }
  const std::string contents = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=" + EscapeString(name) + "\n"
                               "Exec=" + QuoteExecArgument(path) + "\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomically(entry, contents, FileAccess::kShared);
}

bool RemoveAutoRun(std::string_view name) {
  const fs::path entry = EntryPath(name);
  if (entry.empty()) return false;
  std::error_code error;
  fs::remove(entry, error);
  return !error && !fs::exists(fs::symlink_status(entry, error));
}

bool IsAutoRun(std::string_view name) {
  const fs::path entry = EntryPath(name);
  std::error_code error;
  return !entry.empty() && fs::is_regular_file(entry, error);
}

}  // namespace corvane::platform
