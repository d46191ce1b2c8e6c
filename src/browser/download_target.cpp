/*
 * Turns a file name proposed by the remote side into one that can only name a file inside the
 * download folder, then picks a free path and builds the status texts. SafeDownloadName keeps the
 * last path part, drops control bytes, replaces reserved characters, trims dots and blanks, and
 * cuts long names at a UTF-8 boundary. UniqueDownloadPath expects that output and numbers the stem
 * until the caller's taken test reports a free path.
 */
#include "browser/download_target.h"

#include <string_view>
#include <utility>

namespace corvane::browser {
namespace {

// An extension longer than this is cut with the stem rather than kept.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `bytes` bytes at a UTF-8 character boundary.
std::string CutUtf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  text.resize(end);
  return text;
}

bool IsTrimmed(char c) { return c == '.' || c == ' '; }

// Splits "stem.ext" at the last dot that is not the first character.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 does not start an extension, so ".bashrc" stays whole as the stem.
  if (dot == std::string::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string SafeDownloadName(std::string_view proposed) {
  const std::size_t separator = proposed.find_last_of("/\\");
  if (separator != std::string_view::npos) proposed.remove_prefix(separator + 1);
  std::string name;
  name.reserve(proposed.size());
  for (char c : proposed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) c = '_';
    name += c;
  }
  std::size_t first = 0;
  while (first < name.size() && IsTrimmed(name[first])) ++first;
  std::size_t last = name.size();
  while (last > first && IsTrimmed(name[last - 1])) --last;
  name = name.substr(first, last - first);
  if (name.size() > kMaxDownloadNameBytes) {
    auto [stem, extension] = SplitExtension(name);
    // An extension over 16 bytes is treated as part of the name, and the whole text is cut.
    // Otherwise the stem is cut to leave room, e.g. a 200-byte name ending in ".pdf" keeps 176
    // stem bytes plus the 4.
    if (extension.size() > kMaxKeptExtensionBytes) {
      name = CutUtf8(std::move(name), kMaxDownloadNameBytes);
    } else {
      name = CutUtf8(std::move(stem), kMaxDownloadNameBytes - extension.size()) + extension;
    }
    while (!name.empty() && IsTrimmed(name.back())) name.pop_back();
  }
  return name.empty() ? std::string(kFallbackDownloadName) : name;
}

std::filesystem::path UniqueDownloadPath(const std::filesystem::path& folder, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& taken) {
  const std::filesystem::path first = folder / name;
  if (!taken(first)) return first;
  const auto [stem, extension] = SplitExtension(name);
  for (int number = 1; number <= kMaxDownloadNameNumber; ++number) {
    const std::filesystem::path candidate = folder / (stem + "(" + std::to_string(number) + ")" + extension);
    if (!taken(candidate)) return candidate;
  }
  return {};
}

std::string DownloadProgressText(const std::string& name, std::int64_t received, std::int64_t total) {
  if (received < 0) received = 0;
  if (total > 0) {
    // A received count at or above total shows 100. For example, 512 of 2048 gives 25.
    const std::int64_t percent = received >= total ? 100 : static_cast<std::int64_t>(100.0 * static_cast<double>(received) / static_cast<double>(total));
    return "正在下载 " + name + " (" + std::to_string(percent) + "%)";
  }
  return "正在下载 " + name + " (" + std::to_string(received / 1024) + "K)";
}

std::string DownloadDoneText(const std::filesystem::path& saved) { return "下载完毕: " + saved.string(); }

std::string DownloadFailedText(const std::string& name) { return "下载失败: " + name; }

}  // namespace corvane::browser
