// Presence commands of the server (status, heartbeat, keep-alive, NAT
// re-detection) on any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({2, 11, 15, 41}, data, size);
  return 0;
}
