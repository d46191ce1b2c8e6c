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

// UTF-8 -> GB18030 bytes. Throws CodecError naming the byte offset of invalid UTF-8.
std::string Utf8ToGbk(std::string_view utf8);
// GBK/GB18030 bytes -> UTF-8. Throws CodecError naming the offset of an invalid sequence.
std::string GbkToUtf8(std::string_view gbk);

// Non-throwing forms: nullopt on invalid input.
std::optional<std::string> TryUtf8ToGbk(std::string_view utf8);
std::optional<std::string> TryGbkToUtf8(std::string_view gbk);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace corvane::platform
