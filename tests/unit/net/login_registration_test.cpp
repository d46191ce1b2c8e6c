// Registration, personal domains and password recovery: the wizard's checks in
// their order, the local rate limits over the machine registration file, the
// register record, its reply, and the domain-name rule.
#include <gtest/gtest.h>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/domain_name.h"
#include "net/machine_registration_file.h"
#include "net/registration.h"
#include "net/registration_rules.h"
#include "net/string_ciphers.h"
#include "platform/ini_file.h"
#include "support_temp_dir.h"

namespace corvane::net {
namespace {

using corvane::testing::TempDir;

// Only the calendar fields the rate limits compare are set, with the year offset by 1900 and the
// month zero-based; At(2024, 5, 1, 10, 7) gives tm_year 124, tm_mon 4, tm_mday 1, and seconds stay
// zero.
std::tm At(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// The rows pin the length limit (20 characters pass, 21 fail, empty fails) and show that each of
// '.', '/', '@' and '*' makes a name invalid, while letters in either case, digits and hyphens are
// accepted.
TEST(DomainName, Table) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {std::string(20, 'a'), true},
      {std::string(21, 'a'), false},
      {"my.site", false},
      {"my/site", false},
      {"me@site", false},
      {"star*", false},
      {"my-site-1", true},
      {"MySite", true},
  };
  // The name is streamed with each failure so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(IsValidDomainName(c.name), c.valid) << c.name;
  // A valid name comes back lowercased, and a name the rule rejects, such as "a.b", normalizes to
  // an empty string.
  EXPECT_EQ(NormalDomainName("MySite"), "mysite");
  EXPECT_EQ(NormalDomainName("a.b"), "");
}

// The first page asks for a domain when it is empty and reports a bad domain for the same names
// IsValidDomainName rejects, here one too long and one with a slash.
TEST(RegistrationChecks, FirstPage) {
  EXPECT_EQ(CheckFirstPage(""), FirstPageProblem::kAskDomain);
  EXPECT_EQ(CheckFirstPage(std::string(21, 'x')), FirstPageProblem::kBadDomain);
  EXPECT_EQ(CheckFirstPage("a/b"), FirstPageProblem::kBadDomain);
  EXPECT_EQ(CheckFirstPage("mysite"), FirstPageProblem::kNone);
}

TEST(RegistrationChecks, SecurityPageInOrder) {
  using P = SecurityPageProblem;
  // Everything wrong: the password is reported first, then the code, the answer, the card.
  EXPECT_EQ(CheckSecurityPage("a", "b", "1", "2", "", ""), P::kPassword);
  // Empty passwords fail even when both entries agree.
  EXPECT_EQ(CheckSecurityPage("", "", "1", "1", "x", "y"), P::kPassword);
  // A leading space in the password is refused even though the two entries match.
  EXPECT_EQ(CheckSecurityPage(" pw", " pw", "1", "1", "x", "y"), P::kPassword);
  // So is a trailing space; only the inner space in the last row is accepted.
  EXPECT_EQ(CheckSecurityPage("pw ", "pw ", "1", "1", "x", "y"), P::kPassword);
  // With the password right, a third and fourth argument that differ give the code problem.
  EXPECT_EQ(CheckSecurityPage("pw", "pw", "1", "2", "", ""), P::kCode);
  EXPECT_EQ(CheckSecurityPage("pw", "pw", "12", "12", "", ""), P::kEmptyAnswer);
  EXPECT_EQ(CheckSecurityPage("pw", "pw", "12", "12", "x", ""), P::kEmptyIdCard);
  EXPECT_EQ(CheckSecurityPage("p w", "p w", "12", "12", "x", "y"), P::kNone);
}

// The recovery form checks the account, then the answer, then the new password and its repeat,
// reporting only the first problem found.
TEST(RegistrationChecks, RecoveryFormInOrder) {
  using P = RecoveryProblem;
  EXPECT_EQ(CheckRecoveryForm("", "", "", "x"), P::kNoAccount);
  EXPECT_EQ(CheckRecoveryForm("10001", "", "", "x"), P::kNoAnswer);
  // A password of blanks alone counts as bad.
  EXPECT_EQ(CheckRecoveryForm("10001", "a", "  ", "  "), P::kBadPassword);
  EXPECT_EQ(CheckRecoveryForm("10001", "a", "new", "other"), P::kBadPassword);
  // The new password and its repeat are compared after trimming, so " new " matches "new".
  EXPECT_EQ(CheckRecoveryForm("10001", "a", " new ", "new"), P::kNone) << "compared trimmed";
}

// Without the machine registration file History reports file_exists false and no limit applies at
// all.
TEST(RateLimits, NoFileNoLimit) {
  TempDir dir;
  const TMachineRegistrationFile file(dir.path());
  EXPECT_FALSE(file.History().file_exists);
  EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 1, 10, 0)), RegistrationLimit::kNone);
}

