#pragma once
// Account numbers as names. Whatever a remote side names itself or someone
// else (a chat's sender, a stranger, a friend whose history is kept) is used
// as a user name, a file name and a folder name only when it is an account
// number: decimal digits, no leading zero, at most 18 of them. Anything else
// (a path, control characters, an empty name) is no account.

#include <cstddef>
#include <string_view>

namespace corvane::net {

inline constexpr std::size_t kMaxAccountDigits = 18;

bool IsAccountName(std::string_view text);

}  // namespace corvane::net
