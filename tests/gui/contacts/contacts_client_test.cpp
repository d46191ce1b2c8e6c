// The contact list inside the running client, against the real server: two
// windowed clients with the contacts attached. One finds the other with the
// find-and-add wizard, the other approves in its approval window, and both
// friend trees show the other online; status changes reach the other tree and
// the friend-online pop-up; the group file is written at shutdown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/ui/main_form.h"
#include "app/ui/form_corvane_msg.h"
#include "contacts/ui/add_user_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "contacts/ui/form_validate_fri.h"
#include "contacts/ui/tell_msg_frm.h"
#include "contacts_gui_rig.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "client_folders.h"

namespace corvane::contacts::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

struct Running {
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TContactsAttachment* contacts = nullptr;
  std::vector<bool> outcomes;
};

class ContactsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    for (const auto& [account, nick] : {std::pair{"10000", "alpha"}, std::pair{"10001", "beta"}}) {
      const auto made = server.Admin({"create-account", "--account", account, "--password", "demo", "--nick", nick});
      ASSERT_EQ(made.exit_code, 0) << made.err;
    }
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<TFormValidateFri*>(widget) || qobject_cast<TAddUserForm*>(widget)) widget->hide();
    testing::CloseNotice();
  }

  // A logged-in windowed client with the contacts attached.
  void LogIn(Running& running, const std::string& account) {
    const net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path(), "sys" + account);
    running.client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    auto attachment = std::make_unique<TContactsAttachment>();
    running.contacts = attachment.get();
    running.client->Attach(std::move(attachment));
    corvane::testing::SaveAutoLogin(*running.client, server.MainPort(), account, "demo");
    running.client->Open();
    QObject::connect(running.client.get(), &net::ui::TCorvaneClient::LoginFinished,
                     [&running](bool ok) { running.outcomes.push_back(ok); });
    running.client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return running.contacts->FriendListLoaded() && running.client->MainForm().StartupComplete(); }, 30000));
  }

  // The own profile's add-friend policy (0: approval needed), set through
  // the engine the profile window uses.
  static bool SetPolicy(Running& running, int policy) {
    TProfileClient& profiles = running.contacts->Profiles();
    const net::OwnUser me = running.client->State().Me();
    const auto loaded = profiles.Load(me.account, me.password);
    if (!loaded) return false;
    ProfileEdit edit;
    edit.nick_name = loaded->profile.nick_name;
    edit.add_policy = policy;
    edit.picture = loaded->picture;
    return profiles.Update(edit, loaded->profile.nick_name).accepted;
  }

  static QString CaptionOf(Running& running, const std::string& user) {
    QTreeWidgetItem* item = running.contacts->Page()->Tree().UserItem(user);
    return item ? item->text(0) : QString();
  }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
};

TEST_F(ContactsClientTest, FindAskApproveAndBothTreesShowTheOtherOnline) {
  Running a, b;
  LogIn(a, "10000");
  LogIn(b, "10001");
  ASSERT_TRUE(SetPolicy(b, 0));
  // The friend tree sits on the first page of the main window.
  TFriendPage* page = a.contacts->Page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget()->objectName(), "friendsPage");
  EXPECT_EQ(page->Tree().topLevelItem(0)->text(0), "我的好友");

  // A looks for B and asks.
  a.contacts->OpenFindContact(QStringLiteral("10001"));
  TAddUserForm* wizard = TAddUserForm::Instance();
  ASSERT_NE(wizard, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->Page() == 1 && !wizard->Busy(); }, 10000));
  auto* list = wizard->findChild<QTableView*>(QStringLiteral("lvResults"));
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->index(0, 1).data().toString(), "beta");
  wizard->Next();
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->Page() == 2; }, 10000));
  EXPECT_EQ(wizard->findChild<QLabel*>(QStringLiteral("lbOutcome"))->text(),
            "10001 - 对方要求身份验证,请等待对方同意!");
  wizard->close();

  // B's approval window comes up by itself (MsgAutoShow) and approves.
  TFormValidateFri* approval = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TFormValidateFri*>(widget); window && window->isVisible()) approval = window;
    return approval != nullptr;
  }, 10000));
  EXPECT_EQ(approval->Requester().UserName, "10000");
  approval->Approve();

  EXPECT_TRUE(QTest::qWaitFor([&] { return CaptionOf(b, "10000") == "alpha(在线)"; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return CaptionOf(a, "10001") == "beta(在线)"; }, 10000));
  EXPECT_EQ(a.contacts->Page()->Tree().UserItem("10001")->parent()->text(0), "我的好友");

  // B goes offline from its status menu: A's tree follows.
  b.client->MainForm().ChangeStatus(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CaptionOf(a, "10001") == "beta(离线)"; }, 10000));
  EXPECT_EQ(a.contacts->Page()->Tree().UserItem("10001")->data(0, TFriendTree::kImageRole).toInt(),
            TFriendTree::kUserOffline);

  // Back online: with "ShowFriLoad" on, A gets the friend-online pop-up.
  a.client->Options().user.show_friend_login = true;
  b.client->MainForm().ChangeStatus(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CaptionOf(a, "10001") == "beta(在线)"; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([] { return TTellMsgFrm::ShowsNick(QStringLiteral("beta")); }, 5000));
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* popup = qobject_cast<TTellMsgFrm*>(widget)) popup->close();

  // The shutdown step writes A's group file with B in "我的好友".
  a.client->Hooks().save_state();
  std::ifstream file(GroupFilePath(dir / "home" / "10000", a.client->Options().login.server));
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("UserName0=10001"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace corvane::contacts::ui
