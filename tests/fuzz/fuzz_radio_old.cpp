// World station lists from the community site: any deciphered text must
// parse without crashing, place every record in the tree, and what the tree
// holds must write out and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/radio_old_file.h"
#include "media/radio_tree.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::size_t CountWorld(const corvane::media::RadioNode& node) {
  std::size_t count = 0;
  for (const auto& child : node.children) count += 1 + CountWorld(*child);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::media;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<RadioOldRecord> records = ParseRadioOld(text);
  Check(records.size() <= kMaxRadioOldRecords);
  const std::vector<RadioOldRecord> again = ParseRadioOld(FormatRadioOld(records));
  Check(again.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    Check(again[i].folder == records[i].folder);
    Check(again[i].level == records[i].level);
  }
  RadioTree tree;
  tree.SetWorld(records);
  Check(CountWorld(*tree.Find(RadioRole::kWorld)) == records.size());
  return 0;
}
