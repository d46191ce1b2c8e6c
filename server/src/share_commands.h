#pragma once
// The file service at the main endpoint (the pseudo-user "100"): code 12 by
// tag 70: "0" announce, "1" withdraw, "3" checksum, "2" searches (tag 59:
// "0" one account's files, "1" keyword, "2" the holders of one FileID); and
// code 17, a finished download (tag 79 "0": index the file; both kinds
// credit the accounts that delivered bytes).
//
// Who is believed: the account (tag 51, plain or hex-ciphered) must be logged
// in at the datagram's address, and a password that travels (tag 52) must be
// its own; announcements, withdrawals and the checksum must carry one. Only
// accounts online now are offered as holders or searched.
//
// Entries are checked: an announced FileID must be the lower-cased name, 0x03
// and the size, or the entry is skipped. An account holds at most
// kMaxFilesPerAccount entries, and every store query reads a bounded number of
// rows.
//
// The update package that the login reply names is no shared file: its
// announcements only mark the account as a holder (kept in memory, the
// newest kMaxPackageHolders), so it stays out of keyword searches and the
// share checksum, and a holder search for its FileID answers from them.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"
#include "shared_file_store.h"

namespace corvane::server {

class ShareCommands {
 public:
  static constexpr std::size_t kMaxSearchRows = 2000;  // files a keyword search reads at most
  static constexpr std::size_t kMaxHolderRowsPerResult = 200;  // holder rows read per found file
  static constexpr std::size_t kMaxResults = 100;      // files in one search reply
  static constexpr std::size_t kMaxHolders = 50;       // holders per file in a reply
  static constexpr std::int64_t kMaxCredit = 20;       // points per delivering account
  static constexpr std::size_t kMaxFilesPerAccount = 20000;  // entries one account may announce
  static constexpr std::size_t kMaxHolderRows = 2000;  // store rows read per holder query
  static constexpr std::size_t kMaxPackageHolders = 10000;  // accounts kept as update package holders

  ShareCommands(ServerContext& ctx, SharedFileStore& files);

  net::Bytes FileService(const ServerRequest& request);       // 12
  net::Bytes FinishedDownload(const ServerRequest& request);  // 17

 private:
  std::optional<AccountId> Caller(const ServerRequest& request, bool password_needed);
  net::Bytes Announce(AccountId account, const std::string& batch);
  net::Bytes Withdraw(AccountId account, const std::string& batch);
  net::Bytes Checksum(AccountId account, const std::string& value);
  net::Bytes Search(const net::TSocketTransmitParams& c);
  // Field 133 of a keyword search (kind 1) for a lower-cased keyword.
  std::string KeywordResults(const std::string& word_lower);
  // One found file's entry (the count and the first kMaxHolders online holders)
  // appended to `result`; nothing when none of its holders is online.
  void AddKeywordResult(const std::vector<SharedFile>& held, std::string& result, std::size_t& count) const;
  // "ip 0x02 port 0x02 nat 0x02 account" of an online account, or nullopt.
  std::optional<std::string> HolderText(AccountId account) const;
  void Credit(const std::string& delivered_by, AccountId downloader,
              const std::optional<std::string>& file_id);
  // The FileID of the update package the login reply names, or empty.
  std::string PackageFileId();
  void AddPackageHolder(AccountId account, const std::string& file_id);
  // Field 133 of a holder search for the package, or empty when no holder is online.
  std::string PackageHolders(const std::string& file_id);

  ServerContext& ctx_;
  SharedFileStore& files_;
  const std::string command_key_;
  std::mutex package_lock_;
  std::string package_id_;                 // the FileID the holders announced
  std::deque<AccountId> package_holders_;  // newest last, each account once
};

// The shared lower-case rule on wire (GBK) text: decoded, A-Z lowered,
// encoded again.
std::string LowerWire(const std::string& wire);

}  // namespace corvane::server
