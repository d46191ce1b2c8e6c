/*
 * Maps one friend to a folder of numbered page files, numbered from 0 with no gaps, because
 * PageCount stops at the first missing number. For a friend name that fails IsAccountName,
 * PagePath and FriendFolder return empty paths, so the page count is 0. Reading and writing go
 * through the page encoding with the own account. DeletePage, Import and the export and backup
 * loops each take PageCount once and work from that count. Filesystem calls use error_code
 * overloads, so failures turn into false, skipped pages or smaller counts.
 */
#include "contacts/history_store.h"

#include <fstream>
#include <sstream>

#include "contacts/history_page.h"
#include "net/account_name.h"
#include "net/string_ciphers.h"
#include "platform/atomic_file.h"

namespace corvane::contacts {
namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
  std::error_code error;
  // An error counts as missing, so an unreachable page ends the page count there.
  return fs::exists(path, error);
}

std::optional<std::string> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a hard read failure gives nullopt; an empty file gives an empty string.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// Copies without ever replacing an existing file.
bool CopyNew(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // Besides this check, copy_options::none also makes copy_file fail on an existing target.
  if (Exists(to)) return false;
  return fs::copy_file(from, to, fs::copy_options::none, error) && !error;
}

}  // namespace

fs::path HistoryFolder(const fs::path& user_folder) { return user_folder / "history"; }

THistoryStore::THistoryStore(fs::path history_folder, std::string account, std::string friend_name)
    : folder_(std::move(history_folder)), account_(std::move(account)), friend_(std::move(friend_name)) {}

fs::path THistoryStore::FriendFolder() const {
  // The empty path makes every Exists probe fail, so such a friend has no pages.
  if (!net::IsAccountName(friend_)) return {};
  return folder_ / friend_;
}

fs::path THistoryStore::PagePath(int page) const {
  if (!net::IsAccountName(friend_)) return {};
  // Name and number are joined with no separator: friend "12345", page 2 gives
  // <folder>/12345/123452.hvk.
  return FriendFolder() / (friend_ + std::to_string(page) + ".hvk");
}

// Probes 0, 1, 2 and so on; a gap hides every later page.
int THistoryStore::PageCount() const {
  int count = 0;
  while (Exists(PagePath(count))) ++count;
  return count;
}

std::uintmax_t THistoryStore::PageSize(int page) const {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(PagePath(page), error);
  // A failed size query reads as 0, the same as a missing file.
  return error ? 0 : size;
}

std::optional<std::string> THistoryStore::Read(int page) const {
  return ReadHistoryPage(PagePath(page), account_);
}

bool THistoryStore::Write(int page, const std::string& body) const {
  // Without this guard the empty path from PagePath would reach the writer.
  if (!net::IsAccountName(friend_)) return false;
  return WriteHistoryPage(PagePath(page), account_, body);
}

bool THistoryStore::DeletePage(int page) const {
  // The count is taken before the removal. With pages 0 to 3, deleting 1 moves 2 to 1, then 3 to
  // 2. Rename errors are ignored, and the result stays true once the page itself is gone.
  const int count = PageCount();
  std::error_code error;
  // fs::remove returns false when there was nothing to remove, so a missing page gives false.
  if (!fs::remove(PagePath(page), error) || error) return false;
  for (int k = page + 1; k < count; ++k) {
    if (Exists(PagePath(k - 1))) continue;
    fs::rename(PagePath(k), PagePath(k - 1), error);
  }
  return true;
}

bool THistoryStore::DeleteAll() const {
  const int count = PageCount();
  for (int k = 0; k < count; ++k) {
    std::error_code error;
    fs::remove(PagePath(k), error);
  }
  // PageCount is probed again, so the result reports whether page 0 is gone.
  return PageCount() == 0;
}

int THistoryStore::ExportAll(const fs::path& folder, const std::string& extension) const {
  const int count = PageCount();
  int written = 0;
  for (int k = 0; k < count; ++k) {
    // Raw file bytes, header included. Inverting them all restores the account name and the body
    // as plain text, unlike Read, which strips the header.
    const std::optional<std::string> bytes = ReadWhole(PagePath(k));
    if (!bytes) continue;
    // The name takes k from the page loop, so a page that cannot be read leaves a gap in the
    // exported numbers.
    const fs::path target = folder / (friend_ + std::to_string(k) + extension);
    if (platform::WriteFileAtomically(target, net::InvertBytes(*bytes), platform::FileAccess::kShared))
      ++written;
  }
  return written;
}

bool THistoryStore::BackupPage(int page, const fs::path& target) const {
  return CopyNew(PagePath(page), target);
}

int THistoryStore::BackupAll(const fs::path& folder) const {
  const int count = PageCount();
  int copied = 0;
  // Each target keeps the page's own file name, for example 123450.hvk.
  for (int k = 0; k < count; ++k)
    if (CopyNew(PagePath(k), folder / PagePath(k).filename())) ++copied;
  return copied;
}

ImportOutcome THistoryStore::Import(const std::vector<fs::path>& files) const {
  ImportOutcome outcome;
  const int count = PageCount();
  for (const fs::path& file : files) {
    // When the friend name is no account name, every file is refused.
    if (!net::IsAccountName(friend_) || !IsOwnHistoryFile(file, account_)) {
      outcome.refused.push_back(file);
      continue;
    }
    std::error_code error;
    // The folder is created first, since the friend may have no pages yet. If creation fails,
    // CopyNew fails too.
    fs::create_directories(FriendFolder(), error);
    // New pages take count, count+1 and so on, in order of success; a failed copy uses up no
    // number.
    if (CopyNew(file, PagePath(count + outcome.imported))) ++outcome.imported;
  }
  return outcome;
}

}  // namespace corvane::contacts
