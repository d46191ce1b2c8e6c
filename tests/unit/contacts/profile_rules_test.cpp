// The own profile's update: the checks in their order with their messages,
// the command's fields, and the registration data's date and site.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contacts/profile_edit.h"
#include "contacts/user_profile.h"
#include "net/command_record.h"

namespace corvane::contacts {
namespace {

// Tests CheckProfileEdit, BuildProfileUpdate and the registration helpers. Each EditCase row
// changes a default ProfileEdit and checks it against the current password kPassword and an own id
// number. A row expects either no refusal or a given message together with the input to focus.
// Where a row breaks two rules, as confirmation_differs does with its empty answer, the expected
// message shows which check runs first. The update tests read the built record back through
// TSocketTransmitParams to check the command code, the order of field tags and selected values.
constexpr const char* kPassword = "pw";

struct EditCase {
  const char* name;
  std::function<void(ProfileEdit&)> change;
  const char* own_id;
  const char* message;  // empty: accepted
  ProfileFocus focus;
};

class ProfileChecks : public ::testing::TestWithParam<EditCase> {};

TEST_P(ProfileChecks, FirstFailingCheckWins) {
  ProfileEdit edit;
  GetParam().change(edit);
  const auto refusal = CheckProfileEdit(edit, kPassword, GetParam().own_id);
  // An empty expected message means the edit must pass. The streamed message after EXPECT_FALSE is
  // evaluated only when the assertion fails.
  if (GetParam().message[0] == '\0') {
    EXPECT_FALSE(refusal) << refusal->message;
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->message, GetParam().message);
  EXPECT_EQ(refusal->focus, GetParam().focus);
}

// This ticks the protection change with id number ID1 and a non-blank answer. Rows that expect
// these checks to pass use ID1 as the own id.
void Protect(ProfileEdit& e) {
  e.change_protection = true;
  e.id_number = "ID1";
  e.answer = "blue";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ProfileChecks,
    ::testing::Values(
        EditCase{"nothing_ticked", [](ProfileEdit&) {}, "", "", ProfileFocus::kOldPassword},
        EditCase{"wrong_old_password",
                 [](ProfileEdit& e) {
                   // The old password differs from kPassword, so this row is refused even though
                   // the new password and its confirmation match.
                   e.change_password = true;
                   e.old_password = "nope";
                   e.new_password = e.confirm_password = "x";
                 },
                 "", "\"旧密码\"不正确,请重新输入!", ProfileFocus::kOldPassword},
        EditCase{"confirmation_differs",
                 [](ProfileEdit& e) {
                   // The old password is right but the new password and its confirmation differ.
                   // The empty answer set below goes unreported, so the confirmation check runs
                   // before the answer check.
                   e.change_password = true;
                   e.old_password = kPassword;
                   e.new_password = "x";
                   e.confirm_password = "y";
                   Protect(e);
                   e.answer = "";
                 },
                 "", "密码\"确认\"出错,请重新输入!", ProfileFocus::kNewPassword},
        EditCase{"wrong_id", [](ProfileEdit& e) { Protect(e); }, "ID2",
                 "您的\"证件号\"错误,不能修改密码保护.", ProfileFocus::kIdNumber},
        EditCase{"empty_id_without_own",
                 [](ProfileEdit& e) {
                   // This row passes an empty own id and also empties the typed id number, which
                   // gives the empty-id message.
                   Protect(e);
                   e.id_number = "";
                 },
                 "", "您的\"证件号\"为空,请输入一个新的证件号码.", ProfileFocus::kIdNumber},
        EditCase{"blank_answer",
                 [](ProfileEdit& e) {
                   Protect(e);
                   // An answer of only spaces counts as blank.
                   e.answer = "  ";
                 },
                 "ID1", "密码保护的\"新答案\"不能为空,请重新输入!", ProfileFocus::kAnswer},
        EditCase{"blank_new_id",
                 [](ProfileEdit& e) {
                   Protect(e);
                   e.change_id = true;
                   // A new id number of a single space is blank too.
                   e.new_id_number = " ";
                 },
                 "ID1", "请输入您要修改的\"新证件号\"!", ProfileFocus::kNewIdNumber},
        EditCase{"good_protection",
                 [](ProfileEdit& e) {
                   // Protection with ID1 matching the own id and a non-blank new id number passes
                   // every check.
                   Protect(e);
                   e.change_id = true;
                   e.new_id_number = "ID9";
                 },
                 "ID1", "", ProfileFocus::kOldPassword}),
    [](const auto& info) { return std::string(info.param.name); });

// This returns each field's tag in record order, which is the order in which BuildProfileUpdate
// appended the fields.
std::vector<std::int32_t> Tags(const net::Bytes& record) {
  const net::TSocketTransmitParams command({}, record);
  std::vector<std::int32_t> tags;
  for (const net::Bytes& body : command.Fields()) tags.push_back(net::FieldTag(body));
  return tags;
}

TEST(ProfileUpdate, OnlyTheCityChangedSendsTheWholeProfileWithTheCurrentPassword) {
  ProfileEdit edit;
  edit.city = "杭州";
  edit.picture = 6;
  const net::Bytes record = BuildProfileUpdate(edit, "10001", kPassword, "ID1");
  const net::TSocketTransmitParams command({}, record);
  // Code 5 is checked here. With no password change, fields 52 and 97 both carry the current
  // password, 98 carries the picture, and 109 is left out. Field 112 reads 1, while the next test
  // sets add_policy to 0 and reads 0.
  EXPECT_EQ(command.Code(), 5);
  EXPECT_EQ(Tags(record), (std::vector<std::int32_t>{51, 52, 97, 98, 99, 102, 103, 104, 105, 101,
                                                     106, 107, 108, 110, 111, 112}));
  EXPECT_EQ(command.Text(52), kPassword);
  EXPECT_EQ(command.Text(97), kPassword);
  EXPECT_EQ(command.Text(98), "6");
  EXPECT_EQ(command.Text(112), "1");
  EXPECT_FALSE(command.Has(109));
}

TEST(ProfileUpdate, ProtectionFieldsAndTheIdNumberRule) {
  ProfileEdit edit;
  Protect(edit);
  edit.question = 4;
  edit.change_password = true;
  edit.new_password = "new";
  edit.add_policy = 0;
  // Own number known, not changed: no 109.
  net::Bytes record = BuildProfileUpdate(edit, "10001", kPassword, "ID1");
  // With protection ticked, fields 189, 100 and 113 come right after 52. Field 52 holds the new
  // password, 97 keeps the current one, and 100 holds the question number.
  EXPECT_EQ(Tags(record), (std::vector<std::int32_t>{51, 52, 189, 100, 113, 97, 98, 99, 102, 103,
                                                     104, 105, 101, 106, 107, 108, 110, 111, 112}));
  net::TSocketTransmitParams command({}, record);
  EXPECT_EQ(command.Text(52), "new");
  EXPECT_EQ(command.Text(97), kPassword);
  EXPECT_EQ(command.Text(189), "ID1");
  EXPECT_EQ(command.Text(100), "4");
  EXPECT_EQ(command.Text(112), "0");
  // Changed: the new number.
  edit.change_id = true;
  edit.new_id_number = "ID9";
  // Parse reuses the same command object on a new record. Once change_id is ticked, 109 is sent
  // with the new number.
  command.Parse({}, BuildProfileUpdate(edit, "10001", kPassword, "ID1"));
  EXPECT_EQ(command.Text(109), "ID9");
  // No own number yet: the field's text.
  command.Parse({}, BuildProfileUpdate(edit, "10001", kPassword, ""));
  // With no own id number, 109 carries the id_number field's text ID1 instead of the new ID9.
  EXPECT_EQ(command.Text(109), "ID1");
}

TEST(Registration, DayNumberAndSite) {
  // The first four bytes hold the day number, and the rest, with surrounding spaces trimmed, holds
  // the site name.
  const RegistrationInfo info = ParseRegistration(net::IntToBytes4(38000) + " mysite ");
  EXPECT_EQ(info.day_number, 38000);
  EXPECT_EQ(info.site_name, "mysite");
  const CivilDate date = DateOfDayNumber(info.day_number);
  // Counting 38000 days from day 0, which maps to 1899-12-30 below, gives 2004-01-14.
  EXPECT_EQ(date.year, 2004);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 14);
  EXPECT_EQ(SiteAddressText(info.site_name, "corvane.example"), "http://mysite.corvane.example");

  const CivilDate zero = DateOfDayNumber(0);
  EXPECT_EQ(zero.year * 10000 + zero.month * 100 + zero.day, 18991230);
  // A negative day number, a too-large one, and a record shorter than four bytes all give day 0.
  EXPECT_EQ(ParseRegistration(net::IntToBytes4(-1)).day_number, 0);
  EXPECT_EQ(ParseRegistration(net::IntToBytes4(100000000)).day_number, 0);
  EXPECT_EQ(ParseRegistration("ab").day_number, 0);
  // With no site name after the number, the fixed not-registered text is returned instead of an
  // address.
  EXPECT_EQ(SiteAddressText(ParseRegistration(net::IntToBytes4(1)).site_name, "x"),
            "未注册岚川域名");
}

TEST(Registration, PictureValue) {
  // In these rows, the first flag keeps 7, the second doubles it to 14, and neither flag gives 15.
  EXPECT_EQ(PictureValue(7, true, false), 7);
  EXPECT_EQ(PictureValue(7, false, true), 14);
  EXPECT_EQ(PictureValue(7, false, false), 15);
}

}  // namespace
}  // namespace corvane::contacts
