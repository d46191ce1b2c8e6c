#pragma once
// How file names become words of the full-text index, so that any run of
// characters typed into the search box finds every name that contains it
// (a substring, never a byte run that straddles two Chinese characters).
//
// Each character of a lower-cased name (UTF-8; a byte that is not part of a
// valid sequence counts as a character of its own) is written as the hex of
// its bytes. One column holds every character, another every pair of
// neighbouring characters. A one-character keyword looks its character up; a
// longer one asks for the phrase of its consecutive pairs, which appears only
// where the keyword appears whole. Hex words contain only [0-9a-f], so the
// match expressions built here cannot carry any syntax of the query language.

#include <string>
#include <string_view>

namespace corvane::server {

struct SearchWords {
  std::string characters;  // "hex hex hex ..."
  std::string pairs;       // "hexhex hexhex ..."
};

// The words of a lower-cased UTF-8 name.
SearchWords WordsOf(std::string_view name_lower);
// The match expression for a lower-cased UTF-8 keyword over the columns
// `characters` and `pairs`; empty for an empty keyword.
std::string MatchExpression(std::string_view keyword_lower);

}  // namespace corvane::server
