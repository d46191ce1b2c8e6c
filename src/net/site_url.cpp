/*
 * Picks the site base URL in order of precedence: the option, then the environment variable, then
 * the main host on kDefaultSitePort.
 */
#include "net/site_url.h"

#include <cstdlib>

namespace corvane::net {
namespace {

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string SiteBaseUrl(std::string_view option, std::string_view main_host) {
  if (!option.empty()) return WithoutTrailingSlash(std::string(option));
  // A set but empty variable counts as unset. Trailing slashes are stripped from the option and
  // the variable, but not from the built default.
  if (const char* env = std::getenv("CORVANE_SITE_URL"); env && *env)
    return WithoutTrailingSlash(env);
  return "http://" + std::string(main_host) + ":" + std::to_string(kDefaultSitePort);
}

}  // namespace corvane::net
