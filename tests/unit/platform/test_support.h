#pragma once
// Temporary folders and environment overrides for the platform tests.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

// Whole contents of a file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Replaces a file's contents with `bytes`.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Permission bits of a file.
unsigned ModeOf(const std::filesystem::path& path);

}  // namespace corvane::platform::test
