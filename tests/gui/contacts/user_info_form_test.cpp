// The profile window: loading (and its failure), the two modes, the checks
// before an own update, the update's outcomes, the registration data.
#include "contacts/ui/user_info_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <atomic>
#include <mutex>

#include "app/region_table.h"
#include "contacts_gui_rig.h"

namespace corvane::contacts::ui {
namespace {

// Builds the registration blob: the day number as four little-endian bytes, then the site name.
// 38000 is 0x00009470, giving bytes 0x70, 0x94, 0, 0. The form shows day 38000 as 14 January 2004.
std::string Registration(std::int32_t day, const std::string& site) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((day >> (8 * i)) & 0xFF);
  return bytes + site;
}

class UserInfoFormTest : public ::testing::Test, protected testing::ContactsGuiRig {
 protected:
  TUserInfoForm::Actions Actions() {
    TUserInfoForm::Actions actions;
    // A failed load returns nullopt. A non-empty password makes the profile the user's own.
    // Picture 7 is later checked in the sent edit.
    actions.load = [this](const std::string& account, const std::string& password) -> std::optional<LoadedProfile> {
      if (!load_ok) return std::nullopt;
      LoadedProfile loaded;
      loaded.profile = profile;
      loaded.profile.user_name = account;
      loaded.own = !password.empty();
      loaded.picture = 7;
      return loaded;
    };
    // Records each edit together with the nick the window passed in. The nick counts as changed
    // when the edited nick differs from it.
    actions.update = [this](const ProfileEdit& edit, const std::string& nick) {
      std::lock_guard lock(lock_);
      updates.push_back(edit);
      nick_at_opening = nick;
      TProfileClient::Outcome outcome;
      outcome.accepted = update_ok;
      outcome.nick_changed = edit.nick_name != nick;
      return outcome;
    };
    // The old-password field is checked against this value, which is why own profiles are opened
    // with "secret".
    actions.own_password = [] { return std::string("secret"); };
    // Empty by default, so the protection checks find no identity number on file.
    actions.own_id_number = [this] { return own_id; };
    // Records the password handed back plus " nick" when the nick changed.
    actions.updated = [this](const std::string& password, bool nick_changed) {
      updated.push_back(password + (nick_changed ? " nick" : ""));
    };
    actions.open_site = [this](const QString& address) { sites.push_back(address); };
    actions.site_domain = QStringLiteral("corvane.example");
    return actions;
  }

  // Opens and waits for the load; the window, or null when it failed.
  TUserInfoForm* Open(const std::string& password) {
    // The window comes back before its load has finished. The Loaded signal's argument says
    // whether the load worked.
    TUserInfoForm* window = TUserInfoForm::OpenProfile(Actions(), dialogs, "10002", password);
    QSignalSpy loaded(window, &TUserInfoForm::Loaded);
    EXPECT_TRUE(loaded.wait(5000));
    opened = window;
    // opened is set even when loading failed, so a test can wait for the window to be deleted.
    return loaded.value(0).value(0).toBool() ? window : nullptr;
  }
  // Closes any window still open and flushes deferred deletes so that no window outlives its test.
  void TearDown() override {
    if (opened) opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <typename T>
  T* Find(const char* name) {
    return opened->findChild<T*>(QLatin1String(name));
  }
  // Waits for UpdateFinished because updates run asynchronously.
  void UpdateAndWait() {
    QSignalSpy finished(opened.data(), &TUserInfoForm::UpdateFinished);
    opened->Update();
    ASSERT_TRUE(finished.wait(5000));
  }

  // The email is mixed case and the site name padded with spaces, so the tests can see the form
  // lower-case the one and trim the other.
  UserProfile profile = [] {
    UserProfile p;
    p.nick_name = "小明";
    p.status = 1;
    p.email = "Ming@Example.COM";
    p.city = "上海";
    p.add_policy = 2;
    p.question = 3;
    p.registration = Registration(38000, " mysite ");
    return p;
  }();
  std::atomic<bool> load_ok = true;
  std::atomic<bool> update_ok = true;
  std::string own_id;
  std::mutex lock_;
  std::vector<ProfileEdit> updates;
  std::string nick_at_opening;
  std::vector<std::string> updated;
  QStringList sites;
  QPointer<TUserInfoForm> opened;
};

TEST_F(UserInfoFormTest, AFailedLoadShowsTheNoticeAndNoWindow) {
  load_ok = false;
  EXPECT_EQ(Open(""), nullptr);
  EXPECT_EQ(testing::NoticeShown(), "向服务器读取用户数据出错!");
  // The failed window deletes itself with a deferred delete, so the wait keeps flushing those
  // events.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened.isNull();
  }));
}

