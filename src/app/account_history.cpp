/*
 * Reads the history file as lines and rewrites the whole file with the promoted account moved to
 * the top.
 */
#include "app/account_history.h"

#include <algorithm>
#include <fstream>

#include "platform/atomic_file.h"

namespace corvane::app {
namespace fs = std::filesystem;

TAccountHistory::TAccountHistory(fs::path machine_folder)
    : path_(std::move(machine_folder) / "CorvaneUser.his") {}

std::vector<std::string> TAccountHistory::Load() const {
  std::vector<std::string> accounts;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) {
    // Strips a carriage return so files with CRLF line ends give the same names.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) accounts.push_back(line);
  }
  return accounts;
}

bool TAccountHistory::Promote(const std::string& account) const {
  std::vector<std::string> accounts = Load();
  // Removing every copy first keeps each account once: promoting "a" in [b, a, c] gives [a, b, c].
  accounts.erase(std::remove(accounts.begin(), accounts.end(), account), accounts.end());
  accounts.insert(accounts.begin(), account);
  std::string text;
  for (const std::string& a : accounts) text += a + '\n';
  return platform::WriteFileAtomically(path_, text, platform::FileAccess::kShared);
}

}  // namespace corvane::app
