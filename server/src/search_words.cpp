/*
 * Names and keywords are split into characters, each written as the lower-case hex of its bytes.
 * WordsOf joins these into the two index columns, and MatchExpression builds a query over the same
 * columns. Both sides split text by the same rule, so a keyword's pairs line up with a name's
 * pairs.
 */
#include "search_words.h"

#include <vector>

namespace corvane::server {
namespace {

// Length of the character at `at`: a whole UTF-8 sequence when it is one,
// else the single byte.
std::size_t CharLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte's high bits give the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four.
  // ASCII, a stray continuation byte or any other lead counts as one byte.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3
                             : (lead >> 3) == 0x1e ? 4 : 1;
  // A sequence cut off by the end of the text, or one with a wrong continuation byte, falls back
  // to a single byte, so the next byte starts its own character.
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 1;
  return length;
}

std::vector<std::string> HexCharacters(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharLength(text, at);
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0xf];
    }
    characters.push_back(std::move(hex));
    at += length;
  }
  return characters;
}

}  // namespace

SearchWords WordsOf(std::string_view name_lower) {
  const std::vector<std::string> characters = HexCharacters(name_lower);
  SearchWords words;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) {
      words.characters += ' ';
      // Example: "abc" gives characters "61 62 63" and pairs "6162 6263"; a one-character name has
      // an empty pairs column.
      words.pairs += (i > 1 ? " " : "") + characters[i - 1] + characters[i];
    }
    words.characters += characters[i];
  }
  return words;
}

std::string MatchExpression(std::string_view keyword_lower) {
  const std::vector<std::string> characters = HexCharacters(keyword_lower);
  if (characters.empty()) return {};
  if (characters.size() == 1) return "characters : " + characters[0];
  std::string phrase;
  for (std::size_t i = 1; i < characters.size(); ++i)
    phrase += (i > 1 ? " " : "") + characters[i - 1] + characters[i];
  return "pairs : \"" + phrase + "\"";
}

}  // namespace corvane::server