TEST_F(UserInfoFormTest, AnotherUsersProfileIsReadOnlyWithoutTheSecurityPage) {
  ASSERT_NE(Open(""), nullptr);
  EXPECT_TRUE(opened->isVisible());
  EXPECT_EQ(opened->windowTitle(), "用户资料");
  auto* tabs = opened->findChild<QTabWidget*>();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(tabs->tabText(0), "基本信息");
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_TRUE(Find<QLineEdit>("edtNickName")->isReadOnly());
  // A read-only field gets a grey base colour (0xE9, 0xE9, 0xE9) and the combo boxes are disabled.
  EXPECT_EQ(Find<QLineEdit>("edtNickName")->palette().color(QPalette::Base), QColor(0xE9, 0xE9, 0xE9));
  EXPECT_FALSE(Find<QComboBox>("edtCity")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>("edtNickName")->text(), "小明");
  EXPECT_EQ(Find<QLineEdit>("EdtUserSta")->text(), "在线");
  EXPECT_EQ(Find<QLineEdit>("edtEmail")->text(), "ming@example.com");
  EXPECT_EQ(Find<QLineEdit>("edtUserName")->text(), "10002");
  EXPECT_EQ(Find<QLineEdit>("EdtRegDate")->text(),
            QLocale::system().toString(QDate(2004, 1, 14), QLocale::ShortFormat));
  // " mysite " is trimmed before the domain is joined to it.
  EXPECT_EQ(Find<QLineEdit>("EdtWebName")->text(), "http://mysite.corvane.example");
  Find<QPushButton>("btnVisit")->click();
  EXPECT_EQ(sites, QStringList{"http://mysite.corvane.example"});

  // "更新(&R)" reloads someone else's profile and sends nothing.
  profile.nick_name = "小明2";
  QSignalSpy loaded(opened.data(), &TUserInfoForm::Loaded);
  opened->Update();
  ASSERT_TRUE(loaded.wait(5000));
  EXPECT_EQ(Find<QLineEdit>("edtNickName")->text(), "小明2");
  EXPECT_TRUE(updates.empty());
}

TEST_F(UserInfoFormTest, WithoutASiteNameVisitDoesNothing) {
  // A site name of spaces only counts as no site: a notice text replaces the address and Visit
  // opens nothing.
  profile.registration = Registration(38000, "  ");
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(Find<QLineEdit>("EdtWebName")->text(), "未注册岚川域名");
  Find<QPushButton>("btnVisit")->click();
  EXPECT_TRUE(sites.isEmpty());
}

TEST_F(UserInfoFormTest, RegionBoxesFollowTheRegionTable) {
  profile.country = "中国";
  profile.province.clear();
  profile.city.clear();
  ASSERT_NE(Open("secret"), nullptr);
  auto* country = Find<QComboBox>("edtCountry");
  auto* province = Find<QComboBox>("edtProvince");
  auto* city = Find<QComboBox>("edtCity");
  const auto items = [](QComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
    return texts;
  };
  // The province box holds the provinces of the chosen country, and the city box the cities of the
  // first province.
  EXPECT_EQ(country->currentText(), "中国");
  const std::vector<std::string> provinces = app::ProvincesOf("中国");
  ASSERT_FALSE(provinces.empty());
  EXPECT_EQ(items(province), provinces);
  EXPECT_EQ(items(city), app::CitiesOf(provinces.front()));

  // Changing the province refills the city list from the region table.
  province->setCurrentText(QStringLiteral("国外"));
  EXPECT_EQ(items(city), app::CitiesOf("国外"));
  EXPECT_FALSE(items(city).empty());

  country->setEditText(QStringLiteral("日本"));  // any other country empties the province list
  EXPECT_EQ(province->count(), 0);
}

