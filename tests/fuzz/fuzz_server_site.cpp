// The server's uploads for the community site (music menus, cover songs) on
// any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({42, 47}, data, size);
  return 0;
}
