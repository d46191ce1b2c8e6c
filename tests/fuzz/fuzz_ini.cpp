// INI files written by anyone: loading any bytes must neither crash nor throw,
// every listed section and key must be readable, and what was read must read the
// same after saving and loading again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

// Stands for "no value"; a file holding exactly this text is merely not copied.
constexpr std::string_view kAbsent = "\x01" "absent";

void Check(bool condition) {
  if (!condition) std::abort();
}

// One private folder per fuzzing process, removed at exit.
class Scratch {
 public:
  Scratch() {
    // Memory-backed when possible: every save flushes to disk, which would
    // otherwise dominate each run.
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-ini-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path Input() const { return folder_ / "input.ini"; }
  std::filesystem::path Saved() const { return folder_ / "saved.ini"; }

 private:
  std::filesystem::path folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using corvane::platform::IniFile;
  static const Scratch scratch;
  {
    std::ofstream out(scratch.Input(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  const IniFile ini(scratch.Input());
  std::filesystem::remove(scratch.Saved());  // each run starts its copy empty
  IniFile copy(scratch.Saved());
  for (const std::string& section : ini.Sections()) {
    Check(ini.HasSection(section));
    for (const std::string& key : ini.Keys(section)) {
      Check(ini.HasKey(section, key));
      const std::string value = ini.ReadString(section, key, kAbsent);
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
      if (value != kAbsent) copy.WriteString(section, key, value);
    }
  }

  // Whatever the copy accepted reads back the same from disk.
  if (!copy.Save()) return 0;
  const IniFile reloaded(scratch.Saved());
  for (const std::string& section : copy.Sections()) {
    for (const std::string& key : copy.Keys(section)) {
      Check(reloaded.ReadString(section, key, kAbsent) == copy.ReadString(section, key));
    }
  }
  return 0;
}
