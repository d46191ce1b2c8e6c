// Block datagrams from anyone on the network: any bytes must read without
// crashing, the block's bytes must lie inside the datagram, and what was read
// must read the same once rebuilt.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "share/peer_messages.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::share;
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  const auto block = ParseBlockDatagram(datagram);
  if (!block) return 0;
  Check(!block->file_id.empty());
  Check(block->data.data() >= datagram.data() &&
        block->data.data() + block->data.size() == datagram.data() + datagram.size());

  const std::string rebuilt =
      BuildBlockDatagram(block->file_id, block->block, block->account, block->pacing_ms, block->data);
  const auto again = ParseBlockDatagram(rebuilt);
  Check(again.has_value());
  Check(again->file_id == block->file_id && again->block == block->block && again->account == block->account &&
        again->pacing_ms == block->pacing_ms && again->data == block->data);
  return 0;
}
