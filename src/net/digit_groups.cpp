/*
 * Maps each byte to a four-digit decimal group through byte * multiplier + offset, and back,
 * skipping groups that do not invert exactly.
 */
#include "net/digit_groups.h"

#include <cstdio>

namespace corvane::net {
namespace {

constexpr std::size_t kGroup = 4;

}  // namespace

std::string DecodeDigitGroups(std::string_view digits, int multiplier, int offset) {
  std::string text;
  if (digits.size() <= 3 || multiplier <= 0) return text;
  for (std::size_t at = 0; at + kGroup <= digits.size(); at += kGroup) {
    int group = 0;
    bool all_digits = true;
    for (char c : digits.substr(at, kGroup)) {
      all_digits = all_digits && c >= '0' && c <= '9';
      group = group * 10 + (c - '0');
    }
    // With multiplier 7 and offset 100, group 0555 gives (555 - 100) / 7 = 65, the byte 'A'; 0556
    // leaves remainder 1 and is skipped.
    if (!all_digits || group < offset || (group - offset) % multiplier != 0) continue;
    const int code = (group - offset) / multiplier;
    if (code >= 1 && code <= 255) text += static_cast<char>(code);
  }
  return text;
}

std::string EncodeDigitGroups(std::string_view text, int multiplier, int offset) {
  std::string digits;
  for (char c : text) {
    char group[16];
    // The group has four digits only while byte * multiplier + offset stays within 0..9999; larger
    // results print longer.
    std::snprintf(group, sizeof group, "%04d", static_cast<unsigned char>(c) * multiplier + offset);
    digits += group;
  }
  return digits;
}

}  // namespace corvane::net
