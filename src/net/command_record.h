#pragma once
// Command records: a 4-byte little-endian code (command or reply status) followed
// by fields, each a 4-byte length N and N bytes of body = 4-byte tag + value.
// Parsing never fails: malformed input yields fewer fields.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::net {

using Bytes = std::string;            // raw bytes, no terminator, may hold zeros
using FieldList = std::vector<Bytes>; // field bodies (tag + value) in order

inline constexpr std::int32_t kReplyOk = 144;
inline constexpr std::int32_t kReplyFail = 145;
inline constexpr int kIndexedTags = 250;  // tags 0..249 are indexed

Bytes IntToBytes4(std::int32_t value);
// The integer held in the first 4 bytes; 0 when fewer than 4 bytes.
std::int32_t BytesToInt4(std::string_view bytes);
Bytes LengthPrefix(std::string_view bytes);
Bytes MakeField(std::int32_t tag, std::string_view value);
Bytes MakeField(std::int32_t tag, std::int64_t number);  // decimal text

// Builds a record: code, then fields appended with Add.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::int32_t code) : bytes_(IntToBytes4(code)) {}
  RecordBuilder& Add(std::int32_t tag, std::string_view value);
  RecordBuilder& AddNumber(std::int32_t tag, std::int64_t number);
  RecordBuilder& AddRaw4(std::int32_t tag, std::int32_t value);  // raw 4-byte LE value
  const Bytes& View() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

// Cuts a run of fields into bodies. Empty bodies are kept only with keep_empty;
// afterwards the list is padded with empty entries to at least pad_count.
void SplitFields(std::string_view buffer, FieldList& list, bool keep_empty = false,
                 int pad_count = 0);
// Positional sub-record values (length + bytes, no tags), padded to pad_count.
void SplitValues(std::string_view buffer, FieldList& list, int pad_count = 0);

// Tag of a body (0 when the body is shorter than 4 bytes) and its value.
std::int32_t FieldTag(std::string_view body);
std::string_view FieldValue(std::string_view body);

// First body with `tag`: true and its value; with remove the body is erased.
// A body shorter than 4 bytes carries no tag and is never found.
// When absent, false and `value` is left as it was.
bool FindField(FieldList& list, std::int32_t tag, Bytes& value, bool remove = false);
bool FindField(const FieldList& list, std::int32_t tag, Bytes& value);
Bytes FindFieldText(const FieldList& list, std::int32_t tag);
// Decimal value, 0 when absent or not a number.
std::int64_t FindFieldInt(const FieldList& list, std::int32_t tag);
bool FindFieldInBuffer(std::string_view fields, std::int32_t tag, Bytes& value);

// True when the first 4 bytes hold 144; an empty (timed-out) reply is not OK.
bool IsReplyOk(std::string_view reply);

// Decimal text to number with a default for empty or non-numeric text.
std::int64_t ParseNumber(std::string_view text, std::int64_t fallback);

struct TMySocketHandle {
  std::string peer_ip;
  std::uint16_t peer_port = 0;
};

// The indexed view of one received command. The index maps a tag 0..249 to the
// 1-based position of the LAST body with that tag (FindField finds the first).
class TSocketTransmitParams {
 public:
  TSocketTransmitParams() = default;
  TSocketTransmitParams(std::string_view alsh, std::string_view record);
  void Parse(std::string_view alsh, std::string_view record);

  const Bytes& Alsh() const { return alsh_; }
  std::int32_t Code() const { return code_; }
  const Bytes& CodeBytes() const { return code_bytes_; }
  const FieldList& Fields() const { return fields_; }
  bool Has(std::int32_t tag) const;
  Bytes Text(std::int32_t tag) const;
  std::int64_t Int(std::int32_t tag, std::int64_t fallback) const;

  Bytes reply;              // filled by a handler; sent back under the same serial
  bool auto_reply = true;   // false: the handler answers (or not) itself
  TMySocketHandle sender;

 private:
  Bytes alsh_;
  Bytes code_bytes_;
  std::int32_t code_ = 0;
  FieldList fields_;
  // 32-bit: a 1 MB record can hold more than 65535 fields.
  std::array<std::uint32_t, kIndexedTags> index_{};
};

}  // namespace corvane::net
