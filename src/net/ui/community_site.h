#pragma once
// The community's web addresses the windows show: the home page and the
// suffix after personal domain names. Each is a setting with a built-in
// default: $CORVANE_HOME_PAGE, else the community site's base address (the
// server's HTTP site) + "/"; $CORVANE_DOMAIN_SUFFIX, else ".corvane.example".

#include <QString>
#include <string_view>

namespace corvane::net::ui {

QString CommunityHomePage(std::string_view site_option, std::string_view main_host);
QString DomainSuffix();
// "name" + suffix, the name lower-cased; empty for an empty name.
QString DomainAddress(std::string_view name);

}  // namespace corvane::net::ui
