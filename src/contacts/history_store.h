#pragma once
// THistoryStore: the numbered history pages of one friend,
// <history folder>/<friend>/<friend><n>.hvk, n from 0 and contiguous (the
// page count is the first number without a file), and what the history
// viewer does with them: delete, export, back up and import.
//
// Every operation is guarded: a failed file operation returns false or a
// smaller count and leaves the other pages as they were; nothing throws.
// The friend's name becomes a folder and file names, so only an account
// number names pages: for any other name there are no pages, and nothing is
// written, created or removed.
// Main thread only (the pages of one friend have one writer).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::contacts {

// The history folder of a user folder: <user folder>/history.
std::filesystem::path HistoryFolder(const std::filesystem::path& user_folder);

struct ImportOutcome {
  int imported = 0;                             // pages added, in the order given
  std::vector<std::filesystem::path> refused;  // not this account's history files
};

class THistoryStore {
 public:
  // account: the own account name as entered at login (its wire text);
  // friend_name: the friend's user name.
  THistoryStore(std::filesystem::path history_folder, std::string account, std::string friend_name);

  const std::string& FriendName() const { return friend_; }
  const std::string& Account() const { return account_; }
  // Both empty when the friend's name is no account number.
  std::filesystem::path FriendFolder() const;
  std::filesystem::path PagePath(int page) const;
  // PageCount: the first page number whose file does not exist.
  int PageCount() const;
  // Size of the page file in bytes; 0 when missing.
  std::uintmax_t PageSize(int page) const;

  // The page's rich text; nullopt when missing or another account's page.
  std::optional<std::string> Read(int page) const;
  bool Write(int page, const std::string& body) const;

  // Deletes the page; every later page k becomes k - 1 (a move is skipped
  // when k - 1 exists). False when the page could not be deleted.
  bool DeletePage(int page) const;
  // Deletes every page; true when none is left.
  bool DeleteAll() const;

  // Every page's file with every byte inverted (header included), written
  // into `folder` as <friend><k><extension>. Returns the files written.
  int ExportAll(const std::filesystem::path& folder, const std::string& extension) const;
  // Copies the page file unchanged to `target`, never over an existing file.
  bool BackupPage(int page, const std::filesystem::path& target) const;
  // Copies every page file unchanged into `folder` under its own name, never
  // over an existing file. Returns the pages copied.
  int BackupAll(const std::filesystem::path& folder) const;
  // Each own history file becomes the next page, unchanged; others are
  // refused.
  ImportOutcome Import(const std::vector<std::filesystem::path>& files) const;

 private:
  std::filesystem::path folder_;
  std::string account_;
  std::string friend_;
};

}  // namespace corvane::contacts
