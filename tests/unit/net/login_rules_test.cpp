// The login's pure rules: the address-translation type it reports, the bytes
// of commands 1 and 2, and the values of a reply with their defaults.
#include <gtest/gtest.h>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/login_command.h"
#include "net/login_values.h"
#include "net/nat_type_choice.h"
#include "net/string_ciphers.h"

namespace corvane::net {
namespace {

// A row gives the stored type (-1 for none), whether the local address is private, the
// AutoCheckNAT option, and the expected type, check flag and store flag.
struct NatCase {
  int stored;
  bool private_address;
  bool auto_check;
  int type;
  bool check;
  bool store;
};

TEST(ChooseNatType, TableOfStoredTypesAddressesAndOption) {
  const NatCase cases[] = {
      // No stored type: checked and stored, 3 behind a private address, else 0.
      {-1, true, false, 3, true, true},
      {-1, false, false, 0, true, true},
      {-1, true, true, 3, true, true},
      // Stored 0 or 4 behind a private address: contradicts, becomes 3 and is checked.
      {0, true, false, 3, true, false},
      {4, true, false, 3, true, false},
      {0, false, false, 0, false, false},
      {4, false, false, 4, false, false},
      // Stored 1..3 on a public address: contradicts, becomes 0 and is checked
      // (a stored 2 already reads as 3).
      {1, false, false, 0, true, false},
      {2, false, false, 0, true, false},
      {3, false, false, 0, true, false},
      {1, true, false, 1, false, false},
      {3, true, false, 3, false, false},
      // AutoCheckNAT checks without changing the type.
      {1, true, true, 1, true, false},
      {0, false, true, 0, true, false},
      {4, false, true, 4, true, false},
  };
  for (const NatCase& c : cases) {
    // The last argument is the random draw; 0 never triggers the periodic check, so every row here
    // depends only on its first three values.
    const NatTypeChoice choice = ChooseNatType(c.stored, c.private_address, c.auto_check, 0);
    EXPECT_EQ(choice.type, c.type) << c.stored << " " << c.private_address << " " << c.auto_check;
    EXPECT_EQ(choice.check, c.check) << c.stored << " " << c.private_address << " " << c.auto_check;
    EXPECT_EQ(choice.store, c.store) << c.stored << " " << c.private_address << " " << c.auto_check;
  }
}

// With a stored type that fits the address and no option, only draw 10 of 0 to 19 asks for a
// check, and the type stays 1 throughout.
TEST(ChooseNatType, OneLoginInTwentyIsChecked) {
  for (int random = 0; random < 20; ++random) {
    const NatTypeChoice choice = ChooseNatType(1, true, false, random);
    EXPECT_EQ(choice.check, random == 10) << random;
    EXPECT_EQ(choice.type, 1);
  }
}

// The tags of a record in order, and its values.
std::vector<std::int32_t> Tags(const Bytes& record) {
  FieldList fields;
  // The first four bytes hold the command code, not a field, so splitting starts after them.
  SplitFields(std::string_view(record).substr(4), fields);
  std::vector<std::int32_t> tags;
  for (const Bytes& body : fields) tags.push_back(FieldTag(body));
  return tags;
}

// The login command is code 1 with its tags in a fixed order; account and password are
// hex-ciphered with CommandKey, tag 55 is always "1", tag 56 joins the machine id and the folder's
// check value, 194 carries nat_check as "1" or "0", and 90 carries "1002".
TEST(LoginCommand, FieldsInOrderWithCipheredAccountAndPassword) {
  LoginCommandFields f;
  f.account = "10001";
  f.password = "pass word";
  f.local_ip = "192.168.1.5";
  f.nat_type = 3;
  f.local_port = 9001;
  f.machine_id = 4711;
  f.folder_check = app::PathCheckValue("/opt/corvane");
  f.nat_check = true;
  const Bytes record = BuildLoginCommand(f);
  // The command code is read from the first four bytes of the record.
  EXPECT_EQ(BytesToInt4(record), 1);
  EXPECT_EQ(Tags(record), (std::vector<std::int32_t>{51, 52, 53, 125, 54, 55, 56, 194, 90}));

  const TSocketTransmitParams r({}, record);
  EXPECT_NE(r.Text(51), "10001") << "the account never travels in clear";
  EXPECT_EQ(HexDecipher(r.Text(51), CommandKey()), "10001");
  EXPECT_EQ(HexDecipher(r.Text(52), CommandKey()), "pass word");
  EXPECT_EQ(r.Text(53), "192.168.1.5");
  EXPECT_EQ(r.Text(125), "3");
  EXPECT_EQ(r.Text(54), "9001");
  EXPECT_EQ(r.Text(55), "1");
  EXPECT_EQ(r.Text(56), "4711" + app::PathCheckValue("/opt/corvane"));
  EXPECT_EQ(r.Text(194), "1");
  EXPECT_EQ(r.Text(90), "1002");

  // Clearing nat_check turns tag 194 to "0", and setting edition appends tag 206 with "1" at the
  // end.
  f.nat_check = false;
  f.edition = true;
  const Bytes edition = BuildLoginCommand(f);
  EXPECT_EQ(Tags(edition), (std::vector<std::int32_t>{51, 52, 53, 125, 54, 55, 56, 194, 90, 206}));
  EXPECT_EQ(TSocketTransmitParams({}, edition).Text(194), "0");
  EXPECT_EQ(TSocketTransmitParams({}, edition).Text(206), "1");
}

// The status command is code 2 with account and password ciphered like the login's, the status
// number in 55 and the address in 53.
TEST(StatusCommand, FieldsAndQuittingFlag) {
  const Bytes record = BuildStatusCommand("10001", "pw", 2, "10.0.0.7", false);
  EXPECT_EQ(BytesToInt4(record), 2);
  EXPECT_EQ(Tags(record), (std::vector<std::int32_t>{51, 52, 55, 53, 57}));
  const TSocketTransmitParams r({}, record);
  EXPECT_EQ(HexDecipher(r.Text(51), CommandKey()), "10001");
  EXPECT_EQ(HexDecipher(r.Text(52), CommandKey()), "pw");
  EXPECT_EQ(r.Text(55), "2");
  EXPECT_EQ(r.Text(53), "10.0.0.7");
  // Tag 57 is inverted against the last argument: false gives "1", true gives "0".
  EXPECT_EQ(r.Text(57), "1");
  EXPECT_EQ(TSocketTransmitParams({}, BuildStatusCommand("1", "p", 0, "", true)).Text(57), "0");
}

// An OK reply without any value tag leaves every default in place.
TEST(LoginValues, DefaultsForAnEmptyReply) {
  const LoginValues v = ParseLoginValues(RecordBuilder(kReplyOk).Take(), 9003);
  // The second argument of ParseLoginValues is the fallback for the public port.
  EXPECT_EQ(v.public_port, 9003) << "the public port defaults to the local port";
  EXPECT_EQ(v.online_users, 1);
  EXPECT_EQ(v.shared_files, 1);
  EXPECT_EQ(v.message_host, "") << "no tag 123 keeps the built-in message server";
  EXPECT_EQ(v.keyword_version, 0);
  EXPECT_EQ(v.radio_version, 0);
  EXPECT_EQ(v.latest_version, "1.002");
  EXPECT_EQ(v.points, 0);
  EXPECT_EQ(v.domain, "");
  EXPECT_FALSE(v.SubmitWholeShareList());
}

// Each tag maps to one field: 121 and 122 the online counts, 123 the message host, 124 the login
// count, 196 and 204 the keyword and radio versions, 186 the latest version, 153 and 154 the
// package, 80 the points.
TEST(LoginValues, EveryTagTaken) {
  const Bytes reply = RecordBuilder(kReplyOk)
                          .Add(98, "7")
                          .Add(99, "\xd0\xa1\xc3\xf7")  // GBK for 小明
                          .Add(112, "2")
                          .Add(118, "203.0.113.9")
                          .Add(119, "40001")
                          .Add(120, "0")
                          .Add(121, "12")
                          .Add(122, "345")
                          .Add(123, "198.51.100.2")
                          .Add(124, "40")
                          .Add(197, "mysite")
                          .Add(195, "notice")
                          .Add(196, "4")
                          .Add(204, "6")
                          .Add(208, "up-pw")
                          .Add(209, "ftp.example")
                          .Add(186, "1.003")
                          .Add(153, "Corvane.rar")
                          .Add(154, "1234")
                          .Add(80, "95")
                          .Take();
  const LoginValues v = ParseLoginValues(reply, 9000);
  EXPECT_EQ(v.profile_no, "7");
  // Tag 99 arrives in GBK and is read back as the UTF-8 nickname.
  EXPECT_EQ(v.nickname, "小明");
  EXPECT_EQ(v.add_policy, 2);
  EXPECT_EQ(v.public_ip, "203.0.113.9");
  EXPECT_EQ(v.public_port, 40001);
  EXPECT_FALSE(v.submit_share_list_now);
  EXPECT_EQ(v.online_users, 12);
  EXPECT_EQ(v.shared_files, 345);
  EXPECT_EQ(v.message_host, "198.51.100.2");
  EXPECT_EQ(v.login_count, 40);
  EXPECT_TRUE(v.SubmitWholeShareList()) << "login count 40 is a multiple of 20";
  EXPECT_EQ(v.domain, "mysite");
  EXPECT_EQ(v.system_message, "notice");
  EXPECT_EQ(v.keyword_version, 4);
  EXPECT_EQ(v.radio_version, 6);
  EXPECT_EQ(v.upload_password, "up-pw");
  EXPECT_EQ(v.upload_host, "ftp.example");
  EXPECT_EQ(v.latest_version, "1.003");
  EXPECT_EQ(v.package_name, "Corvane.rar");
  EXPECT_EQ(v.package_size, 1234);
  EXPECT_EQ(v.points, 95);
}

// SubmitWholeShareList is true when tag 120 is "1", or when the login count in tag 124 is a
// positive multiple of 20; a non-numeric count never qualifies.
TEST(LoginValues, WholeShareListRule) {
  const auto submit = [](const char* now, const char* count) {
    return ParseLoginValues(RecordBuilder(kReplyOk).Add(120, now).Add(124, count).Take(), 0)
        .SubmitWholeShareList();
  };
  EXPECT_TRUE(submit("1", "3"));
  EXPECT_FALSE(submit("0", "0")) << "0 is not counted as a multiple of 20";
  EXPECT_FALSE(submit("0", "21"));
  EXPECT_TRUE(submit("0", "20"));
  EXPECT_FALSE(submit("0", "abc"));
}

}  // namespace
}  // namespace corvane::net
