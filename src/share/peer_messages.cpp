/*
 * Builds the four dialog records with net::RecordBuilder and reads them back field by field. The
 * raw block datagram is framed and parsed by hand from 4-byte length and tag words. FileIDs and
 * holder paths pass through ToWireText going out and FromWireText coming in. Block lists travel as
 * comma-joined decimal text, which ParseBlockList reads with a cap. The pacing helpers at the end
 * use integer arithmetic with a single half-to-even rounding, so holder and downloader arrive at
 * the same numbers.
 */
#include "share/peer_messages.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::share {
namespace {

using net::BytesToInt4;
using net::IntToBytes4;

// Size of every code, length and tag word in records and datagrams.
constexpr std::size_t kWord = 4;

// Plain decimal digits only ("+1", "-1", " 1" and "" are not block numbers).
bool ParseUnsigned(std::string_view text, std::uint64_t& value) {
  // The digit check rejects empty text, signs and spaces up front; from_chars can then still fail
  // on overflow, as with "18446744073709551616".
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Halves to even: numerator / denominator for a positive denominator.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
  // Example: 25/10 gives quotient 2 and twice_rest 10, equal to the denominator with an even
  // quotient, so 2; 35/10 gives 3, odd, so 4; 10000/80 is exactly 125.
  const std::int64_t quotient = numerator / denominator;
  const std::int64_t twice_rest = 2 * (numerator % denominator);
  if (twice_rest > denominator || (twice_rest == denominator && quotient % 2 != 0))
    return quotient + 1;
  return quotient;
}

int ClampToInt(std::int64_t value) {
  // Saturates instead of wrapping, so a 64-bit result beyond the int range reads as INT_MAX or
  // INT_MIN.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

void AppendField(std::string& out, std::int32_t tag, std::string_view value) {
  // The length word counts the tag word and the value but not itself: a value "12" is written with
  // length 6.
  out += IntToBytes4(static_cast<std::int32_t>(kWord + value.size()));
  out += IntToBytes4(tag);
  out += value;
}

}  // namespace

std::string BuildGetFileInfo(std::string_view file_id, std::int64_t own_account,
                             std::string_view holder_path) {
  net::RecordBuilder record(kCodeGetFileInfo);
  record.Add(kTagFileId, net::ToWireText(file_id)).AddNumber(kTagAccount, own_account);
  // An empty holder path is left out entirely, so the parser reports has_holder_path false for it.
  if (!holder_path.empty()) record.Add(kTagHolderPath, net::ToWireText(holder_path));
  return record.Take();
}

std::string BuildFileInfo(std::string_view file_id, std::int64_t own_account,
                          std::string_view info) {
  net::RecordBuilder record(kCodeFileInfo);
  // The information text is added as given, without wire conversion, and ParsePeerMessage reads it
  // back the same way.
  record.Add(kTagFileId, net::ToWireText(file_id)).AddNumber(kTagAccount, own_account).Add(kTagFileInfo, info);
  return record.Take();
}

std::string BuildGetBlocks(std::string_view file_id, const std::vector<std::uint64_t>& blocks,
                           std::int64_t own_account, std::string_view holder_path) {
  net::RecordBuilder record(kCodeGetBlocks);
  record.Add(kTagFileId, net::ToWireText(file_id))
      .Add(kTagBlocks, JoinBlockList(blocks))
      .AddNumber(kTagAccount, own_account);
  if (!holder_path.empty()) record.Add(kTagHolderPath, net::ToWireText(holder_path));
  return record.Take();
}

std::string BuildRelease(std::string_view file_id, std::int64_t own_account, bool refusal) {
  net::RecordBuilder record(kCodeRelease);
  record.Add(kTagFileId, net::ToWireText(file_id))
      .AddNumber(kTagAccount, own_account)
      .Add(kTagKind, refusal ? "1" : "0");
  return record.Take();
}

std::optional<PeerMessage> ParsePeerMessage(std::string_view record) {
  // Fewer than 4 bytes cannot even hold the code word.
  if (record.size() < kWord) return std::nullopt;
  PeerMessage message;
  message.code = BytesToInt4(record);
  // Any other code is refused before its fields are read.
  if (message.code != kCodeGetBlocks && message.code != kCodeRelease &&
      message.code != kCodeGetFileInfo && message.code != kCodeFileInfo)
    return std::nullopt;
  net::FieldList fields;
  net::SplitFields(record.substr(kWord), fields);
  message.file_id = net::FromWireText(net::FindFieldText(fields, kTagFileId));
  message.account = net::FindFieldInt(fields, kTagAccount);
  // FindField reports presence on its own, so a 192 field that is present but empty still sets
  // has_holder_path; the wire conversion runs only when it is present.
  message.has_holder_path = net::FindField(fields, kTagHolderPath, message.holder_path);
  if (message.has_holder_path) message.holder_path = net::FromWireText(message.holder_path);
  // Only code 28 fills blocks; for the other codes the list stays empty.
  if (message.code == kCodeGetBlocks)
    message.blocks = ParseBlockList(net::FindFieldText(fields, kTagBlocks));
  // Information and kind are read for every code, whether or not that code carries them.
  message.info = net::FindFieldText(fields, kTagFileInfo);
  message.kind = net::FindFieldText(fields, kTagKind);
  return message;
}

std::vector<std::uint64_t> ParseBlockList(std::string_view list, std::size_t limit) {
  std::vector<std::uint64_t> blocks;
  // The limit counts kept numbers, not items: "3,x,5" yields 3 and 5, and a limit of 0 yields
  // nothing.
  while (!list.empty() && blocks.size() < limit) {
    const std::size_t comma = list.find(',');
    std::uint64_t block = 0;
    if (ParseUnsigned(list.substr(0, comma), block)) blocks.push_back(block);
    // The last item has no comma after it; a trailing comma leaves an empty list, which also ends
    // the loop.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return blocks;
}

std::string JoinBlockList(const std::vector<std::uint64_t>& blocks) {
  std::string text;
  // A size guess only; longer numbers just grow the string.
  text.reserve(blocks.size() * 8);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(blocks[i]);
  }
  return text;
}

std::string BuildBlockDatagram(std::string_view utf8_file_id, std::uint64_t block,
                               std::int64_t own_account, int pacing_ms, std::string_view data) {
  const std::string file_id = net::ToWireText(utf8_file_id);
  const std::string block_text = std::to_string(block);
  const std::string account_text = std::to_string(own_account);
  const std::string pacing_text = std::to_string(pacing_ms);
  // Four fields, each with a length word and a tag word, take 32 bytes plus their values: FileID
  // "ab", block 7, account 12 and pacing 125 give 32 + 2 + 1 + 2 + 3 = 40.
  const std::size_t header =
      4 * 2 * kWord + file_id.size() + block_text.size() + account_text.size() + pacing_text.size();
  std::string out;
  out.reserve(1 + kWord + header + data.size());
  // One kind byte, then the header length word; the block data that follows is not counted in that
  // length.
  out += kBlockDatagramKind;
  out += IntToBytes4(static_cast<std::int32_t>(header));
  AppendField(out, kTagFileId, file_id);
  AppendField(out, kTagBlocks, block_text);
  AppendField(out, kTagAccount, account_text);
  AppendField(out, kTagPacing, pacing_text);
  out += data;
  return out;
}

std::optional<BlockDatagram> ParseBlockDatagram(std::string_view datagram) {
  if (datagram.size() < 1 + kWord || datagram.front() != kBlockDatagramKind) return std::nullopt;
  const std::int32_t header_length = BytesToInt4(datagram.substr(1));
  // The header length is checked against the bytes after the 5-byte prefix, so the header never
  // runs past the end, and the data is whatever remains, possibly empty.
  if (header_length < 0 || static_cast<std::size_t>(header_length) > datagram.size() - 1 - kWord)
    return std::nullopt;
  std::string_view header = datagram.substr(1 + kWord, static_cast<std::size_t>(header_length));

  BlockDatagram result;
  // data views the caller's datagram, which is why the overload taking an rvalue string is
  // deleted.
  result.data = datagram.substr(1 + kWord + static_cast<std::size_t>(header_length));
  bool have_file_id = false, have_block = false, have_account = false, have_pacing = false;
  // Fields in any order; the first of each tag counts. A body length that runs
  // past the header ends the reading.
  while (header.size() >= kWord) {
    const std::int32_t length = BytesToInt4(header);
    header.remove_prefix(kWord);
    // A negative length or one longer than the header left stops the walk; fields already read are
    // kept.
    if (length < 0 || static_cast<std::size_t>(length) > header.size()) break;
    const std::string_view body = header.substr(0, static_cast<std::size_t>(length));
    header.remove_prefix(static_cast<std::size_t>(length));
    // A body too short for a tag is skipped, but the walk goes on with the next field.
    if (body.size() < kWord) continue;
    const std::int32_t tag = BytesToInt4(body);
    const std::string_view value = body.substr(kWord);
    if (tag == kTagFileId && !have_file_id) {
      result.file_id = net::FromWireText(value);
      have_file_id = true;
    } else if (tag == kTagBlocks && !have_block) {
      have_block = true;
      // A block that is not a plain number reads 0 and still counts as the one block field.
      if (!ParseUnsigned(value, result.block)) result.block = 0;
    } else if (tag == kTagAccount && !have_account) {
      have_account = true;
      result.account = net::ParseNumber(value, 0);
    } else if (tag == kTagPacing && !have_pacing) {
      have_pacing = true;
      // The clamp keeps a huge pacing from wrapping when it is narrowed to int.
      result.pacing_ms = ClampToInt(net::ParseNumber(value, kDefaultBlockPacingMs));
    }
  }
  // Without a FileID, or with one that converts to empty text, the datagram is refused whatever
  // else it held.
  if (!have_file_id || result.file_id.empty()) return std::nullopt;
  return result;
}

int HolderPacingMs(int bandwidth_kbps, int uploads) {
  // Example: 80 kB/s with one upload gives 10000 / 80 = 125 ms; a bandwidth of 0 counts as 40,
  // giving 250 ms; 3 uploads at 60 give 500 ms.
  const std::int64_t bandwidth = bandwidth_kbps < 1 ? 40 : bandwidth_kbps;
  const std::int64_t count = uploads < 1 ? 1 : uploads;
  // 1000 / B x 10 x U = 10000 x U / B, kept exact until the one rounding.
  return ClampToInt(RoundHalfEven(10000 * count, bandwidth));
}

int SourceIntervalMs(int pacing_ms, bool same_lan) {
  // Pacing 125 gives 40 on the local network and stays 125 elsewhere; pacing 20 off the local
  // network becomes 35; pacing 0 or below on the local network ends as 1.
  const int interval = same_lan ? std::min(pacing_ms, 40) : std::max(pacing_ms, 35);
  return std::max(interval, 1);
}

int BatchSize(int interval_ms) {
  const std::int64_t interval = std::max(interval_ms, 1);
  // An interval of 40 gives 500 / 40 = 12.5, which rounds to even 12; 125 gives 4, raised to the
  // floor of 10; an interval of 0 or below counts as 1, giving 500.
  return static_cast<int>(std::max<std::int64_t>(10, RoundHalfEven(500, interval)));
}

}  // namespace corvane::share
