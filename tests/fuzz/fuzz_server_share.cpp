// The server's file service (announce, withdraw, checksum, searches) and
// finished downloads on any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({12, 17}, data, size);
  return 0;
}
