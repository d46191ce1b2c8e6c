// Peer dialog records (codes 36, 37, 28, 35) from anyone on the network: any
// bytes must read without crashing, a block list never exceeds what one
// request is served for, and what was read must read the same once rebuilt.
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
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  const auto message = ParsePeerMessage(record);
  if (!message) return 0;
  Check(message->blocks.size() <= kMaxBlocksPerRequest);
  Check(message->has_holder_path || message->holder_path.empty());

  std::string rebuilt;
  switch (message->code) {
    case kCodeGetFileInfo:
      rebuilt = BuildGetFileInfo(message->file_id, message->account, message->holder_path);
      break;
    case kCodeFileInfo:
      rebuilt = BuildFileInfo(message->file_id, message->account, message->info);
      break;
    case kCodeGetBlocks:
      rebuilt = BuildGetBlocks(message->file_id, message->blocks, message->account, message->holder_path);
      break;
    case kCodeRelease:
      if (message->kind != "0" && message->kind != "1") return 0;
      rebuilt = BuildRelease(message->file_id, message->account, message->kind == "1");
      break;
    default:
      Check(false);
  }
  const auto again = ParsePeerMessage(rebuilt);
  Check(again.has_value());
  Check(again->code == message->code && again->file_id == message->file_id &&
        again->account == message->account);
  // Only requests carry a holder-side path.
  if (message->code == kCodeGetFileInfo || message->code == kCodeGetBlocks)
    Check(again->holder_path == message->holder_path);
  if (message->code == kCodeGetBlocks) Check(again->blocks == message->blocks);
  if (message->code == kCodeFileInfo) Check(again->info == message->info);
  if (message->code == kCodeRelease) Check(again->kind == message->kind);
  return 0;
}
