/*
 * Reads user records from a received command, a reply's field list or one friend-list element, and
 * normalises each number as it goes. Both ReadUserRecord overloads pass lookup lambdas to the Read
 * template, which holds the tag mapping; friend-list elements are read by position instead.
 * MakeUser and CopyAddresses move a record into a TAUser.
 */
#include "contacts/user_record.h"

#include <limits>

#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

constexpr int kHighestStatus = 4;
constexpr int kOtherStatus = 4;

// Values outside the 32-bit range become 0 rather than being truncated; 4294967296, for example,
// gives 0.
std::int32_t Int32(std::string_view text) {
  const std::int64_t value = net::ParseNumber(text, 0);
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(value);
}

// A text that does not parse and a number outside 0..kHighestStatus both give kDefaultNatType.
int NatTypeOf(std::string_view text) {
  const std::int64_t type = net::ParseNumber(text, kDefaultNatType);
  return type >= 0 && type <= kHighestStatus ? static_cast<int>(type) : kDefaultNatType;
}

// `text(tag)` gives the value of a tag, `has(tag)` whether it is present.
template <typename Text, typename Has>
UserRecord Read(const Text& text, const Has& has, int default_status) {
  UserRecord record;
  record.user_name = net::FromWireText(text(51));
  record.nick_name = net::FromWireText(text(99));
  // The status is only parsed when tag 55 is present; an absent tag and a non-number both end at
  // default_status.
  record.status = has(55) ? NormalStatus(text(55), default_status) : default_status;
  record.profile_no = Int32(text(98));
  record.ip = text(126);
  record.port = PortNumber(text(127), 0);
  record.local_ip = text(128);
  record.local_port = PortNumber(text(129), 0);
  record.nat_type = NatTypeOf(text(125));
  return record;
}

}  // namespace

int NormalStatus(std::string_view text, int fallback) {
  // The lowest int64 value marks a text that does not parse: "2" gives 2, "7" and "-1" give 4, and
  // "x" gives fallback.
  constexpr std::int64_t kNotNumber = std::numeric_limits<std::int64_t>::min();
  const std::int64_t value = net::ParseNumber(text, kNotNumber);
  if (value == kNotNumber) return fallback;
  return value >= 0 && value <= 3 ? static_cast<int>(value) : kOtherStatus;
}

int PortNumber(std::string_view text, int fallback) {
  // A port of 0, a negative port and anything above 65535 all give the fallback; "70000" gives
  // fallback, "8080" gives 8080.
  const std::int64_t port = net::ParseNumber(text, fallback);
  return port > 0 && port <= 65535 ? static_cast<int>(port) : fallback;
}

UserRecord ReadUserRecord(const net::TSocketTransmitParams& command, int default_status) {
  return Read([&](std::int32_t tag) { return command.Text(tag); },
              [&](std::int32_t tag) { return command.Has(tag); }, default_status);
}

UserRecord ReadUserRecord(const net::FieldList& fields, int default_status) {
  return Read([&](std::int32_t tag) { return net::FindFieldText(fields, tag); },
              [&](std::int32_t tag) {
                // FindField needs a buffer for the value, but only whether the tag was found is
                // used.
                net::Bytes ignored;
                return net::FindField(fields, tag, ignored);
              },
              default_status);
}

UserRecord ReadFriendElement(std::string_view element, int own_port) {
  net::FieldList values;
  // The count 9 matches the nine positions read below; unlike Read, the public port here defaults
  // to own_port.
  net::SplitValues(element, values, 9);
  UserRecord record;
  record.user_name = net::FromWireText(values[0]);
  record.nick_name = net::FromWireText(values[1]);
  record.status = NormalStatus(values[2], 0);
  record.profile_no = Int32(values[3]);
  record.ip = values[4];
  record.port = PortNumber(values[5], own_port);
  record.local_ip = values[6];
  record.local_port = PortNumber(values[7], 0);
  record.nat_type = NatTypeOf(values[8]);
  return record;
}

std::vector<UserRecord> ReadFriendList(std::string_view payload, int own_port) {
  net::FieldList elements;
  net::SplitValues(payload, elements);
  std::vector<UserRecord> friends;
  for (const net::Bytes& element : elements) {
    UserRecord record = ReadFriendElement(element, own_port);
    // Elements without an account name are dropped, so the result can hold fewer records than the
    // payload has elements.
    if (!record.user_name.empty()) friends.push_back(std::move(record));
  }
  return friends;
}

std::unique_ptr<TAUser> MakeUser(const UserRecord& record) {
  auto user = std::make_unique<TAUser>(record.user_name, record.nick_name);
  // CopyAddresses leaves the status alone, so it is set separately afterwards.
  CopyAddresses(*user, record);
  user->Status = record.status;
  return user;
}

void CopyAddresses(TAUser& user, const UserRecord& record) {
  user.NickName = record.nick_name;
  user.ProfileNo = record.profile_no;
  user.Ip = record.ip;
  user.Port = record.port;
  user.LocalIp = record.local_ip;
  user.LocalPort = record.local_port;
  user.NatType = record.nat_type;
}

}  // namespace corvane::contacts
