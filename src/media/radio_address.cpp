#include "media/radio_address.h"

#include "app/text_list.h"
#include "media/media_files.h"
#include "net/cipher_keys.h"
#include "net/digit_groups.h"

namespace corvane::media {
namespace {

constexpr std::string_view kPppScheme = "ppp://";

}  // namespace

std::string DecodeRadioSegment(std::string_view segment, int multiplier, int offset) {
  return net::DecodeDigitGroups(segment, multiplier, offset);
}

std::string EncodeRadioSegment(std::string_view text, int multiplier, int offset) {
  return net::EncodeDigitGroups(text, multiplier, offset);
}

std::string RadioAddressFromPpp(std::string_view address) {
  if (app::AsciiLower(address.substr(0, kPppScheme.size())) != kPppScheme) return std::string(address);
  const std::string_view rest = address.substr(kPppScheme.size());
  const std::size_t slash = rest.rfind('/');
  // An address with no "/" after the scheme has no segment and is returned as given.
  if (slash == std::string_view::npos) return std::string(address);
  return "rtsp://" + std::string(rest.substr(0, slash)) + "/" +
         DecodeRadioSegment(rest.substr(slash + 1), net::RadioAddressMultiplier(), net::RadioAddressOffset());
}

std::string StationNameOf(std::string_view address) { return TitleOf(address); }

}  // namespace corvane::media
