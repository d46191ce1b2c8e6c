#pragma once
// The forum login address: the client opens
//   /forum/login_user.asp?ID=<scrambled account>&Web=<encoded site name>&Nick=<nickname>
// on the community site, which reverses both values to know who came. The
// scrambled account is account * multiplier + addend in decimal with six
// random non-digit characters inserted; the site name is written as digit
// groups. The two maps' numbers come from the settings unit, so the client and
// the site always agree.
// Plain functions; the random source is passed in. Safe from any thread.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace corvane::upload {

inline constexpr const char* kForumLoginPath = "/forum/login_user.asp";
inline constexpr int kScrambleInserts = 6;

std::string ScrambleAccount(std::int64_t account, std::mt19937& random);
// The account a scrambled text stands for; nullopt when its digits are no
// value of the map or name no positive account.
std::optional<std::int64_t> UnscrambleAccount(std::string_view scrambled);

// The site name's bytes (GBK on the wire) as digit groups, and back.
std::string EncodeSiteName(std::string_view wire_name);
std::string DecodeSiteName(std::string_view digits);

// The site path with its query; every value is percent-encoded. `wire_nick`
// and `wire_name` are GBK bytes.
std::string ForumLoginPath(std::int64_t account, std::string_view wire_name, std::string_view wire_nick,
                           std::mt19937& random);

// "%XX" for every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~).
std::string PercentEncode(std::string_view bytes);

}  // namespace corvane::upload
