/*
 * Handles file-sharing requests. FileService reads the operation in tag 70, authenticates through
 * Caller, then dispatches to announcing, withdrawing, checksumming or searching an account's list
 * in SharedFileStore. Holders in search replies are rendered from their live sessions as address,
 * port, NAT type and account, so only accounts with a session are listed. The update package named
 * in the store's settings is kept apart from the file store, in an in-memory list of recent
 * holders guarded by package_lock_. FinishedDownload may add the downloaded file to the caller's
 * list and credits points to the accounts that delivered it.
 */
#include "share_commands.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "session_checks.h"
#include "setting_keys.h"

namespace corvane::server {
namespace {

net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }
net::Bytes Ok() { return net::RecordBuilder(net::kReplyOk).Take(); }

// Accepts 1 to 18 digits only, so the value cannot overflow int64; leading zeros just vanish, e.g.
// "007" gives 7.
std::optional<std::int64_t> Decimal(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "fileid 0x01 name 0x01 size" checked against the FileID rule.
std::optional<SharedFile> ReadEntry(const std::string& entry) {
  const std::vector<std::string> parts = app::SplitText(entry, '\x01', true);
  // Exactly three fields are needed, and an empty name is refused.
  if (parts.size() != 3 || parts[1].empty()) return std::nullopt;
  const std::optional<std::int64_t> size = Decimal(parts[2]);
  if (!size) return std::nullopt;
  SharedFile file;
  file.name = parts[1];
  file.name_lower = LowerWire(parts[1]);
  file.size = *size;
  // The FileID is rebuilt from the lowered name and the decimal size joined by 0x03, e.g. "A.txt"
  // of size 12 gives "a.txt" 0x03 "12"; the client's id must equal it once lowered, or the entry
  // is dropped.
  file.file_id = file.name_lower + '\x03' + std::to_string(*size);
  if (LowerWire(parts[0]) != file.file_id) return std::nullopt;
  return file;
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

std::string LowerWire(const std::string& wire) {
  // Only ASCII letters are lowered on the decoded text, so other characters keep their case after
  // re-encoding.
  return net::ToWireText(app::AsciiLower(net::FromWireText(wire)));
}

ShareCommands::ShareCommands(ServerContext& ctx, SharedFileStore& files)
    : ctx_(ctx), files_(files), command_key_(net::CommandKey()) {}

std::optional<AccountId> ShareCommands::Caller(const ServerRequest& request,
                                               bool password_needed) {
  const net::TSocketTransmitParams& c = request.command;
  // Tag 51 travels plain or hex-ciphered (whose digits may read as a number).
  std::optional<AccountId> account;
  std::optional<Session> session;
  // The plain text is tried first, then its hex-deciphered form; the first one that parses and has
  // a session at the sender's address wins.
  for (const std::string& text : {c.Text(51), net::HexDecipher(c.Text(51), command_key_)}) {
    account = ParseAccount(text);
    if (account) session = SessionAt(ctx_, *account, request);
    if (session) break;
  }
  if (!session) return std::nullopt;
  // A password present in tag 52 is checked even for a search, and a changing operation fails
  // without a correct one.
  if (c.Has(52) || password_needed) {
    if (!SessionPasswordOk(ctx_, *session, c.Text(52))) return std::nullopt;
  }
  // Only a request that passed every check refreshes the session's times.
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());
  return account;
}

net::Bytes ShareCommands::FileService(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::string operation = c.Text(70);
  // Operations 0, 1 and 3 change the caller's list and so require the password, 2 is a search, and
  // any other code fails before any session lookup.
  const bool changes = operation == "0" || operation == "1" || operation == "3";
  if (!changes && operation != "2") return Fail();
  const std::optional<AccountId> account = Caller(request, changes);
  if (!account) return Fail();
  if (operation == "0") return Announce(*account, c.Text(71));
  if (operation == "1") return Withdraw(*account, c.Text(71));
  if (operation == "3") return Checksum(*account, c.Text(71));
  return Search(c);
}

net::Bytes ShareCommands::Announce(AccountId account, const std::string& batch) {
  const std::string package_id = PackageFileId();
  std::vector<SharedFile> files;
  for (const std::string& entry : app::SplitText(batch, '\t', true)) {
    std::optional<SharedFile> file = ReadEntry(entry);
    if (!file) continue;
    // The current update package goes to the package holder list instead of the file store; with
    // no package configured, every valid entry is stored.
    if (!package_id.empty() && file->file_id == package_id) {
      AddPackageHolder(account, package_id);
    } else {
      files.push_back(std::move(*file));
    }
  }
  // Invalid entries were skipped silently, and the reply is Ok whatever was kept.
  files_.Add(account, files, kMaxFilesPerAccount);
  return Ok();
}

std::string ShareCommands::PackageFileId() {
  const std::optional<std::string> name = ctx_.store.Setting(setting_keys::kPackageName);
  const std::optional<std::string> size = ctx_.store.Setting(setting_keys::kPackageSize);
  // An empty id means the package is not fully configured, which turns off package handling in
  // Announce and Search.
  if (!name || !size || name->empty() || !Decimal(*size)) return {};
  return LowerWire(*name) + '\x03' + *size;
}

void ShareCommands::AddPackageHolder(AccountId account, const std::string& file_id) {
  std::lock_guard guard(package_lock_);
  // A new release starts a new list.
  if (file_id != package_id_) {
    package_id_ = file_id;
    package_holders_.clear();
  }
  // Re-announcing moves the account to the back as the newest; past kMaxPackageHolders the oldest
  // at the front is dropped.
  std::erase(package_holders_, account);
  package_holders_.push_back(account);
  if (package_holders_.size() > kMaxPackageHolders) package_holders_.pop_front();
}

std::string ShareCommands::PackageHolders(const std::string& file_id) {
  std::vector<AccountId> newest_first;
  {
    std::lock_guard guard(package_lock_);
    if (file_id != package_id_) return {};
    // Copied newest first under the lock, so the session lookups below run without holding it.
    newest_first.assign(package_holders_.rbegin(), package_holders_.rend());
  }
  const std::optional<std::string> name = ctx_.store.Setting(setting_keys::kPackageName);
  const std::optional<std::string> size = ctx_.store.Setting(setting_keys::kPackageSize);
  if (!name || !size) return {};
  std::string holders;
  std::size_t count = 0;
  for (AccountId account : newest_first) {
    // Offline holders are skipped without counting, so up to kMaxHolders online holders are
    // listed, newest announcers first.
    if (count >= kMaxHolders) break;
    if (const std::optional<std::string> holder = HolderText(account)) {
      holders += '\x01' + *holder;
      ++count;
    }
  }
  // An empty result makes Search reply Fail.
  if (count == 0) return {};
  return *name + '\x01' + *size + holders;
}

net::Bytes ShareCommands::Withdraw(AccountId account, const std::string& batch) {
  std::vector<std::string> ids;
  for (const std::string& entry : app::SplitText(batch, '\t', true))
    if (!entry.empty()) ids.push_back(LowerWire(entry.substr(0, entry.find('\x01'))));
  files_.Remove(account, ids);
  return Ok();
}

net::Bytes ShareCommands::Checksum(AccountId account, const std::string& value) {
  std::uint64_t sum = 0;
  for (const SharedFile& file : files_.FilesOf(account, kMaxFilesPerAccount))
    sum += app::LowerByteSum(file.name);
  // The lowered-byte sum of the stored names is taken mod 65536 and compared as decimal text; e.g.
  // a total of 70000 must match "4464".
  if (std::to_string(sum % 65536) == value) return net::RecordBuilder(net::kReplyOk).Add(143, "+NoAdd").Take();
  // Our copy differs: the client announces everything again onto a clean slate.
  files_.Clear(account);
  return Ok();
}

std::optional<std::string> ShareCommands::HolderText(AccountId account) const {
  const std::optional<Session> session = ctx_.sessions.Get(account);
  if (!session) return std::nullopt;
  // Fields are joined with 0x02, and the address is the login address from the session row.
  return session->row.ip + '\x02' + std::to_string(session->row.port) + '\x02' +
         std::to_string(session->row.nat_type) + '\x02' + std::to_string(account);
}

net::Bytes ShareCommands::Search(const net::TSocketTransmitParams& c) {
  const std::string kind = c.Text(59);
  const std::string text = c.Text(72);
  std::string result;
  if (kind == "0") {
    // Kind 0 lists one account's files, and that account must have a live session.
    const std::optional<AccountId> owner = ParseAccount(text);
    const std::optional<Session> session = owner ? ctx_.sessions.Get(*owner) : std::nullopt;
    if (!session) return Fail();
    result = session->row.ip + '\t' + std::to_string(session->row.port) + '\t' +
             std::to_string(session->row.nat_type) + '\t' + std::to_string(*owner) + '\t';
    std::size_t count = 0;
    // Rows past kMaxResults are never appended.
    for (const SharedFile& file : files_.FilesOf(*owner, kMaxResults + 1)) {
      if (++count > ShareCommands::kMaxResults) break;
      result += file.name + '\x01' + std::to_string(file.size) + '\t';
    }
  } else if (kind == "1") {
    const std::string word = LowerWire(text);
    if (word.empty()) return Fail();
    result = KeywordResults(word);
  } else if (kind == "2") {
    const std::string wanted = LowerWire(text);
    const std::string package_id = PackageFileId();
    // A package search is answered from the in-memory holder list, not the file store.
    if (!package_id.empty() && wanted == package_id) {
      result = PackageHolders(wanted);
      if (result.empty()) return Fail();
      return net::RecordBuilder(net::kReplyOk).Add(133, result).Take();
    }
    // Offline holders among the rows read are skipped, so fewer than kMaxHolders may be listed
    // even when more holders exist beyond kMaxHolderRows.
    const std::vector<SharedFile> held = files_.Holders(LowerWire(text), kMaxHolderRows);
    std::vector<std::string> holders;
    const SharedFile* named = nullptr;  // the name as the first online holder announced it
    for (const SharedFile& file : held) {
      if (holders.size() >= kMaxHolders) break;
      if (const std::optional<std::string> holder = HolderText(file.account)) {
        if (!named) named = &file;
        holders.push_back(*holder);
      }
    }
    if (!named) return Fail();
    result = named->name + '\x01' + std::to_string(named->size);
    for (const std::string& holder : holders) result += '\x01' + holder;
  } else {
    return Fail();
  }
  return net::RecordBuilder(net::kReplyOk).Add(133, result).Take();
}

std::string ShareCommands::KeywordResults(const std::string& word_lower) {
  // Files come page by page (most searches fill a reply from the first), and
  // only files with an online holder count. One entry per file: the count is
  // every online holder among the rows read, the list at most kMaxHolders.
  std::string result;
  std::unordered_set<std::string> seen;
  std::size_t count = 0;
  // Each round asks for a larger page, four times the last and capped at kMaxSearchRows; e.g. with
  // 20 and 1000 the pages are 20, 80, 320 and 1000.
  for (std::size_t page = kMaxResults;; page = std::min(page * 4, kMaxSearchRows)) {
    const std::vector<std::string> ids = files_.SearchFileIds(word_lower, page);
    std::vector<std::string> fresh;
    // Ids already handled in an earlier round are filtered out through `seen`, so each file is
    // added at most once.
    for (const std::string& id : ids)
      if (seen.insert(id).second) fresh.push_back(id);
    // Holders come in runs of as many files as the reply still lacks (each
    // run is one read of the store), so a page never reads far past a full reply.
    for (std::size_t next = 0; next < fresh.size() && count < kMaxResults;) {
      // A run is only as long as the reply's remaining room; e.g. with 20 needed and 7 already
      // added, at most 13 files are read.
      const std::size_t run = std::min(fresh.size() - next, kMaxResults - count);
      const std::vector<std::string> batch(fresh.begin() + static_cast<std::ptrdiff_t>(next),
                                           fresh.begin() + static_cast<std::ptrdiff_t>(next + run));
      next += run;
      for (const std::vector<SharedFile>& held : files_.HoldersOfEach(batch, kMaxHolderRowsPerResult))
        AddKeywordResult(held, result, count);
    }
    // Stops when the reply is full, when the store returned fewer ids than asked (no further
    // matches), or after the largest page.
    if (count >= kMaxResults || ids.size() < page || page >= kMaxSearchRows) return result;
  }
}

void ShareCommands::AddKeywordResult(const std::vector<SharedFile>& held, std::string& result,
                                     std::size_t& count) const {
  std::vector<std::string> holders;
  const SharedFile* named = nullptr;  // the name as the first online holder announced it
  std::size_t online = 0;
  for (const SharedFile& file : held) {
    const std::optional<std::string> holder = HolderText(file.account);
    if (!holder) continue;
    if (!named) named = &file;
    ++online;
    // Every online holder counts toward `online`, but only the first kMaxHolders are listed.
    if (holders.size() < kMaxHolders) holders.push_back(*holder);
  }
  if (!named) return;
  // Entry layout: name, size and online count, then each holder, all joined by 0x01 and ended by a
  // tab.
  result += named->name + '\x01' + std::to_string(named->size) + '\x01' + std::to_string(online);
  for (const std::string& holder : holders) result += '\x01' + holder;
  result += '\t';
  ++count;
}

net::Bytes ShareCommands::FinishedDownload(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = Caller(request, false);
  if (!account) return Fail();
  std::optional<std::string> file_id;
  // With tag 79 "0" the entry is checked and added to the downloader's list, and its id limits who
  // may be credited.
  if (c.Text(79) == "0") {
    const std::optional<SharedFile> file = ReadEntry(c.Text(71));
    if (!file) return Fail();
    file_id = file->file_id;
    files_.Add(*account, {*file}, kMaxFilesPerAccount);
  }
  Credit(c.Text(134), *account, file_id);
  return Ok();
}

void ShareCommands::Credit(const std::string& delivered_by, AccountId downloader,
                           const std::optional<std::string>& file_id) {
  // Only holders of the file (or, without a FileID, accounts online now)
  // earn points, so a client cannot hand points to anyone it likes.
  for (const std::string& entry : app::SplitText(delivered_by, '\t', true)) {
    const std::vector<std::string> parts = app::SplitText(entry, '\x01', true);
    if (parts.size() != 2) continue;
    const std::optional<AccountId> source = ParseAccount(parts[0]);
    const std::optional<std::int64_t> bytes = Decimal(parts[1]);
    if (!source || !bytes || *source == downloader) continue;
    // With a FileID the source must hold that file; without one it must have a live session.
    if (file_id ? !files_.Holds(*source, *file_id) : !ctx_.sessions.Get(*source))
      continue;
    // One point per whole MiB, capped at kMaxCredit; e.g. 5500000 bytes give 5 points, and
    // anything under 1 MiB gives none.
    const std::int64_t points = std::min<std::int64_t>(*bytes / 1048576, kMaxCredit);
    if (points <= 0) continue;
    // The store holds the total; a live session has its copy set to it, and for an account without
    // a session Update changes nothing.
    if (const std::optional<std::int64_t> total = ctx_.store.AddPoints(*source, points))
      ctx_.sessions.Update(*source, [&](Session& s) { s.points = *total; });
  }
}

}  // namespace corvane::server
