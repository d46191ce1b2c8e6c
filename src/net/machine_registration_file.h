#pragma once
// "SysCvInfo001.dll" in the system folder, an INI file despite its name: how
// many personal domains this machine registered (section "0001", key "01",
// decimal hex-ciphered with LoginFileKey()), when the last account was
// registered ("LastRegTime"/"Time", "yyyy-mm-dd hh:nn") and how many accounts
// on which day ("RegCount"/"Time" "yyyy-mm-dd", "RegCount"/"Count").
// A missing or damaged file counts as no registrations. Each call reads or
// writes the file at once; one object is used by one thread at a time.

#include <ctime>
#include <filesystem>
#include <string>

namespace corvane::net {

inline constexpr const char* kMachineRegistrationFile = "SysCvInfo001.dll";
inline constexpr int kMaxDomainsPerMachine = 10;

// What the file says about account registrations.
struct RegistrationHistory {
  bool file_exists = false;
  std::string last_time;  // "yyyy-mm-dd hh:nn", empty when none
  std::string count_day;  // "yyyy-mm-dd", empty when none
  int count = 0;          // accounts registered on count_day
};

// "yyyy-mm-dd hh:nn" and "yyyy-mm-dd" of a local time.
std::string MinuteText(const std::tm& local);
std::string DayText(const std::tm& local);

class TMachineRegistrationFile {
 public:
  explicit TMachineRegistrationFile(const std::filesystem::path& system_folder);

  const std::filesystem::path& Path() const { return path_; }

  int DomainCount() const;  // 0 when absent or not readable
  bool CanRegisterDomain() const { return DomainCount() < kMaxDomainsPerMachine; }
  bool IncrementDomainCount();

  RegistrationHistory History() const;
  // Records one account registered at `now`: the time, and the day's count
  // (a new day starts at 1).
  bool RecordRegistration(const std::tm& now);

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::net
