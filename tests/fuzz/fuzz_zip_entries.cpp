// Archives made by anyone: unpacking any bytes must neither crash nor throw,
// and whatever the entries say, nothing may appear beside the target folder
// and no link may appear inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "updater/folder_zip.h"

namespace {
namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

// One private folder per fuzzing process, removed at exit: it holds the
// archive and the target folder, and nothing else may ever appear in it.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = (base / "fuzz-zip-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const fs::path archive = scratch.folder() / "input.zip";
  const fs::path target = scratch.folder() / "target";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  corvane::updater::UnzipToFolder(target, archive);
  for (const auto& entry : fs::directory_iterator(scratch.folder()))
    Check(entry.path() == archive || entry.path() == target);
  std::error_code ec;
  if (fs::exists(target, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(target)) Check(!entry.is_symlink());
  }
  fs::remove_all(target, ec);
  return 0;
}
