// Downhis.ini as a crash or a hand left it: any bytes must parse without
// crashing or throwing, every entry read must be whole (one flag per block of
// its size, below Count), and what was read must read the same after saving
// and parsing again.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "share/down_list_file.h"
#include "share/file_id.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// One private folder per fuzzing process, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-down-list-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path Saved() const { return folder_ / "Downhis.ini"; }

 private:
  std::filesystem::path folder_;
};

bool Same(const corvane::share::DownListEntry& a, const corvane::share::DownListEntry& b) {
  return a.index == b.index && a.file_id == b.file_id && a.file_dir == b.file_dir && a.send_dir == b.send_dir &&
         a.last_user_name == b.last_user_name && a.received_bytes == b.received_bytes &&
         a.file_size == b.file_size && a.file_sum_id == b.file_sum_id && a.received == b.received &&
         a.pcid == b.pcid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::share;
  static const Scratch scratch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = ParseDownList(text);
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DownListEntry& entry = entries[i];
    Check(i == 0 || entries[i - 1].index < entry.index);
    Check(!entry.file_dir.empty() && entry.file_size > 0);
    Check(entry.received.size() == BlockCount(static_cast<std::uint64_t>(entry.file_size)));
    Check(entry.received_bytes >= 0 && entry.received_bytes <= entry.file_size);
    count = entry.index + 1;
  }

  // A carriage return before a line break is taken as part of the line break,
  // so text holding one need not read back the same.
  if (text.find('\r') != std::string_view::npos || entries.empty()) return 0;
  Check(SaveDownList(scratch.Saved(), count, entries));
  std::ifstream in(scratch.Saved(), std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto again = ParseDownList(saved);
  Check(again.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) Check(Same(again[i], entries[i]));
  return 0;
}
