/*
 * Accepts only 1 to 18 ASCII digits without a leading zero, so "0" is refused.
 */
#include "net/account_name.h"

#include <algorithm>

namespace corvane::net {

bool IsAccountName(std::string_view text) {
  return !text.empty() && text.size() <= kMaxAccountDigits && text.front() != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace corvane::net
