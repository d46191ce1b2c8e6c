#pragma once
// Personal domain names: valid when not empty, at most 20 bytes, and free of
// ".", "/", "@" and "*". Stored and compared with ASCII letters lower-cased.

#include <string>
#include <string_view>

namespace corvane::server {

bool IsValidDomainName(std::string_view name);
// The lower-cased name when valid, else empty.
std::string NormalDomainName(std::string_view name);

}  // namespace corvane::server
