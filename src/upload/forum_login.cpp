/*
 * Turns an account number into the scrambled text the forum login expects and back, writes the
 * site name as digit groups, and builds the login path from both plus the nickname. Scrambling
 * maps the account through a 128-bit affine map and inserts non-digit characters. Unscrambling
 * keeps only the digits and inverts the map, so both sides rely on the same multiplier and addend
 * from net::.
 */
#include "upload/forum_login.h"

#include <cctype>
#include <cstdio>

#include "net/cipher_keys.h"
#include "net/digit_groups.h"

namespace corvane::upload {
namespace {

__extension__ using Wide = unsigned __int128;

// Accounts are at most 18 digits; their map value stays inside 38 digits.
constexpr std::size_t kMaxMappedDigits = 38;

// Each lowest digit is prepended, so 1203 builds "3", "03", "203", "1203". The do-while makes a
// zero value give "0" rather than an empty string.
std::string Decimal(Wide value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

std::string ScrambleAccount(std::int64_t account, std::mt19937& random) {
  // The account goes through uint64_t and is widened before multiplying, so the product is
  // computed in 128 bits.
  const Wide mapped = static_cast<Wide>(static_cast<std::uint64_t>(account)) *
                          static_cast<Wide>(net::ForumAccountMultiplier()) +
                      static_cast<Wide>(net::ForumAccountAddend());
  std::string text = Decimal(mapped);
  std::uniform_int_distribution<int> code(65, 121);
  for (int i = 0; i < kScrambleInserts; ++i) {
    // After the first 1 to n characters, so the text never starts with one.
    std::uniform_int_distribution<std::size_t> after(1, text.size());
    const char inserted = static_cast<char>(std::toupper(code(random)));
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(after(random)), inserted);
  }
  return text;
}

std::optional<std::int64_t> UnscrambleAccount(std::string_view scrambled) {
  Wide mapped = 0;
  std::size_t digits = 0;
  for (char c : scrambled) {
    if (c < '0' || c > '9') continue;
    // 2^128 has 39 decimal digits, so capping at 38 keeps mapped * 10 + digit from wrapping.
    // Longer digit runs are refused rather than cut short.
    if (++digits > kMaxMappedDigits) return std::nullopt;
    mapped = mapped * 10 + static_cast<Wide>(c - '0');
  }
  const Wide addend = static_cast<Wide>(net::ForumAccountAddend());
  const Wide multiplier = static_cast<Wide>(net::ForumAccountMultiplier());
  // Refuses text with no digits, values below the addend and values the map cannot produce. For
  // example, with multiplier 7 and addend 3, mapped 24 gives account 3 while 25 is refused.
  if (digits == 0 || mapped < addend || (mapped - addend) % multiplier != 0) return std::nullopt;
  const Wide account = (mapped - addend) / multiplier;
  if (account == 0 || account > static_cast<Wide>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(account);
}

std::string EncodeSiteName(std::string_view wire_name) {
  return net::EncodeDigitGroups(wire_name, net::ForumNameMultiplier(), net::ForumNameOffset());
}

std::string DecodeSiteName(std::string_view digits) {
  return net::DecodeDigitGroups(digits, net::ForumNameMultiplier(), net::ForumNameOffset());
}

std::string ForumLoginPath(std::int64_t account, std::string_view wire_name, std::string_view wire_nick,
                           std::mt19937& random) {
  return std::string(kForumLoginPath) + "?ID=" + PercentEncode(ScrambleAccount(account, random)) +
         "&Web=" + PercentEncode(EncodeSiteName(wire_name)) + "&Nick=" + PercentEncode(wire_nick);
}

std::string PercentEncode(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Every byte outside the unreserved set is escaped, including GBK bytes above 0x7F and the
    // punctuation ScrambleAccount may insert.
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      char hex[4];
      // Four bytes hold '%', two uppercase hex digits and the terminator, so a space becomes "%20"
      // and byte 0xB9 becomes "%B9".
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace corvane::upload
