/*
 * Validates personal domain names by length and forbidden characters; NormalDomainName lowers the
 * ASCII letters of a valid name and returns empty for an invalid one.
 */
#include "net/domain_name.h"

#include "app/text_list.h"

namespace corvane::net {

bool IsValidDomainName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDomainNameLength &&
         name.find_first_of("./@*") == std::string_view::npos;
}

std::string NormalDomainName(std::string_view name) {
  return IsValidDomainName(name) ? app::AsciiLower(name) : std::string();
}

}  // namespace corvane::net
