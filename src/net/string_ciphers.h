#pragma once
// The three text ciphers client and server share. Pure functions of their
// inputs, safe on any thread: the only thing kept between calls is each
// thread's cache of the datagram cipher's key schedules for its last few keys.
// Failures give an empty result, never an exception.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::net {

// Hex text, 2 x (n + 1) upper-case digits; a fresh random seed byte per call.
std::string HexEncipher(std::string_view text, std::string_view key);
std::string HexDecipher(std::string_view hex, std::string_view key);

// Integrity-checked cipher of a whole datagram or chat text: 44 + n bytes.
// Decode gives an empty text when the digest check fails.
std::string DatagramEncode(std::string_view text, std::string_view key);
std::string DatagramDecode(std::string_view bytes, std::string_view key);
// The same, telling a failed check (nullopt) from an encoded empty text.
std::optional<std::string> TryDatagramDecode(std::string_view bytes, std::string_view key);

// Every byte complemented; its own inverse.
std::string InvertBytes(std::string_view text);

}  // namespace corvane::net
