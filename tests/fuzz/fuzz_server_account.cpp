// Account commands of the server (login, registration, verification code,
// recovery, domains) on any fields from any sender.
#include "server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::ServerHarness::Get().Run({1, 4, 21, 27, 34}, data, size);
  return 0;
}
