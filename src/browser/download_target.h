#pragma once
// Where a file a page leads to is saved, and what the status line says about
// it. The name comes from the remote side (its address or its
// Content-Disposition): only its last part is used, cleaned so that it can
// only ever name a file inside the download folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::browser {

// Longest saved name in bytes; a longer one is cut in its stem, keeping a
// short extension and never splitting a UTF-8 character.
inline constexpr std::size_t kMaxDownloadNameBytes = 180;
// Numbered alternatives tried before a download is given up.
inline constexpr int kMaxDownloadNameNumber = 9999;
// The name used when nothing is left of the proposed one.
inline constexpr const char* kFallbackDownloadName = "download";

// The proposed name's last part (after the last '/' or '\'), without control
// characters, with the characters a desktop file name cannot hold ("<>:\"|?*")
// turned into '_', without leading dots and blanks or trailing dots and
// blanks, cut to kMaxDownloadNameBytes; kFallbackDownloadName when empty.
// Never "." or "..", never holds a separator.
std::string SafeDownloadName(std::string_view proposed);

// `folder` / `name` when `taken` says it is free, else the first free of
// "stem(1).ext", "stem(2).ext", ...; empty when all up to
// kMaxDownloadNameNumber are taken. `name` must come from SafeDownloadName.
std::filesystem::path UniqueDownloadPath(const std::filesystem::path& folder, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& taken);

// Status texts. `total` is 0 or less when the size is not known.
std::string DownloadProgressText(const std::string& name, std::int64_t received, std::int64_t total);
std::string DownloadDoneText(const std::filesystem::path& saved);
std::string DownloadFailedText(const std::string& name);

}  // namespace corvane::browser
