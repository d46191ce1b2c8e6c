// What the server sends about other users: the friend list (positional
// elements), a page of search results (entries of tagged fields) and the
// registration data of a profile. Any bytes must parse without crashing, keep
// every status within 0..4, and turn every raw result entry into one row.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contacts/retr_record.h"
#include "contacts/user_profile.h"
#include "contacts/user_record.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::contacts;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  for (const UserRecord& user : ReadFriendList(bytes, 6600)) {
    Check(user.status >= 0 && user.status <= 4);
    Check(user.user_name.size() <= size * 3);  // a byte of wire text becomes at most three
  }

  TRetrRecordClass page(bytes);
  const std::size_t raw = page.RawCount();
  page.Parse();
  Check(page.RawCount() == 0);
  Check(page.Rows().size() == raw);
  for (const TRetrARecord& row : page.Rows()) {
    Check(row.status >= 0 && row.status <= 4);
    Check(row.nat_type >= 0 && row.nat_type <= 4);
  }
  page.SortBy(99);
  page.SortBy(51);
  Check(page.Rows().size() == raw);

  const RegistrationInfo registration = ParseRegistration(bytes);
  Check(registration.day_number >= 0 && registration.day_number <= 99999999);
  const CivilDate date = DateOfDayNumber(registration.day_number);
  Check(date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31);
  return 0;
}