// One recorded registration refuses a second in the same minute but not in the next one.
TEST(RateLimits, SecondInTheSameMinuteIsRefused) {
  TempDir dir;
  TMachineRegistrationFile file(dir.path());
  ASSERT_TRUE(file.RecordRegistration(At(2024, 5, 1, 10, 7)));
  EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 1, 10, 7)),
            RegistrationLimit::kSameMinute);
  EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 1, 10, 8)), RegistrationLimit::kNone);
  // Reading the file back shows what RecordRegistration stores: the minute as "YYYY-MM-DD HH:MM"
  // under LastRegTime/Time, and the date with a count of 1 under RegCount.
  const platform::IniFile ini(file.Path());
  EXPECT_EQ(ini.ReadString("LastRegTime", "Time"), "2024-05-01 10:07");
  EXPECT_EQ(ini.ReadString("RegCount", "Time"), "2024-05-01");
  EXPECT_EQ(ini.ReadInteger("RegCount", "Count", 0), 1);
}

// Each account is registered in its own minute so the same-minute rule never fires; the sixth
// check the same day is refused hours later, while one just after midnight passes.
TEST(RateLimits, SixthAccountTheSameDayIsRefusedAndANewDayStartsAgain) {
  TempDir dir;
  TMachineRegistrationFile file(dir.path());
  for (int minute = 0; minute < 5; ++minute) {
    EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 1, 9, minute)),
              RegistrationLimit::kNone)
        << "account " << minute + 1;
    ASSERT_TRUE(file.RecordRegistration(At(2024, 5, 1, 9, minute)));
  }
  EXPECT_EQ(file.History().count, 5);
  EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 1, 18, 0)),
            RegistrationLimit::kTooManyToday);
  EXPECT_EQ(CheckRegistrationLimit(file.History(), At(2024, 5, 2, 0, 1)), RegistrationLimit::kNone);
  // Recording on the new date replaces the stored date, so the count restarts at 1 rather than
  // becoming 6.
  ASSERT_TRUE(file.RecordRegistration(At(2024, 5, 2, 0, 1)));
  EXPECT_EQ(file.History().count, 1) << "a new date starts the count at 1";
}

// The domain counter sits under section "0001", key "01", stored hex-ciphered with LoginFileKey;
// after nine increments registering is still allowed, and at 10 CanRegisterDomain returns false.
TEST(MachineRegistrationFile, DomainCounterIsCipheredAndCapped) {
  TempDir dir;
  TMachineRegistrationFile file(dir.path() / "system");
  EXPECT_EQ(file.DomainCount(), 0);
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(file.IncrementDomainCount());
  EXPECT_TRUE(file.CanRegisterDomain());
  ASSERT_TRUE(file.IncrementDomainCount());
  EXPECT_EQ(file.DomainCount(), 10);
  EXPECT_FALSE(file.CanRegisterDomain());
  // The raw stored text differs from "10", and only deciphering it yields the count.
  const std::string stored = platform::IniFile(file.Path()).ReadString("0001", "01");
  EXPECT_NE(stored, "10");
  EXPECT_EQ(HexDecipher(stored, LoginFileKey()), "10");
}

// Unreadable values count as zero instead of failing the load: a counter that does not decipher
// gives DomainCount 0, and a non-numeric RegCount Count gives a history count of 0.
TEST(MachineRegistrationFile, DamagedCounterCountsAsZero) {
  TempDir dir;
  // The file is written directly into the folder later passed to the constructor, under the name
  // TMachineRegistrationFile reads.
  platform::IniFile ini(dir / kMachineRegistrationFile);
  ini.WriteString("0001", "01", "not hex");
  ini.WriteString("RegCount", "Count", "many");
  ASSERT_TRUE(ini.Save());
  const TMachineRegistrationFile file(dir.path());
  EXPECT_EQ(file.DomainCount(), 0);
  EXPECT_EQ(file.History().count, 0);
}