TEST_F(UserInfoFormTest, AWrongOldPasswordSendsNothing) {
  ASSERT_NE(Open("secret"), nullptr);
  auto* tabs = opened->findChild<QTabWidget*>();
  EXPECT_TRUE(tabs->isTabVisible(1));
  EXPECT_FALSE(Find<QLineEdit>("edtNickName")->isReadOnly());
  // The old-password field stays disabled until the change-password box is checked.
  EXPECT_FALSE(Find<QLineEdit>("edtOldPassword")->isEnabled());
  Find<QCheckBox>("chkChangePassword")->setChecked(true);
  EXPECT_TRUE(Find<QLineEdit>("edtOldPassword")->isEnabled());
  Find<QLineEdit>("edtOldPassword")->setText(QStringLiteral("wrong"));
  // With a wrong old password nothing is sent, and the window switches to the security tab (index
  // 1).
  opened->Update();
  EXPECT_EQ(testing::NoticeShown(), "\"旧密码\"不正确,请重新输入!");
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(updates.empty());

  Find<QLineEdit>("edtOldPassword")->setText(QStringLiteral("secret"));
  Find<QLineEdit>("edtNewPassword")->setText(QStringLiteral("new1"));
  Find<QLineEdit>("edtConfirmPassword")->setText(QStringLiteral("new2"));
  // The new and confirm passwords must match: "new1" against "new2" is refused.
  opened->Update();
  EXPECT_EQ(testing::NoticeShown(), "密码\"确认\"出错,请重新输入!");
  EXPECT_TRUE(updates.empty());
}

TEST_F(UserInfoFormTest, ProtectionWithoutAnIdNumberAsksForOne) {
  ASSERT_NE(Open("secret"), nullptr);
  // Checking protection without an identity number on file shows a hint and enables the field for
  // a new one.
  Find<QCheckBox>("chkChangeProtection")->setChecked(true);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "您的证件号码为空,请输入一个新的证件号以备以后修改密码提示使用.");
  EXPECT_EQ(dialogs.messages[0].title, "提示");
  EXPECT_TRUE(Find<QLineEdit>("EdtCardID")->isEnabled());
  // Changing the identity number is refused when none is on file, and the box is unchecked again.
  Find<QCheckBox>("chkChangeId")->setChecked(true);
  EXPECT_EQ(dialogs.messages.back().text, "您的证件号码为空,不需要修改.");
  EXPECT_FALSE(Find<QCheckBox>("chkChangeId")->isChecked());
  EXPECT_FALSE(Find<QLineEdit>("EdtNewCardID")->isEnabled());

  // Update first requires the identity field, then a new protection answer; both fail here, so
  // nothing is sent.
  opened->Update();  // the identity-card field is empty
  EXPECT_EQ(dialogs.messages.back().text, "您的\"证件号\"为空,请输入一个新的证件号码.");
  Find<QLineEdit>("EdtCardID")->setText(QStringLiteral("110101"));
  opened->Update();
  EXPECT_EQ(dialogs.messages.back().text, "密码保护的\"新答案\"不能为空,请重新输入!");
  EXPECT_EQ(dialogs.messages.back().title, "出错");
  EXPECT_TRUE(updates.empty());
}

TEST_F(UserInfoFormTest, AnAcceptedUpdateSendsTheWholeProfileAndCloses) {
  ASSERT_NE(Open("secret"), nullptr);
  // Only the city is edited; the update still sends every field from the form.
  Find<QComboBox>("edtCity")->setEditText(QStringLiteral("杭州"));
  UpdateAndWait();
  ASSERT_EQ(updates.size(), 1u);
  const ProfileEdit& edit = updates[0];
  EXPECT_EQ(edit.city, "杭州");
  EXPECT_EQ(edit.nick_name, "小明");
  EXPECT_EQ(edit.email, "ming@example.com");
  EXPECT_EQ(edit.add_policy, 2);
  EXPECT_EQ(edit.picture, 7);
  EXPECT_FALSE(edit.change_password);
  EXPECT_FALSE(edit.change_protection);
  EXPECT_EQ(nick_at_opening, "小明");
  // No password change hands back an empty string, and the unchanged nick adds no " nick".
  EXPECT_EQ(updated, std::vector<std::string>{""});
  EXPECT_EQ(testing::NoticeShown(), "服务器已经接受了您修改的信息!");
  EXPECT_TRUE(opened.isNull() || !opened->isVisible());
}

TEST_F(UserInfoFormTest, ARefusedUpdateKeepsTheWindow) {
  update_ok = false;
  ASSERT_NE(Open("secret"), nullptr);
  // A refused update leaves the window open and does not call the updated callback.
  Find<QLineEdit>("edtNickName")->setText(QStringLiteral("新名"));
  UpdateAndWait();
  EXPECT_EQ(testing::NoticeShown(), "修改信息失败!");
  EXPECT_TRUE(opened->isVisible());
  EXPECT_TRUE(updated.empty());
}

}  // namespace
}  // namespace corvane::contacts::ui
