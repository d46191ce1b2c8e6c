#pragma once
// One chat history page on disk: the own account name with every byte
// inverted (the header, no length field), then the page's rich text with
// every byte inverted. The header ties a page to the account that wrote it:
// a page of another account never loads.
//
// Pure functions and single-file operations; safe from any thread as long as
// no two threads write the same page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::contacts {

// A page grows until its file passes this many bytes; the next save then
// starts a new page.
inline constexpr std::uintmax_t kHistoryPageLimit = 150000;

// Page file bytes for `body` written by `account` (both as stored: the
// account's wire text, the body's rich-text bytes).
std::string EncodeHistoryPage(std::string_view account, std::string_view body);
// The body of page bytes whose header is `account`'s; nullopt for a page of
// another account or one shorter than the header.
std::optional<std::string> DecodeHistoryPage(std::string_view bytes, std::string_view account);
// True when the bytes begin with `account`'s header.
bool HasHistoryHeader(std::string_view bytes, std::string_view account);

// ReadPage: the body of the page file; nullopt when the file is missing,
// unreadable or written by another account.
std::optional<std::string> ReadHistoryPage(const std::filesystem::path& page,
                                           std::string_view account);
// WritePage: replaces the page file as a whole (a new file beside it, then a
// rename), so a crash mid-write leaves the old page or the new one, never a
// torn one. Creates the folder. False when nothing could be written.
bool WriteHistoryPage(const std::filesystem::path& page, std::string_view account,
                      std::string_view body);
// True when the file's first header-length bytes are `account`'s header.
bool IsOwnHistoryFile(const std::filesystem::path& file, std::string_view account);

}  // namespace corvane::contacts
