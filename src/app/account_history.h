#pragma once
// "CorvaneUser.his" in the machine-wide folder: the accounts that logged in on
// this machine, one a line, most recent first.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::app {

class TAccountHistory {
 public:
  explicit TAccountHistory(std::filesystem::path machine_folder);

  // Empty when the file is missing or unreadable; blank lines are skipped.
  std::vector<std::string> Load() const;
  // Moves (or inserts) the account to the top and saves; false when saving failed.
  bool Promote(const std::string& account) const;

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::app
