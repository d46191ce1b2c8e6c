#pragma once
// Number and text formatting shown in the transfer lists, the player and the
// file-list pages. Plain functions, no state; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::app {

// Byte count as shown to the user: up to 1024 the plain number ("1024"), up to
// 1 MiB "<KiB>K", up to 1 GiB "<MiB>M", above "<GiB>G", two decimals, no blank
// before the unit ("1.00K", "1024.00K", "1.00M"). Negative counts print as numbers.
std::string FormatSize(std::int64_t bytes);

// Bytes as kilobytes with two decimals, thousands separators and "KB",
// right-aligned in ten characters before the unit ("  4,096.00KB").
std::string FormatKilobytes(std::int64_t bytes);

// Progress of done out of total as "dd.dd%": "00.00%" for a zero total,
// "100.00%" when done equals total, otherwise done * 10000 / total truncated
// ("33.33%", "05.00%"). More than total keeps every digit ("150.00%").
// A negative total or done reads "00.00%".
std::string FormatPercent(std::int64_t total, std::int64_t done);

// Seconds as "mm:ss", each part at least two digits; minutes are not capped
// ("125:07"). Negative seconds read "00:00".
std::string FormatMinSec(std::int64_t seconds);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
// as %XX with capital hex digits: safe inside any address or query.
std::string PercentEncoded(std::string_view text);

// Prefixes "0" until the text is at least width bytes long.
std::string PadLeftZeros(std::string_view text, std::size_t width);
// Appends "&nbsp;" once per byte the text falls short of width (for the
// ASCII columns of the HTML file lists).
std::string PadRightNbsp(std::string_view text, std::size_t width);

// Remote text made safe to print on a terminal: control characters (C0, DEL
// and the C1 range), bytes that are not UTF-8 and the backslash itself are
// written as escapes (\t, \n, \r, \\, else \xNN per byte),
// so no escape sequence reaches the terminal and no line or column breaks.
// Everything else, multi-byte characters included, is kept.
std::string TerminalSafe(std::string_view text);

}  // namespace corvane::app
