#pragma once
// A user's public profile as the server keeps it (load, code 3), and the
// pieces the profile window derives from it: the registration date, the
// personal site address and the picture value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/command_record.h"

namespace corvane::contacts {

inline constexpr const char* kNoSiteText = "未注册岚川域名";

struct UserProfile {
  std::string user_name;    // 51
  std::string nick_name;    // 99
  int status = 0;           // 55
  std::string country;      // 103
  std::string age;          // 104
  std::string sex;          // 105
  std::string province;     // 101
  std::string city;         // 106
  std::string true_name;    // 107
  std::string mobile;       // 108
  std::string email;        // 102
  std::string address;      // 110
  std::string description;  // 111
  int add_policy = 0;       // 112: 0 approval, 1 anyone, 2 nobody
  std::int32_t profile_no = 0;  // 98
  int question = 0;         // 100
  std::string id_number;    // 109, the own profile only
  std::string ip;           // 118
  int port = 0;             // 119
  std::string local_ip;     // 53
  int local_port = 0;       // 54, default the own UDP port
  std::string registration;  // 203, raw
};

// Reads an OK load reply's fields (texts to UTF-8).
UserProfile ReadUserProfile(const net::FieldList& reply, int own_port);

struct RegistrationInfo {
  std::int32_t day_number = 0;  // days since 1899-12-30; 0 when unknown
  std::string site_name;        // trimmed; empty when none
};
// Field 203: a 4-byte little-endian day number (below 0 or above 99999999
// counts as 0; fewer than 4 bytes: 0 and no site), then the site name.
RegistrationInfo ParseRegistration(std::string_view field);

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
};
// The calendar date of a day number (0 is 1899-12-30).
CivilDate DateOfDayNumber(std::int32_t day_number);

// "http://" + site + "." + domain, or "未注册岚川域名" without a site.
std::string SiteAddressText(const std::string& site_name, const std::string& site_domain);

// The picture value: field 98 as read for the own profile; for another user
// twice field 98, plus 1 when offline.
std::int64_t PictureValue(std::int32_t profile_no, bool own, bool online);

}  // namespace corvane::contacts
