#pragma once
// Program-wide values kept where another desktop keeps them in its registry: one
// INI file, "registry.ini" in the machine-wide folder. A registry key path
// ("SOFTWARE\\Corvane") is a section, its values are the section's entries; key
// paths and value names compare without regard to ASCII case.
//
// Every write is saved at once. Several processes may share the file: a write
// rereads it under a lock file beside it, so no process undoes another's change.
// Failures are swallowed: reads give the fallback, writes give false. Safe to use
// from several threads.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane::platform {

class SettingsStore {
 public:
  // The store in MachineFolder(), looked up once here.
  SettingsStore();
  explicit SettingsStore(std::filesystem::path file);

  const std::filesystem::path& File() const { return file_; }

  std::string ReadString(std::string_view key, std::string_view name,
                         std::string_view fallback = {}) const;
  std::int64_t ReadInteger(std::string_view key, std::string_view name, std::int64_t fallback) const;
  bool WriteString(std::string_view key, std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view key, std::string_view name, std::int64_t value);
  // True when the value is gone afterwards (also when it never existed).
  bool DeleteValue(std::string_view key, std::string_view name);
  bool KeyExists(std::string_view key) const;
  bool ValueExists(std::string_view key, std::string_view name) const;

 private:
  std::filesystem::path file_;
  std::mutex write_mutex_;  // serialises this process's read-modify-write cycles
};

}  // namespace corvane::platform
