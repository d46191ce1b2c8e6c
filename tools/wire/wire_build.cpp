/*
 * Turns the build command's words into a command record. The code and every tag must be 32-bit
 * decimal numbers. Each word is added to a net::RecordBuilder in order, as a raw 4-byte integer,
 * hex-decoded bytes, or UTF-8 text converted to GBK. The first malformed word stops the build,
 * sets error and yields nullopt; otherwise the builder's finished bytes are returned.
 */
#include "wire_build.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "net/command_record.h"
#include "platform/gbk_codec.h"

namespace corvane::wire {
namespace {

constexpr std::string_view kHexPrefix = "@hex:";
constexpr std::string_view kRaw4Marker = ":raw4=";

// Parses through net::ParseNumber with int64's minimum as the failure sentinel, then keeps only
// values in int32 range: "2147483648" is rejected and "-5" is accepted.
std::optional<std::int32_t> Int32(std::string_view text) {
  const std::int64_t sentinel = std::numeric_limits<std::int64_t>::min();
  const std::int64_t value = net::ParseNumber(text, sentinel);
  if (value == sentinel || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Decodes pairs of hex digits of either case into bytes, so "4a" gives 'J'. An odd count or any
// non-hex digit yields nullopt, while no digits at all give an empty value.
std::optional<std::string> Unhex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = nibble(digits[i]);
    const int low = nibble(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace

std::optional<std::string> BuildRecord(std::string_view code,
                                       const std::vector<std::string_view>& words,
                                       std::string& error) {
  const auto code_value = Int32(code);
  if (!code_value) {
    error = "the code \"" + std::string(code) + "\" is not a 32-bit decimal number";
    return std::nullopt;
  }
  net::RecordBuilder record(*code_value);
  for (const std::string_view word : words) {
    const auto fail = [&](const std::string& why) {
      std::string message(1, '"');
      message.append(word).append("\": ").append(why);
      error = std::move(message);
      return std::nullopt;
    };
    // A word is raw4 only when ":raw4=" comes before any other '='. So "5=a:raw4=1" is the text
    // "a:raw4=1" under tag 5.
    if (const std::size_t raw = word.find(kRaw4Marker); raw != std::string_view::npos &&
                                                        raw < word.find('=')) {
      const auto tag = Int32(word.substr(0, raw));
      const auto value = Int32(word.substr(raw + kRaw4Marker.size()));
      if (!tag) return fail("the tag is not a decimal number");
      if (!value) return fail("the raw4 value is not a 32-bit decimal number");
      record.AddRaw4(*tag, *value);
      continue;
    }
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return fail("expected TAG=VALUE");
    const auto tag = Int32(word.substr(0, equals));
    if (!tag) return fail("the tag is not a decimal number");
    const std::string_view value = word.substr(equals + 1);
    // Values without the @hex: prefix are text and are converted from UTF-8 to GBK before being
    // added.
    if (value.substr(0, kHexPrefix.size()) == kHexPrefix) {
      const auto bytes = Unhex(value.substr(kHexPrefix.size()));
      if (!bytes) return fail("the @hex: value is not pairs of hex digits");
      record.Add(*tag, *bytes);
      continue;
    }
    const auto gbk = platform::TryUtf8ToGbk(value);
    if (!gbk) return fail("the value is not valid UTF-8");
    record.Add(*tag, *gbk);
  }
  return record.Take();
}

}  // namespace corvane::wire
