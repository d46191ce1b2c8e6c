#pragma once
// Splitting, cutting and comparing texts. Texts in memory are UTF-8 unless a
// function says it takes the GBK bytes that go on the wire. Plain functions, no
// state; safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::app {

// The text without the blanks and control characters (bytes up to ' ') at
// both ends.
std::string Trimmed(std::string_view text);

// Every occurrence of `from` replaced by `to`, scanning on after each
// replacement; an empty `from` changes nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The pieces of text between separators, in order. An empty piece is kept only
// when keep_empty is set; the remainder after the last separator is added when it
// is not empty. The result is then padded with empty entries to pad_to entries.
// "a,,b," gives {a, b}; with keep_empty {a, "", b}.
std::vector<std::string> SplitText(std::string_view text, char separator, bool keep_empty = false,
                                   std::size_t pad_to = 0);

// The trimmed part after / before the last separator. Without a separator both
// act as if the last character were one: AfterLast gives "", BeforeLast the
// trimmed text without its last (UTF-8) character. Trimming drops bytes <= ' '.
std::string AfterLast(std::string_view text, char separator);
std::string BeforeLast(std::string_view text, char separator);

// The first `count` UTF-8 characters (all of a shorter text).
std::string FirstChars(std::string_view text, std::size_t count);
// The number of UTF-8 characters (each byte that does not continue one).
std::size_t CharCount(std::string_view text);

// The part before the first "(" (the whole text when there is none).
std::string BeforeParen(std::string_view text);

// The part after the last "/" of an address, without its last extension
// ("http://h/a/list.v2.txt" gives "list.v2").
std::string UrlBaseName(std::string_view address);

// Index of the first entry equal to text, or -1.
int IndexOfText(std::string_view text, std::span<const std::string> entries);
int IndexOfText(std::string_view text, std::span<const std::string_view> entries);

// The shared lower-case rule: only the bytes A-Z become a-z, everything else is
// left as it is. For UTF-8 text (no byte of a multi-byte UTF-8 character is in
// A-Z); lower before converting to GBK, never after.
std::string AsciiLower(std::string_view text);

// Check value of the program folder sent at login: with s the sum of the byte
// values of every byte but the last, the decimal text of s/5 + s/7 + s/8.
// Empty text gives "". Pass the GBK bytes exactly as they go on the wire.
std::string PathCheckValue(std::string_view wire_bytes);

// Sum of the byte values of the lower-cased text, for the share-list checksum.
// Takes the GBK bytes as they go on the wire: single-byte A-Z count as a-z, the
// bytes of double-byte (and GB18030 four-byte) characters count as they are, so
// the sum equals that of AsciiLower applied before conversion.
std::uint64_t LowerByteSum(std::string_view gbk_bytes);

// The text without any of \ / : * ? " < > |.
std::string StripFileNameChars(std::string_view text);

// Disarms script-bearing words of untrusted HTML before it is shown: fixed,
// case-sensitive replacements of every occurrence, applied one after another
// ("script" -> "&#115;cript", "javascript:" -> "javascript ", "on" -> "&#111;n",
// ...). Only the lower-case, upper-case and capitalised forms are replaced.
std::string NeutraliseScript(std::string_view html);

}  // namespace corvane::app