// Every field is filled, with non-ASCII texts to check the wire encoding and a mixed-case domain
// to check that it is normalized.
RegistrationForm Form() {
  RegistrationForm f;
  f.nickname = "小明";
  f.email = "a@b.c";
  f.country = "中国";
  f.age = "20";
  f.sex = "男";
  f.province = "上海";
  f.city = "浦东";
  f.full_name = "Name";
  f.mobile = "123";
  f.address = "Road 1";
  f.description = "hi";
  f.password = "secret";
  f.add_policy = 1;
  f.question = 3;
  f.answer = "team";
  f.id_card = "X1";
  f.typed_code = "123456";
  f.domain = "MySite";
  return f;
}

// Skips the four-byte command code at the start of the record, splits the remaining fields and
// collects each field's tag in order.
std::vector<std::int32_t> Tags(const Bytes& record) {
  FieldList fields;
  SplitFields(std::string_view(record).substr(4), fields);
  std::vector<std::int32_t> tags;
  for (const Bytes& body : fields) tags.push_back(FieldTag(body));
  return tags;
}

// The base record has a fixed tag order; the two flags append 197 (the normalized domain) and 206
// in that order.
TEST(RegisterCommand, FieldOrderDomainAndEdition) {
  const std::vector<std::int32_t> base = {79,  98,  99,  102, 103, 104, 105, 101, 106, 107,
                                          108, 110, 111, 52,  112, 100, 113, 109, 188};
  EXPECT_EQ(Tags(BuildRegisterCommand(Form(), false, false)), base);
  std::vector<std::int32_t> full = base;
  full.push_back(197);
  full.push_back(206);
  const Bytes record = BuildRegisterCommand(Form(), true, true);
  EXPECT_EQ(Tags(record), full);
  const TSocketTransmitParams r({}, record);
  // The register record uses command code 4.
  EXPECT_EQ(r.Code(), 4);
  EXPECT_EQ(r.Text(79), "1");
  EXPECT_EQ(r.Text(98), "0");
  EXPECT_EQ(r.Text(99), "\xd0\xa1\xc3\xf7") << "texts go on the wire in GBK";
  EXPECT_EQ(r.Text(52), "secret") << "the register record carries the password plain";
  EXPECT_EQ(r.Text(100), "3");
  EXPECT_EQ(r.Text(188), "123456");
  EXPECT_EQ(r.Text(197), "mysite");
  EXPECT_EQ(r.Text(206), "1");
}

// An OK reply with tag 130 yields the account, and tag 197 "1" or "0" means registered or taken,
// absent meaning no domain asked; a failure with tag 188 is a code error, without it a plain
// failure; an empty reply counts as no reply.
TEST(RegisterReply, Outcomes) {
  const auto parse = [](const Bytes& reply) { return ParseRegisterReply(reply); };
  RegisterOutcome ok = parse(RecordBuilder(kReplyOk).Add(130, "10007").Add(197, "1").Take());
  EXPECT_EQ(ok.status, RegisterStatus::kOk);
  EXPECT_EQ(ok.account, "10007");
  EXPECT_EQ(ok.domain, DomainResult::kRegistered);
  EXPECT_EQ(parse(RecordBuilder(kReplyOk).Add(130, "1").Add(197, "0").Take()).domain,
            DomainResult::kTaken);
  EXPECT_EQ(parse(RecordBuilder(kReplyOk).Add(130, "1").Take()).domain, DomainResult::kNone);
  EXPECT_EQ(parse(RecordBuilder(kReplyFail).Add(188, "Err").Take()).status,
            RegisterStatus::kCodeError);
  EXPECT_EQ(parse(RecordBuilder(kReplyFail).Take()).status, RegisterStatus::kFailed);
  EXPECT_EQ(parse({}).status, RegisterStatus::kNoReply);
  EXPECT_EQ(parse(RecordBuilder(kReplyOk).Take()).status, RegisterStatus::kFailed)
      << "an OK reply without a number gave us no account";
}

}  // namespace
}  // namespace corvane::net
