#pragma once
// The one place where text crosses between memory (UTF-8) and the wire and file
// formats (GBK, written as its superset GB18030 so every Unicode text survives).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::platform {

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 -> GB18030 bytes. Throws CodecError naming the byte offset of invalid UTF-8
// or of one of the six private-use code points without a code (U+E816, E817,
// E818, E831, E83B, E855); every other Unicode text converts and comes back.
std::string Utf8ToGbk(std::string_view utf8);
// GBK/GB18030 bytes -> UTF-8. Throws CodecError naming the offset of an invalid
// sequence. Windows' euro byte 0x80 reads as the euro sign.
std::string GbkToUtf8(std::string_view gbk);

// Non-throwing forms: nullopt on invalid input.
std::optional<std::string> TryUtf8ToGbk(std::string_view utf8);
std::optional<std::string> TryGbkToUtf8(std::string_view gbk);

// Length of the well-formed UTF-8 sequence starting at text[pos], 0 when the
// bytes there are not one (overlong forms, surrogates and code points above
// U+10FFFF are malformed). pos must be inside text.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace corvane::platform
