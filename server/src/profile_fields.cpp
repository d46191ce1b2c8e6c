#include "profile_fields.h"

#include <array>
#include <utility>

namespace corvane::server {
namespace {

constexpr std::size_t kBytesPerChar = 2;

// Tag and the characters its window allows.
constexpr std::array<std::pair<std::int32_t, std::size_t>, 16> kCharLimits = {{
    {99, 20},   // nick name
    {103, 20},  // country
    {104, 4},   // age
    {105, 4},   // sex
    {101, 8},   // province
    {106, 8},   // city
    {107, 14},  // true name
    {108, 20},  // mobile
    {102, 90},  // e-mail
    {110, 100}, // address
    {111, 200}, // personal description
    {109, 50},  // identity-card number
    {98, 10},   // picture number
    {206, 4},   // edition flag
    {63, 45},   // text of a friend request or its answer
    {53, 32},   // local IP as the client reports it
}};

}  // namespace

std::optional<std::size_t> TextCap(std::int32_t tag) {
  for (const auto& [capped, chars] : kCharLimits)
    if (capped == tag) return chars * kBytesPerChar;
  return std::nullopt;
}

bool TextsFit(const net::TSocketTransmitParams& command) {
  for (const net::Bytes& body : command.Fields()) {
    const std::optional<std::size_t> cap = TextCap(net::FieldTag(body));
    if (cap && net::FieldValue(body).size() > *cap) return false;
  }
  return true;
}

std::string CappedText(std::int32_t tag, const std::string& text) {
  const std::optional<std::size_t> cap = TextCap(tag);
  if (!cap || text.size() <= *cap) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    const std::size_t step = byte >= 0x81 && byte <= 0xFE ? 2 : 1;  // GBK lead byte
    if (end + step > *cap) break;
    end += step;
  }
  return text.substr(0, end);
}

int Clamp(std::int64_t value, int low, int high, int fallback) {
  return value < low || value > high ? fallback : static_cast<int>(value);
}

void ReadProfileFields(const net::TSocketTransmitParams& c, AccountProfile& p) {
  p.nick = c.Text(99);
  p.email = c.Text(102);
  p.country = c.Text(103);
  p.age = c.Text(104);
  p.sex = c.Text(105);
  p.province = c.Text(101);
  p.city = c.Text(106);
  p.full_name = c.Text(107);
  p.mobile = c.Text(108);
  p.address = c.Text(110);
  p.description = c.Text(111);
  p.add_policy = Clamp(c.Int(112, 1), 0, 2, 1);
}

}  // namespace corvane::server
