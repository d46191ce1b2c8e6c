// Relay and connect requests of the server on any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({20, 18}, data, size);
  return 0;
}
