// Contact commands of the server (profiles, friend list, search, add, delete,
// answers) on any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({3, 5, 6, 7, 8, 9, 10}, data, size);
  return 0;
}
