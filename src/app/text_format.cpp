/*
 * Formats sizes, progress, times and remote text by building short strings with snprintf and
 * byte-by-byte loops; nothing is shared between calls.
 */
#include "app/text_format.h"

#include <cinttypes>
#include <cstdio>

#include "platform/gbk_codec.h"

namespace corvane::app {
namespace {

constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = 1024 * kKilo;
constexpr std::int64_t kGiga = 1024 * kMega;

// value / unit with two decimals and the unit letter.
std::string Scaled(std::int64_t value, std::int64_t unit, char letter) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f%c",
                static_cast<double>(value) / static_cast<double>(unit), letter);
  return buffer;
}

// Zero-padded decimal of a non-negative number.
std::string TwoDigits(std::int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02" PRId64, value);
  return buffer;
}

}  // namespace

std::string FormatSize(std::int64_t bytes) {
  // The unit is chosen with <=, so exactly 1024 stays "1024", 1025 becomes "1.00K", and 1048576
  // gives "1024.00K" rather than "1.00M".
  if (bytes <= kKilo) return std::to_string(bytes);
  if (bytes <= kMega) return Scaled(bytes, kKilo, 'K');
  if (bytes <= kGiga) return Scaled(bytes, kMega, 'M');
  return Scaled(bytes, kGiga, 'G');
}

std::string FormatKilobytes(std::int64_t bytes) {
  // Hundredths of a kilobyte, rounded half away from zero.
  const bool negative = bytes < 0;
  const std::int64_t magnitude = negative ? -bytes : bytes;
  // Adding half a kilobyte before dividing rounds the result: 6 bytes gives (600+512)/1024 = 1,
  // shown as 0.01, and 4194304 bytes gives 409600, which is 4096.00.
  const std::int64_t hundredths = (magnitude * 100 + kKilo / 2) / kKilo;
  std::string whole = std::to_string(hundredths / 100);
  // Commas are inserted from the right end leftwards, so the positions still to come do not shift:
  // "1234567" gets one at 4, then one at 1, giving "1,234,567".
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3)
    whole.insert(static_cast<std::size_t>(at), ",");
  std::string text = (negative ? "-" : "") + whole + "." + TwoDigits(hundredths % 100);
  // Pads to ten characters before "KB": "4,096.00" (eight characters) gets two blanks, and longer
  // texts are left as they are.
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  return text + "KB";
}

std::string FormatPercent(std::int64_t total, std::int64_t done) {
  if (total <= 0 || done < 0) return "00.00%";
  if (done == total) return "100.00%";
  // done * 10000 overflows 64 bits for sizes above ~900 TB; widen for the product.
  __extension__ using Wide = __int128;
  // 1 of 3 gives 10000/3 = 3333, printed "33.33". TwoDigits pads only to two digits, so 150%
  // prints "150.00".
  const auto hundredths = static_cast<std::int64_t>(static_cast<Wide>(done) * 10000 / total);
  return TwoDigits(hundredths / 100) + "." + TwoDigits(hundredths % 100) + "%";
}

std::string FormatMinSec(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // 7507 seconds gives 125 minutes and 7 seconds, printed "125:07".
  return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Writes the high nibble, then the low nibble: a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PadLeftZeros(std::string_view text, std::size_t width) {
  std::string padded;
  if (text.size() < width) padded.assign(width - text.size(), '0');
  padded += text;
  return padded;
}

std::string PadRightNbsp(std::string_view text, std::size_t width) {
  std::string padded(text);
  // Counts bytes, not characters, so a multi-byte UTF-8 character uses up several columns of
  // width.
  for (std::size_t length = text.size(); length < width; ++length) padded += "&nbsp;";
  return padded;
}

namespace {

// Length of the well-formed UTF-8 character starting at text[at], or 0; a
// C1 control (U+0080..U+009F, lead byte 0xC2) counts as not printable.
std::size_t PrintableCharLength(std::string_view text, std::size_t at) {
  const std::size_t length = platform::Utf8SequenceLength(text, at);
  if (length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
      static_cast<unsigned char>(text[at + 1]) < 0xA0)
    return 0;
  return length;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
      ++at;
    } else if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
      out += '\\';
      out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
      ++at;
    } else if (const std::size_t length = c >= 0x80 ? PrintableCharLength(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Reached by the other C0 controls, DEL, C1 controls and malformed UTF-8 bytes, each escaped
      // on its own, so ESC (0x1B) prints as the four characters \x1b.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
      ++at;
    }
  }
  return out;
}

}  // namespace corvane::app
