/*
 * Builds community web addresses from environment variables, falling back to built-in defaults.
 */
#include "net/ui/community_site.h"

#include <cstdlib>

#include "app/text_list.h"
#include "net/site_url.h"

namespace corvane::net::ui {
namespace {

QString Setting(const char* variable, const QString& fallback) {
  const char* value = std::getenv(variable);
  // An empty variable counts as unset, so a variable exported blank still gives the fallback.
  return (value != nullptr && *value != '\0') ? QString::fromUtf8(value) : fallback;
}

}  // namespace

QString CommunityHomePage(std::string_view site_option, std::string_view main_host) {
  return Setting("CORVANE_HOME_PAGE", QString::fromStdString(SiteBaseUrl(site_option, main_host)) + "/");
}

QString DomainSuffix() { return Setting("CORVANE_DOMAIN_SUFFIX", QStringLiteral(".corvane.example")); }

QString DomainAddress(std::string_view name) {
  if (name.empty()) return {};
  // The name is lower-cased: "Foo" with the default suffix gives "foo.corvane.example".
  return QString::fromStdString(app::AsciiLower(name)) + DomainSuffix();
}

}  // namespace corvane::net::ui
