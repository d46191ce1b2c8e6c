/*
 * Turns a page body into file bytes by putting the inverted account name in front of the inverted
 * body, and turns file bytes back into a body only when their prefix matches the reading account.
 * ReadHistoryPage checks the path, sizes the file, reads that many bytes through ReadFilePrefix
 * and hands them to DecodeHistoryPage. IsOwnHistoryFile reads only header-length bytes, so it can
 * test ownership without loading the page. WriteHistoryPage encodes the body and replaces the file
 * through the atomic writer. With no length field, the header length comes from the account text
 * the caller passes, so writing and reading must use the same account text.
 */
#include "contacts/history_page.h"

#include <fstream>

#include "net/string_ciphers.h"
#include "platform/atomic_file.h"

namespace corvane::contacts {

// The header is exactly as long as the account text, so a 5-byte account gives a 5-byte header
// followed by the body.
std::string EncodeHistoryPage(std::string_view account, std::string_view body) {
  std::string bytes = net::InvertBytes(account);
  bytes += net::InvertBytes(body);
  return bytes;
}

bool HasHistoryHeader(std::string_view bytes, std::string_view account) {
  // The size test comes first, so input shorter than the header fails instead of comparing a
  // cut-off prefix. A file of exactly header length passes and decodes to an empty body.
  return bytes.size() >= account.size() && net::InvertBytes(bytes.substr(0, account.size())) == account;
}

std::optional<std::string> DecodeHistoryPage(std::string_view bytes, std::string_view account) {
  if (!HasHistoryHeader(bytes, account)) return std::nullopt;
  // The header check guarantees bytes holds at least account.size() bytes, so this substr starts
  // inside the input.
  return net::InvertBytes(bytes.substr(account.size()));
}

namespace {

// At most `limit` bytes of the file; nullopt when it cannot be opened.
std::optional<std::string> ReadFilePrefix(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The buffer is sized to the limit, then shrunk to what was actually read, so a shorter file
  // gives just its own bytes and a zero limit gives an empty string.
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::optional<std::string> ReadHistoryPage(const std::filesystem::path& page,
                                           std::string_view account) {
  std::error_code error;
  // The error_code overloads report a missing path or a directory as a failure instead of
  // throwing.
  if (!std::filesystem::is_regular_file(page, error)) return std::nullopt;
  // If the file grows after this call, only the first `size` bytes are read.
  const std::uintmax_t size = std::filesystem::file_size(page, error);
  if (error) return std::nullopt;
  const std::optional<std::string> bytes = ReadFilePrefix(page, static_cast<std::size_t>(size));
  if (!bytes) return std::nullopt;
  return DecodeHistoryPage(*bytes, account);
}

bool WriteHistoryPage(const std::filesystem::path& page, std::string_view account,
                      std::string_view body) {
  // Encoding here means every page on disk starts with the header that ReadHistoryPage and
  // IsOwnHistoryFile check.
  return platform::WriteFileAtomically(page, EncodeHistoryPage(account, body),
                                       platform::FileAccess::kShared);
}

bool IsOwnHistoryFile(const std::filesystem::path& file, std::string_view account) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  // Only header-length bytes are read, so even a large foreign file costs little. A shorter file
  // yields fewer bytes, and the header test then fails.
  const std::optional<std::string> head = ReadFilePrefix(file, account.size());
  return head && HasHistoryHeader(*head, account);
}

}  // namespace corvane::contacts
