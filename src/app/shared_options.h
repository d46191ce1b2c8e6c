#pragma once
// "CorvaneOption.ini" in the machine-wide folder: small values several parts of
// the program share (machine number, last address-translation type, last user,
// date of the last full share-list submission). Each call reads or writes the
// file at once; failures are swallowed.

#include <filesystem>
#include <random>
#include <string>

namespace corvane::app {

class TSharedOptions {
 public:
  explicit TSharedOptions(std::filesystem::path machine_folder);

  // The random machine number 0..999998, created and saved on first use.
  int MachineId() const;
  // Last detected address-translation type, -1 when absent; a stored 2 reads as 3.
  int NatType() const;
  void SetNatType(int type) const;
  std::string LastUserId() const;
  void SetLastUserId(const std::string& account) const;
  std::string LastShareSubmitDay() const;  // "" when never submitted
  void SetLastShareSubmitDay(const std::string& day) const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::app
