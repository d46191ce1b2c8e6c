#include "media/radio_address.h"

#include <cstdio>

#include "app/text_list.h"
#include "media/media_files.h"
#include "net/cipher_keys.h"

namespace corvane::media {
namespace {

constexpr std::string_view kPppScheme = "ppp://";
constexpr std::size_t kGroup = 4;

}  // namespace

std::string DecodeRadioSegment(std::string_view segment, int multiplier, int offset) {
  std::string text;
  if (segment.size() <= 3 || multiplier <= 0) return text;
  for (std::size_t at = 0; at + kGroup <= segment.size(); at += kGroup) {
    int group = 0;
    bool digits = true;
    for (char c : segment.substr(at, kGroup)) {
      digits = digits && c >= '0' && c <= '9';
      group = group * 10 + (c - '0');
    }
    if (!digits || group < offset || (group - offset) % multiplier != 0) continue;
    const int code = (group - offset) / multiplier;
    if (code >= 1 && code <= 255) text += static_cast<char>(code);
  }
  return text;
}

std::string EncodeRadioSegment(std::string_view text, int multiplier, int offset) {
  std::string segment;
  for (char c : text) {
    char group[16];
    std::snprintf(group, sizeof group, "%04d", static_cast<unsigned char>(c) * multiplier + offset);
    segment += group;
  }
  return segment;
}

std::string RadioAddressFromPpp(std::string_view address) {
  if (app::AsciiLower(address.substr(0, kPppScheme.size())) != kPppScheme) return std::string(address);
  const std::string_view rest = address.substr(kPppScheme.size());
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return std::string(address);
  return "rtsp://" + std::string(rest.substr(0, slash)) + "/" +
         DecodeRadioSegment(rest.substr(slash + 1), net::RadioAddressMultiplier(), net::RadioAddressOffset());
}

std::string StationNameOf(std::string_view address) { return TitleOf(address); }

}  // namespace corvane::media
