/*
 * Keeps the shared machine-wide values in one ini file. Every getter and setter opens a fresh
 * IniFile on path_, so nothing is cached between calls, and each setter saves before it returns.
 */
#include "app/shared_options.h"

#include "platform/ini_file.h"

namespace corvane::app {
using platform::IniFile;

TSharedOptions::TSharedOptions(std::filesystem::path machine_folder)
    : path_(std::move(machine_folder) / "CorvaneOption.ini") {}

int TSharedOptions::MachineId() const {
  IniFile ini(path_);
  const auto stored = ini.ReadInteger("PCID", "ID", -1);
  // A missing or out-of-range value, the -1 default included, falls through to a new random
  // number, which is saved so that later calls return it.
  if (stored >= 0 && stored <= 999998) return static_cast<int>(stored);
  std::random_device seed;
  const int id = std::uniform_int_distribution<int>(0, 999998)(seed);
  ini.WriteInteger("PCID", "ID", id);
  ini.Save();
  return id;
}

int TSharedOptions::NatType() const {
  const auto type = IniFile(path_).ReadInteger("NATType3", "Type", -1);
  // Type 2 is no longer told apart from type 3 by the detection.
  return type == 2 ? 3 : static_cast<int>(type);
}

void TSharedOptions::SetNatType(int type) const {
  IniFile ini(path_);
  // Uses the same 2-to-3 mapping as NatType, so a value written here reads back unchanged.
  ini.WriteInteger("NATType3", "Type", type == 2 ? 3 : type);
  ini.Save();
}

std::string TSharedOptions::LastUserId() const { return IniFile(path_).ReadString("LastUserID", "UserID"); }

void TSharedOptions::SetLastUserId(const std::string& account) const {
  IniFile ini(path_);
  ini.WriteString("LastUserID", "UserID", account);
  ini.Save();
}

std::string TSharedOptions::LastShareSubmitDay() const { return IniFile(path_).ReadString("LastDay", "Day"); }

void TSharedOptions::SetLastShareSubmitDay(const std::string& day) const {
  IniFile ini(path_);
  ini.WriteString("LastDay", "Day", day);
  ini.Save();
}

}  // namespace corvane::app
