/*
 * Checks personal domain names for length and forbidden characters, and gives the lower-cased form
 * of a valid name, or empty.
 */
#include "domain_name.h"

#include "app/text_list.h"

namespace corvane::server {

bool IsValidDomainName(std::string_view name) {
  constexpr std::size_t kMaxLength = 20;
  return !name.empty() && name.size() <= kMaxLength &&
         name.find_first_of("./@*") == std::string_view::npos;
}

std::string NormalDomainName(std::string_view name) {
  return IsValidDomainName(name) ? app::AsciiLower(name) : std::string();
}

}  // namespace corvane::server
