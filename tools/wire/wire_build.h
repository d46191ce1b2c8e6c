#pragma once
// The build command: a command record from a code and TAG=VALUE words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::wire {

// Words, each one field in order:
//   TAG=TEXT          text (UTF-8 on the command line, GBK on the wire)
//   TAG=@hex:DIGITS   raw bytes
//   TAG:raw4=N        a raw 4-byte little-endian integer
// nullopt and `error` in plain words when the code or a word is malformed.
std::optional<std::string> BuildRecord(std::string_view code,
                                       const std::vector<std::string_view>& words,
                                       std::string& error);

}  // namespace corvane::wire
