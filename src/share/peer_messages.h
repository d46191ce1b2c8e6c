#pragma once
// The messages two peers exchange about one file: the dialog records 36 (file
// information request), 37 (file information), 28 (block request) and 35
// (release), and the raw block datagram that carries one 1024-byte block.
// Also the pacing arithmetic both sides share: the interval a holder asks for
// and the batch a downloader sends per interval.
//
// Parsing reads hostile input: any length may lie, any field may be missing or
// hold text where a number belongs. It never reads outside the input, and a
// message that cannot be read is reported as such, never half-filled.
//
// FileIDs and holder paths are UTF-8 here and GBK on the wire, like every text
// a record carries: a peer that speaks the wire matches them byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::share {

inline constexpr std::int32_t kCodeGetBlocks = 28;    // TRANS_GetBlocks
inline constexpr std::int32_t kCodeRelease = 35;      // TRANS_Release
inline constexpr std::int32_t kCodeGetFileInfo = 36;  // TRANS_GetFileInfo
inline constexpr std::int32_t kCodeFileInfo = 37;     // TRANS_FileInfo

inline constexpr std::int32_t kTagAccount = 51;
inline constexpr std::int32_t kTagKind = 79;
inline constexpr std::int32_t kTagBlocks = 141;
inline constexpr std::int32_t kTagFileId = 142;
inline constexpr std::int32_t kTagFileInfo = 167;
inline constexpr std::int32_t kTagPacing = 191;
inline constexpr std::int32_t kTagHolderPath = 192;

inline constexpr char kBlockDatagramKind = '1';
inline constexpr const char* kAnswerMaxSend = "MaxSend";
inline constexpr const char* kAnswerFileNoExists = "FileNoExists";
// Pacing a block datagram states when its field 191 is missing or not a number.
inline constexpr int kDefaultBlockPacingMs = 125;
// Most block numbers one request is served for: the largest batch a
// downloader ever asks (500 blocks at an interval of 1 ms).
inline constexpr std::size_t kMaxBlocksPerRequest = 500;

// One of the four dialog messages, read. Numbers that are missing or not
// numbers read 0; the block list keeps only the items that are numbers.
struct PeerMessage {
  std::int32_t code = 0;
  std::string file_id;                // 142
  std::int64_t account = 0;           // 51, the sender's own number
  bool has_holder_path = false;       // 192 present (36, 28)
  std::string holder_path;            // 192
  std::vector<std::uint64_t> blocks;  // 141 (28), at most kMaxBlocksPerRequest
  std::string info;                   // 167 (37)
  std::string kind;                   // 79 (35): "0" release, "1" refusal
};

std::string BuildGetFileInfo(std::string_view file_id, std::int64_t own_account,
                             std::string_view holder_path);
std::string BuildFileInfo(std::string_view file_id, std::int64_t own_account,
                          std::string_view info);
std::string BuildGetBlocks(std::string_view file_id, const std::vector<std::uint64_t>& blocks,
                           std::int64_t own_account, std::string_view holder_path);
// refusal false: "0", the downloader lets the holder go; true: "1", the holder
// cannot serve and the downloader should drop it.
std::string BuildRelease(std::string_view file_id, std::int64_t own_account, bool refusal);

// The record read as one of the four codes; nullopt for any other code or a
// record shorter than its code.
std::optional<PeerMessage> ParsePeerMessage(std::string_view record);

// "3,x,5" reads 3 and 5: items that are not plain decimal numbers are skipped.
// Reading stops after `limit` numbers.
std::vector<std::uint64_t> ParseBlockList(std::string_view list,
                                          std::size_t limit = kMaxBlocksPerRequest);
std::string JoinBlockList(const std::vector<std::uint64_t>& blocks);

// A block datagram as read; `data` points into the datagram it was read from.
struct BlockDatagram {
  std::string file_id;
  std::uint64_t block = 0;
  std::int64_t account = 0;
  int pacing_ms = kDefaultBlockPacingMs;
  std::string_view data;
};

// "1", a 4-byte little-endian header length, the header (fields 142, 141, 51,
// 191), then the block's bytes.
std::string BuildBlockDatagram(std::string_view file_id, std::uint64_t block,
                               std::int64_t own_account, int pacing_ms, std::string_view data);
// nullopt when the first byte is not "1", the header length runs past the end
// or is negative, or the header holds no FileID.
std::optional<BlockDatagram> ParseBlockDatagram(std::string_view datagram);
// The reading would point into a string about to be freed.
std::optional<BlockDatagram> ParseBlockDatagram(std::string&& datagram) = delete;

// round(1000 / B x 10 x U), halves to even: the interval in milliseconds a
// holder serving `uploads` files (taken as 1 when below 1) at `bandwidth_kbps`
// kilobytes per second (40 when below 1) asks its downloaders to keep.
int HolderPacingMs(int bandwidth_kbps, int uploads);
// The interval a downloader keeps with a source: its pacing clamped to at most
// 40 ms on the same local network, else to at least 35 ms, and never below 1.
int SourceIntervalMs(int pacing_ms, bool same_lan);
// Blocks asked per interval: max(10, round(500 / interval)), halves to even.
int BatchSize(int interval_ms);

}  // namespace corvane::share
