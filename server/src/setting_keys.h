#pragma once
// Names of the small values kept in the store's settings table. `publish` and
// the admin actions write them; the login reply reads them.

namespace corvane::server::setting_keys {

inline constexpr const char* kLatestVersion = "latest_version";    // login 186, NewVer.ini Ver
inline constexpr const char* kKeywordVersion = "keyword_version";  // login 196
inline constexpr const char* kRadioVersion = "radio_version";      // login 204
inline constexpr const char* kNotice = "notice";        // login 195: the system message fields
inline constexpr const char* kNoticeId = "notice_id";   // its admin action id
inline constexpr const char* kPackageName = "update_package_name";  // login 153
inline constexpr const char* kPackageSize = "update_package_size";  // login 154

}  // namespace corvane::server::setting_keys
