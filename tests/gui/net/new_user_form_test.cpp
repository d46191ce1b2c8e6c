// The registration wizard against the real server: the code fetched when it
// opens, the checks of "下一步" in their order, and a registration.

#include "net/ui/new_user_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/recording_dialogs.h"
#include "integration/server_process.h"
#include "support_temp_dir.h"

namespace corvane::net::ui {
namespace {
using app::ui::RecordingDialogs;
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;

class NewUserFormTest : public ::testing::Test {
 protected:
  // The server must be running before the config is built, since the server option takes its main
  // port. An ASSERT failure here stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = "127.0.0.1:" + std::to_string(server.MainPort());
    config.wait_reply_ms = 800;
    dm = std::make_unique<TClientCommandDM>(config);
    dm->Open();
  }

  // The ASSERT returns from this helper early when no QLineEdit has that object name, so a wrong
  // name fails the test instead of dereferencing null; the name is streamed to show which field
  // was missing.
  static void Type(TNewUserForm& form, const char* name, const QString& text) {
    auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
  }

  // Returns an empty string when nothing was recorded, so the startsWith checks below fail rather
  // than index an empty vector.
  QString LastMessage() const { return dialogs.messages.empty() ? QString() : dialogs.messages.back().text; }

  ServerProcess server;
  TempDir dir;
  std::unique_ptr<TClientCommandDM> dm;
  RecordingDialogs dialogs;
};

TEST_F(NewUserFormTest, ChecksInOrderThenRegisters) {
  TNewUserForm form(*dm, dir / "system", false, dialogs);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("注册新用户 - 基本信息"));
  // The code reads "000000" until the fetch started by the constructor completes; the wait below
  // ends once FetchingCode turns false.
  EXPECT_EQ(form.VerificationCode(), QStringLiteral("000000"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.FetchingCode(); }, 15000));
  const QString code = form.VerificationCode();
  ASSERT_NE(code, QStringLiteral("000000"));
  auto* picture = form.findChild<QLabel*>(QStringLiteral("codePicture"));
  EXPECT_EQ(picture->text(), code);
  EXPECT_TRUE(picture->font().bold() && picture->font().underline());

  auto* next = form.findChild<QPushButton*>(QStringLiteral("next"));
  EXPECT_FALSE(next->isEnabled());  // no nickname yet
  Type(form, "nick", QStringLiteral("新人"));
  EXPECT_TRUE(next->isEnabled());
  // No domain: asked; "是" stays on the page to type one.
  dialogs.answer_yes = true;
  // With the domain empty, Next asks a question; answering yes keeps the form on the basic page.
  form.Next();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].title, QStringLiteral("提示注册"));
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kBasicPage);
  Type(form, "domain", QStringLiteral("a.b"));
  form.Next();
  EXPECT_EQ(LastMessage(), QStringLiteral("域名: a.b 格式错误,长度必须小于等于20,不能包含\".\"和\"/\"!"));
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kBasicPage);
  // Clearing the domain and answering no to the same question lets Next move on to the contact
  // page.
  Type(form, "domain", QString());
  dialogs.answer_yes = false;
  form.Next();
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kContactPage);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("注册新用户 - 交友信息"));
  form.Next();
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kSecurityPage);

  // Password first, then the code, the answer and the identity card: each
  // step fills one more field and meets the next check.
  struct Step {
    const char* field;  // filled before "下一步"; nullptr for none
    QString value;
    QString message_start;
  };
  // Each row fills at most one field and then presses Next, so the checks must run in this order:
  // row three types a confirmation equal to "pw1", the password check passes, and the code check
  // is the next to fail. Every failure shows an "出错" message and leaves the form on the security
  // page.
  const Step steps[] = {
      {nullptr, QString(), QStringLiteral("密码出错或密码确认出错")},
      {"password", QStringLiteral("pw1"), QStringLiteral("密码出错或密码确认出错")},
      {"confirmation", QStringLiteral("pw1"), QStringLiteral("较验码不正确")},
      {"typedCode", code, QStringLiteral("密码提示答案不能为空!")},
      {"answer", QStringLiteral("蓝"), QStringLiteral("证件号码不能为空!")},
  };
  for (const Step& step : steps) {
    if (step.field != nullptr) Type(form, step.field, step.value);
    form.Next();
    EXPECT_TRUE(LastMessage().startsWith(step.message_start)) << LastMessage().toStdString();
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("出错"));
    EXPECT_EQ(form.CurrentPage(), TNewUserForm::kSecurityPage);
  }
  Type(form, "idCard", QStringLiteral("110101"));
  // Refusing the last confirmation stays on the page.
  dialogs.answer_yes = false;
  // The count taken here lets the assertion below require exactly one new question from this Next.
  const std::size_t asked = dialogs.questions.size();
  form.Next();
  ASSERT_EQ(dialogs.questions.size(), asked + 1);
  EXPECT_EQ(dialogs.questions.back().title, QStringLiteral("确认"));
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kSecurityPage);

  dialogs.answer_yes = true;
  QString account, password;
  QObject::connect(&form, &TNewUserForm::Registered, [&](const QString& a, const QString& p) {
    account = a;
    password = p;
  });
  // Accepting the confirmation sends the registration: the form shows the waiting page at once and
  // reaches the result page only when the reply arrives.
  form.Next();
  EXPECT_EQ(form.CurrentPage(), TNewUserForm::kWaitingPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentPage() == TNewUserForm::kResultPage; }, 15000));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("resultText"))->text(), QStringLiteral("审请成功!您的注册号为:"));
  const QString number = form.findChild<QLabel*>(QStringLiteral("resultNumber"))->text();
  EXPECT_FALSE(number.isEmpty());
  EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("back"))->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("cancel"))->text(), QStringLiteral("完成(&F)"));
  // The Registered signal has already fired by this point; its account must equal the number shown
  // on the result page, and its password the one typed.
  form.reject();
  EXPECT_EQ(account, number);
  EXPECT_EQ(password, QStringLiteral("pw1"));
  // The machine now remembers this minute's registration: a second one waits.
  TNewUserForm again(*dm, dir / "system", false, dialogs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.FetchingCode(); }, 15000));
  Type(again, "nick", QStringLiteral("again"));
  dialogs.answer_yes = false;
  again.Next();
  again.Next();
  Type(again, "password", QStringLiteral("pw2"));
  Type(again, "confirmation", QStringLiteral("pw2"));
  Type(again, "typedCode", again.VerificationCode());
  Type(again, "answer", QStringLiteral("x"));
  Type(again, "idCard", QStringLiteral("y"));
  again.Next();
  EXPECT_EQ(LastMessage(), QStringLiteral("为了保证岚川资源,每分钟只能注册一个帐号,请稍后再注册."));
  EXPECT_EQ(again.CurrentPage(), TNewUserForm::kSecurityPage);
}

}  // namespace
}  // namespace corvane::net::ui
