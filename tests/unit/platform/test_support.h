#pragma once
// Environment overrides and file modes for the platform tests (temporary
// folders and whole-file reads come from support_temp_dir.h).

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform::test {

// Sets (or with nullopt unsets) an environment variable for the scope and
// restores the earlier state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Permission bits of a file, 0 when it cannot be examined.
unsigned ModeOf(const std::filesystem::path& path);

}  // namespace corvane::platform::test
