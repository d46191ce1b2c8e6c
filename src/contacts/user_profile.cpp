/*
 * Turns an OK load reply into a UserProfile and derives the values the profile window shows.
 * ReadUserProfile maps fixed tags to fields and keeps field 203 raw; ParseRegistration later
 * splits that field into a day number and a site name, which DateOfDayNumber and SiteAddressText
 * turn into a date and an address.
 */
#include "contacts/user_profile.h"

#include "contacts/user_record.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

constexpr std::int32_t kMaxDayNumber = 99999999;
constexpr std::int32_t kUnixEpochDayNumber = 25569;  // 1970-01-01

// Converts the tag's wire text to UTF-8; addresses and numeric fields are read without this
// conversion.
std::string Text(const net::FieldList& reply, std::int32_t tag) {
  return net::FromWireText(net::FindFieldText(reply, tag));
}

// "  abc\r\n" gives "abc"; an empty or all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

UserProfile ReadUserProfile(const net::FieldList& reply, int own_port) {
  UserProfile p;
  p.user_name = Text(reply, 51);
  p.nick_name = Text(reply, 99);
  p.status = NormalStatus(net::FindFieldText(reply, 55), 0);
  p.country = Text(reply, 103);
  p.age = Text(reply, 104);
  p.sex = Text(reply, 105);
  p.province = Text(reply, 101);
  p.city = Text(reply, 106);
  p.true_name = Text(reply, 107);
  p.mobile = Text(reply, 108);
  p.email = Text(reply, 102);
  p.address = Text(reply, 110);
  p.description = Text(reply, 111);
  const std::int64_t policy = net::ParseNumber(net::FindFieldText(reply, 112), 0);
  // An out-of-range policy falls back to 0 instead of being passed on, and so does the question
  // below.
  p.add_policy = policy >= 0 && policy <= 2 ? static_cast<int>(policy) : 0;
  p.profile_no = static_cast<std::int32_t>(net::FindFieldInt(reply, 98));
  const std::int64_t question = net::FindFieldInt(reply, 100);
  p.question = question >= 0 && question <= 9 ? static_cast<int>(question) : 0;
  p.id_number = Text(reply, 109);
  p.ip = net::FindFieldText(reply, 118);
  p.port = PortNumber(net::FindFieldText(reply, 119), 0);
  p.local_ip = net::FindFieldText(reply, 53);
  // A missing or invalid local port takes the caller's own port, while the public port above takes
  // 0.
  p.local_port = PortNumber(net::FindFieldText(reply, 54), own_port);
  p.registration = net::FindFieldText(reply, 203);
  return p;
}

RegistrationInfo ParseRegistration(std::string_view field) {
  RegistrationInfo info;
  if (field.size() < 4) return info;
  const std::int32_t day = net::BytesToInt4(field);
  info.day_number = day < 0 || day > kMaxDayNumber ? 0 : day;
  info.site_name = Trim(net::FromWireText(field.substr(4)));
  return info;
}

// Days from the civil date algorithm (proleptic Gregorian calendar).
CivilDate DateOfDayNumber(std::int32_t day_number) {
  // The count is shifted so that years start on 1 March, which is why months 1 and 2 add a year
  // below. Example: 25569 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, so day 1,
  // month 1 and year 369 + 1600 + 1 = 1970.
  const std::int64_t z = static_cast<std::int64_t>(day_number) - kUnixEpochDayNumber + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::string SiteAddressText(const std::string& site_name, const std::string& site_domain) {
  if (site_name.empty()) return kNoSiteText;
  return "http://" + site_name + "." + site_domain;
}

// Profile number 5 gives 5 for the own profile, 10 for another user who is online and 11 for one
// who is offline; widening to 64 bits keeps the doubling from overflowing.
std::int64_t PictureValue(std::int32_t profile_no, bool own, bool online) {
  if (own) return profile_no;
  return static_cast<std::int64_t>(profile_no) * 2 + (online ? 0 : 1);
}

}  // namespace corvane::contacts
