#pragma once
// Personal domain names, the one rule client and server share: valid when not
// empty, at most 20 bytes, and free of ".", "/", "@" and "*". Stored, sent and
// compared with ASCII letters lower-cased.

#include <string>
#include <string_view>

namespace corvane::net {

inline constexpr std::size_t kMaxDomainNameLength = 20;

bool IsValidDomainName(std::string_view name);
// The lower-cased name when valid, else empty.
std::string NormalDomainName(std::string_view name);

}  // namespace corvane::net
