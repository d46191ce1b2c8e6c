/*
 * Encodes and decodes command records. Integers become 4-byte little-endian words, and fields are
 * built as length, tag and value. Received runs are cut back into bodies that the lookup functions
 * search by tag. RecordBuilder appends fields after the code word. SplitFields feeds both the
 * linear FindField lookups and TSocketTransmitParams, which parses a whole record once and keeps a
 * per-tag index. Numbers travel as decimal text and come back through ParseNumber with a fallback.
 */
#include "net/command_record.h"

#include <algorithm>
#include <charconv>

namespace corvane::net {
namespace {

constexpr std::size_t kWordSize = 4;

bool HasTag(std::string_view body, std::int32_t tag) {
  return body.size() >= kWordSize && FieldTag(body) == tag;
}

}  // namespace

// Writes the lowest byte first whatever the host byte order: 144 gives the bytes 90 00 00 00 in
// hex, and -1 gives four 0xFF bytes.
Bytes IntToBytes4(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  Bytes out(kWordSize, '\0');
  for (std::size_t i = 0; i < kWordSize; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

// Reads only the first four bytes, so it can take the leading word of a longer buffer. The
// unsigned char cast stops bytes of 0x80 and above from sign-extending into the higher bits.
std::int32_t BytesToInt4(std::string_view bytes) {
  if (bytes.size() < kWordSize) return 0;
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kWordSize; ++i)
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

Bytes LengthPrefix(std::string_view bytes) {
  Bytes out = IntToBytes4(static_cast<std::int32_t>(bytes.size()));
  out.append(bytes);
  return out;
}

// The length word counts tag plus value. A 3-byte value gives length 7, then the tag word, then
// the 3 bytes: 11 bytes in all.
Bytes MakeField(std::int32_t tag, std::string_view value) {
  Bytes out = IntToBytes4(static_cast<std::int32_t>(kWordSize + value.size()));
  out += IntToBytes4(tag);
  out.append(value);
  return out;
}

// Stores the number as decimal text, so -42 becomes the value "-42"; AddRaw4 stores a binary word
// instead.
Bytes MakeField(std::int32_t tag, std::int64_t number) {
  return MakeField(tag, std::string_view(std::to_string(number)));
}

RecordBuilder& RecordBuilder::Add(std::int32_t tag, std::string_view value) {
  bytes_ += MakeField(tag, value);
  return *this;
}

RecordBuilder& RecordBuilder::AddNumber(std::int32_t tag, std::int64_t number) {
  bytes_ += MakeField(tag, number);
  return *this;
}

// The value is the 4 raw bytes, so the field length is 8. Read it back with BytesToInt4 on
// FieldValue, not with ParseNumber.
RecordBuilder& RecordBuilder::AddRaw4(std::int32_t tag, std::int32_t value) {
  bytes_ += MakeField(tag, std::string_view(IntToBytes4(value)));
  return *this;
}

void SplitFields(std::string_view buffer, FieldList& list, bool keep_empty, int pad_count) {
  // Cleared first, so input with no valid field leaves the list empty rather than holding old
  // bodies.
  list.clear();
  std::string_view rest = buffer;
  while (!rest.empty()) {
    // A trailing run shorter than a length word is dropped, and so is everything after a negative
    // length.
    if (rest.size() < kWordSize) break;
    const std::int32_t length = BytesToInt4(rest);
    if (length < 0) break;
    rest.remove_prefix(kWordSize);
    // A length running past the end yields what is left as a shorter last body.
    const std::size_t take = std::min(static_cast<std::size_t>(length), rest.size());
    // Without keep_empty a zero-length field vanishes, so positions in the list no longer match
    // positions on the wire.
    if (take > 0 || keep_empty) list.emplace_back(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  // Padding only grows the list: pad_count 3 with one parsed body appends two empty strings.
  if (pad_count > 0 && list.size() < static_cast<std::size_t>(pad_count))
    list.resize(static_cast<std::size_t>(pad_count));
}

void SplitValues(std::string_view buffer, FieldList& list, int pad_count) {
  // Positions count, so an empty value keeps its place.
  SplitFields(buffer, list, true, pad_count);
}

std::int32_t FieldTag(std::string_view body) { return BytesToInt4(body); }

std::string_view FieldValue(std::string_view body) {
  return body.size() < kWordSize ? std::string_view() : body.substr(kWordSize);
}

// Searches from the front, so among duplicate tags the first wins; erasing shifts the later bodies
// down by one.
bool FindField(FieldList& list, std::int32_t tag, Bytes& value, bool remove) {
  const auto it = std::find_if(list.begin(), list.end(),
                               [tag](const Bytes& body) { return HasTag(body, tag); });
  if (it == list.end()) return false;
  value = Bytes(FieldValue(*it));
  if (remove) list.erase(it);
  return true;
}

bool FindField(const FieldList& list, std::int32_t tag, Bytes& value) {
  const auto it = std::find_if(list.begin(), list.end(),
                               [tag](const Bytes& body) { return HasTag(body, tag); });
  if (it == list.end()) return false;
  value = Bytes(FieldValue(*it));
  return true;
}

Bytes FindFieldText(const FieldList& list, std::int32_t tag) {
  Bytes value;
  FindField(list, tag, value);
  return value;
}

// Absent, empty and non-numeric values all become 0.
std::int64_t FindFieldInt(const FieldList& list, std::int32_t tag) {
  return ParseNumber(FindFieldText(list, tag), 0);
}

// Splits the whole buffer for a single lookup; to read several tags, split once and use FindField.
bool FindFieldInBuffer(std::string_view fields, std::int32_t tag, Bytes& value) {
  FieldList list;
  SplitFields(fields, list);
  return FindField(list, tag, value);
}

// Compares only the first word, so 144 followed by fields still counts as OK.
bool IsReplyOk(std::string_view reply) {
  return reply.size() >= kWordSize && BytesToInt4(reply) == kReplyOk;
}

std::int64_t ParseNumber(std::string_view text, std::int64_t fallback) {
  // One optional sign, then digits only. from_chars takes a leading '-' but not '+'.
  const bool plus = !text.empty() && text.front() == '+';
  // "+7" loses its plus and parses as 7. "+-7" leaves "-7", whose minus is not stripped again, so
  // the digit check fails and it gives fallback.
  if (plus) text.remove_prefix(1);
  const std::string_view digits =
      (!plus && !text.empty() && text.front() == '-') ? text.substr(1) : text;
  // Rejects empty text, a bare sign and any non-digit before from_chars runs.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fallback;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for 64 bits makes from_chars report result_out_of_range, so overflow also
  // gives fallback.
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

TSocketTransmitParams::TSocketTransmitParams(std::string_view alsh, std::string_view record) {
  Parse(alsh, record);
}

void TSocketTransmitParams::Parse(std::string_view alsh, std::string_view record) {
  alsh_ = Bytes(alsh);
  // A record shorter than 4 bytes keeps what it has as code bytes, and its code reads as 0.
  code_bytes_ = Bytes(record.substr(0, std::min(kWordSize, record.size())));
  code_ = BytesToInt4(code_bytes_);
  SplitFields(record.substr(code_bytes_.size()), fields_);
  // Zero in the index means absent, which is why positions are stored 1-based.
  index_.fill(0);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string_view body = fields_[i];
    if (body.size() < kWordSize) continue;
    const std::int32_t tag = FieldTag(body);
    // A later body overwrites an earlier one, so the index holds the last duplicate. Tags outside
    // 0..249 are reachable only through Fields().
    if (tag >= 0 && tag < kIndexedTags)
      index_[static_cast<std::size_t>(tag)] = static_cast<std::uint32_t>(i + 1);
  }
}

bool TSocketTransmitParams::Has(std::int32_t tag) const {
  return tag >= 0 && tag < kIndexedTags && index_[static_cast<std::size_t>(tag)] != 0;
}

Bytes TSocketTransmitParams::Text(std::int32_t tag) const {
  if (!Has(tag)) return {};
  // Subtracting 1 turns the stored 1-based position back into a vector index.
  return Bytes(FieldValue(fields_[index_[static_cast<std::size_t>(tag)] - 1]));
}

std::int64_t TSocketTransmitParams::Int(std::int32_t tag, std::int64_t fallback) const {
  return ParseNumber(Text(tag), fallback);
}

}  // namespace corvane::net
