#include "platform/gbk_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

namespace corvane::platform {

namespace {

// glibc follows GB18030-2022 for the two-byte codes it moved from private-use to
// standard characters, but left the eighteen private-use code points that lost
// those codes without any code at all. The 2022 edition gives them the four-byte
// codes the standard characters used to have; glibc rejects those bytes, so the
// pairs below are unambiguous and every Unicode text except six private-use code
// points survives the round trip (E816, E817, E818, E831, E83B, E855: their
// four-byte codes already decode to CJK extension B characters).
struct PrivateUseCode {
  char32_t code_point;
  std::array<char, 4> bytes;
};
constexpr std::array<PrivateUseCode, 18> kPrivateUseCodes{{
    {0xE78D, {'\x84', '\x31', '\x82', '\x36'}}, {0xE78E, {'\x84', '\x31', '\x82', '\x38'}},
    {0xE78F, {'\x84', '\x31', '\x82', '\x37'}}, {0xE790, {'\x84', '\x31', '\x82', '\x39'}},
    {0xE791, {'\x84', '\x31', '\x83', '\x30'}}, {0xE792, {'\x84', '\x31', '\x83', '\x31'}},
    {0xE793, {'\x84', '\x31', '\x83', '\x32'}}, {0xE794, {'\x84', '\x31', '\x83', '\x33'}},
    {0xE795, {'\x84', '\x31', '\x83', '\x34'}}, {0xE796, {'\x84', '\x31', '\x83', '\x35'}},
    {0xE81E, {'\x82', '\x35', '\x90', '\x37'}}, {0xE826, {'\x82', '\x35', '\x90', '\x38'}},
    {0xE82B, {'\x82', '\x35', '\x90', '\x39'}}, {0xE82C, {'\x82', '\x35', '\x91', '\x30'}},
    {0xE832, {'\x82', '\x35', '\x91', '\x31'}}, {0xE843, {'\x82', '\x35', '\x91', '\x32'}},
    {0xE854, {'\x82', '\x35', '\x91', '\x33'}}, {0xE864, {'\x82', '\x35', '\x91', '\x34'}},
}};

// Windows' GBK (code page 936) writes the euro sign as the single byte 0x80,
// which GB18030 left unassigned; read it as the euro sign like web browsers do.
constexpr unsigned char kCp936Euro = 0x80;
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";

// Offset of the first byte that does not start well-formed UTF-8, npos if none.
std::size_t FirstInvalidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

char32_t DecodeUtf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Only used for the private-use code points above, all three bytes long.
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// iconv descriptors are not shareable between threads, and opening one costs far
// more than a short conversion, so each thread keeps its own pair.
class Converters {
 public:
  Converters()
      : to_gbk_(iconv_open("GB18030", "UTF-8")), to_utf8_(iconv_open("UTF-8", "GB18030")) {}
  ~Converters() {
    if (to_gbk_ != kNone) iconv_close(to_gbk_);
    if (to_utf8_ != kNone) iconv_close(to_utf8_);
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  iconv_t ToGbk() const { return Checked(to_gbk_); }
  iconv_t ToUtf8() const { return Checked(to_utf8_); }

  static Converters& ForThisThread() {
    thread_local Converters converters;
    return converters;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  static iconv_t Checked(iconv_t cd) {
    if (cd == kNone) throw CodecError("GB18030 conversion is not available (iconv_open failed)");
    return cd;
  }
  iconv_t to_gbk_;
  iconv_t to_utf8_;
};

// Result of converting as much of `in` as iconv accepts.
struct Partial {
  std::size_t consumed = 0;  // bytes of `in` converted
  int error = 0;             // 0 when all of `in` was converted, else EILSEQ or EINVAL
};

// Appends the conversion of `in` to `out`, stopping at the first sequence iconv
// rejects. The descriptor is reset first so no state leaks between calls.
Partial Convert(iconv_t cd, std::string_view in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in_ptr = const_cast<char*>(in.data());  // iconv's signature; input is never written
  std::size_t in_left = in.size();
  Partial result;
  while (in_left > 0) {
    const std::size_t start = out.size();
    const std::size_t room = in_left * 2 + 16;  // worst growth either way is 2x
    out.resize(start + room);
    char* out_ptr = out.data() + start;
    std::size_t out_left = room;
    const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.resize(start + (room - out_left));
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      result.error = errno;
      break;
    }
  }
  result.consumed = in.size() - in_left;
  return result;
}

const PrivateUseCode* FindCodePoint(char32_t c) {
  for (const PrivateUseCode& entry : kPrivateUseCodes) {
    if (entry.code_point == c) return &entry;
  }
  return nullptr;
}

const PrivateUseCode* FindBytes(std::string_view bytes) {
  if (bytes.size() < 4) return nullptr;
  for (const PrivateUseCode& entry : kPrivateUseCodes) {
    if (bytes.substr(0, 4) == std::string_view(entry.bytes.data(), 4)) return &entry;
  }
  return nullptr;
}

std::string OffsetMessage(const char* what, std::size_t offset) {
  return std::string(what) + " at byte offset " + std::to_string(offset);
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (left < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (const std::size_t bad = FirstInvalidUtf8(utf8); bad != std::string_view::npos) {
    throw CodecError(OffsetMessage("invalid UTF-8", bad));
  }
  const iconv_t cd = Converters::ForThisThread().ToGbk();
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Partial part = Convert(cd, utf8.substr(pos), out);
    pos += part.consumed;
    if (part.error == 0) break;
    // The input is well-formed, so iconv stopped at a code point it cannot map.
    const std::size_t length = Utf8SequenceLength(utf8, pos);
    const PrivateUseCode* entry =
        length == 0 ? nullptr : FindCodePoint(DecodeUtf8(utf8.substr(pos, length)));
    if (entry == nullptr) {
      throw CodecError(OffsetMessage("character without a GB18030 code", pos));
    }
    out.append(entry->bytes.data(), entry->bytes.size());
    pos += length;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  const iconv_t cd = Converters::ForThisThread().ToUtf8();
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    const Partial part = Convert(cd, gbk.substr(pos), out);
    pos += part.consumed;
    if (part.error == 0) break;
    if (static_cast<unsigned char>(gbk[pos]) == kCp936Euro) {
      out += kEuroUtf8;
      pos += 1;
    } else if (const PrivateUseCode* entry = FindBytes(gbk.substr(pos))) {
      AppendUtf8(out, entry->code_point);
      pos += entry->bytes.size();
    } else if (part.error == EINVAL) {
      throw CodecError(OffsetMessage("incomplete GBK sequence", pos));
    } else {
      throw CodecError(OffsetMessage("invalid GBK sequence", pos));
    }
  }
  return out;
}

std::optional<std::string> TryUtf8ToGbk(std::string_view utf8) {
  try {
    return Utf8ToGbk(utf8);
  } catch (const CodecError&) {
    return std::nullopt;
  }
}

std::optional<std::string> TryGbkToUtf8(std::string_view gbk) {
  try {
    return GbkToUtf8(gbk);
  } catch (const CodecError&) {
    return std::nullopt;
  }
}

bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

}  // namespace corvane::platform
