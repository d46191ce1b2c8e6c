#pragma once
// The community web site's base address (no trailing "/"), where the version
// file, the keyword list and the radio lists are downloaded from: the option
// when set, else $CORVANE_SITE_URL, else "http://<main server host>:8080".

#include <string>
#include <string_view>

namespace corvane::net {

inline constexpr int kDefaultSitePort = 8080;

std::string SiteBaseUrl(std::string_view option, std::string_view main_host);

// The paths on the site.
inline constexpr const char* kNewVerPath = "/NewVer/NewVer.ini";
inline constexpr const char* kKeywordPath = "/NewVer/ClientNoKey.dll";
inline constexpr const char* kRadioHotPath = "/NewVer/Radio/Radiohot.ini";
inline constexpr const char* kRadioOldPath = "/NewVer/Radio/RadioOld.dll";

}  // namespace corvane::net
