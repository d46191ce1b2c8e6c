// Chat inside two running windowed clients against the real server: a
// message sent from one chat window opens the friend's window on the other
// side, two messages with "MsgAutoShow" off wait in one pending window that
// leaves the queue once the chat is opened, and the conversation is on the
// history page after shutdown. Hostile strangers (names that are paths, a
// flood of 60,000 datagrams) create nothing outside the user folder and leave
// a bounded group and few windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/ui/main_form.h"
#include "app/ui/message_window_queue.h"
#include "app/ui/tray_icon.h"
#include "contacts/history_store.h"
#include "contacts/rich_text.h"
#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/contacts_attachment.h"
#include "contacts_gui_rig.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "client_folders.h"
#include "contacts/chat_message.h"
#include "contacts/stranger_gate.h"
#include "integration/raw_socket.h"

namespace corvane::contacts::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

struct ChatClient {
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TContactsAttachment* contacts = nullptr;
  TChatAttachment* chat = nullptr;
};

class ChatClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    for (const auto& [account, nick] : {std::pair{"10000", "alpha"}, std::pair{"10001", "beta"}}) {
      const auto made = server.Admin({"create-account", "--account", account, "--password", "demo", "--nick", nick});
      ASSERT_EQ(made.exit_code, 0) << made.err;
    }
  }
  void TearDown() override { testing::CloseNotice(); }

  void LogIn(ChatClient& running, const std::string& account) {
    const net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path(), "sys" + account);
    running.client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    auto contacts = std::make_unique<TContactsAttachment>();
    auto chat = std::make_unique<TChatAttachment>(*contacts);
    running.contacts = contacts.get();
    running.chat = chat.get();
    running.client->Attach(std::move(contacts));
    running.client->Attach(std::move(chat));
    corvane::testing::SaveAutoLogin(*running.client, server.MainPort(), account, "demo");
    running.client->Open();
    running.client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return running.contacts->FriendListLoaded() && running.client->MainForm().StartupComplete(); }, 30000));
  }

  static bool Online(ChatClient& running, const std::string& user) {
    std::lock_guard guard(running.contacts->Groups().Lock());
    const TAUser* found = running.contacts->Groups().FindUser(user);
    return found && found->Status != 0;
  }

  static QString Shown(TChatForm* window) { return window ? window->Displayer()->toPlainText() : QString(); }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
};

TEST_F(ChatClientTest, MessagesReachTheFriendsWindowAndTheHistoryPage) {
  ChatClient a, b;
  LogIn(a, "10000");
  LogIn(b, "10001");
  // B lets anyone add it; A adds B.
  {
    TProfileClient& profiles = b.contacts->Profiles();
    const net::OwnUser me = b.client->State().Me();
    const auto loaded = profiles.Load(me.account, me.password);
    ASSERT_TRUE(loaded);
    ProfileEdit edit;
    edit.nick_name = loaded->profile.nick_name;
    edit.add_policy = 1;
    edit.picture = loaded->picture;
    ASSERT_TRUE(profiles.Update(edit, loaded->profile.nick_name).accepted);
  }
  const auto found = a.contacts->Requests().Search("10001");
  ASSERT_TRUE(found && !found->Rows().empty());
  a.contacts->Requests().Add(found->Rows()[0], "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Online(a, "10001") && Online(b, "10000"); }, 15000));

  // A writes; B's window opens by itself ("MsgAutoShow" is on).
  TChatForm* to_b = a.chat->OpenChat("10001");
  ASSERT_NE(to_b, nullptr);
  to_b->SendChat(QStringLiteral("你好 beta :)"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(b.chat->Windows()->FindWindow("10000")).contains(QStringLiteral("你好 beta")); }, 15000));
  TChatForm* from_a = b.chat->Windows()->FindWindow("10000");
  EXPECT_TRUE(from_a->isVisible());
  EXPECT_TRUE(Shown(from_a).contains(QStringLiteral("alpha : (")));

  // With "MsgAutoShow" off, two messages wait in one pending window.
  from_a->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.chat->Windows()->FindWindow("10000") == nullptr; }, 5000));
  b.client->Options().user.msg_auto_show = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !to_b->Sending(); }, 10000));
  to_b->SendChat(QStringLiteral("one"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !to_b->Sending(); }, 10000));
  to_b->SendChat(QStringLiteral("two"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(b.chat->Windows()->FindWindow("10000")).contains(QStringLiteral("two")); }, 15000));
  EXPECT_EQ(b.chat->Windows()->WindowCount(), 1);
  EXPECT_FALSE(b.chat->Windows()->FindWindow("10000")->isVisible());
  EXPECT_EQ(b.client->MainForm().MessageQueue().PendingCount(), 1);
  EXPECT_TRUE(b.client->MainForm().Tray().Cycling());

  // Opening that chat from the friend tree shows the waiting window: it leaves
  // the queue and the tray stops cycling.
  TChatForm* opened = b.chat->OpenChat("10000");
  EXPECT_EQ(opened, b.chat->Windows()->FindWindow("10000"));
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible());
  EXPECT_EQ(b.client->MainForm().MessageQueue().PendingCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !b.client->MainForm().Tray().Cycling(); }, 5000));
  EXPECT_TRUE(b.client->MainForm().Tray().ImageList() == app::ui::TrayImages::kNormal);
  EXPECT_EQ(b.client->MainForm().Tray().Index(), b.client->MainForm().OwnStatus());

  // Shutdown closes A's window, which writes its page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !to_b->Sending(); }, 10000));
  a.client->Hooks().close_chat_windows();
  const THistoryStore store(HistoryFolder(dir / "home" / "10000"), "10000", "10001");
  ASSERT_EQ(store.PageCount(), 1);
  const std::string text = ReadRtf(store.Read(0).value_or("")).PlainText();
  EXPECT_NE(text.find("你好 beta :)"), std::string::npos) << text;
  EXPECT_NE(text.find("two"), std::string::npos) << text;
}

// Resident memory of this process in kilobytes.
long ResidentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(ChatClientTest, HostileStrangersCreateNothingOutsideTheUserFolderAndStayBounded) {
  ChatClient b;
  LogIn(b, "10001");
  const int port = b.client->Dm().Port();
  const fs::path user_folder = b.client->UserFolder();
  const fs::path escape = fs::temp_directory_path() / ("corvane-escape-" + std::to_string(getpid()));
  const corvane::testing::RawSocket stranger(corvane::testing::kLoopback);
  std::int32_t serial = 1;
  const auto say = [&](const std::string& name, const std::string& text) {
    const TQQMsg message = MakeChatMessage(name, "10001", text, std::chrono::system_clock::now());
    stranger.SendPlain(port, serial++, BuildChatCommand(message, ""));
  };

  // Names that would lead out of the history folder.
  for (const std::string& name : {std::string("../../../x"), std::string(".."),
                                  "../../../../../../../../.." + escape.string(), escape.string()})
    say(name, "named by a path");
  QTest::qWait(500);
  EXPECT_EQ(b.chat->Windows()->WindowCount(), 0);

  // 60,000 datagrams, each from another claimed stranger.
  const long before_kb = ResidentKb();
  for (int i = 0; i < 60000; ++i) say(std::to_string(100000 + i), "flood");
  QTest::qWait(3000);
  const long after_kb = ResidentKb();
  RecordProperty("resident_growth_kb", std::to_string(after_kb - before_kb));
  std::printf("resident memory %ld kB before the flood, %ld kB after\n", before_kb, after_kb);
  EXPECT_LE(b.chat->Windows()->WindowCount(), static_cast<int>(TChatWindows::kMaxStrangerWindows));
  {
    std::lock_guard guard(b.contacts->Groups().Lock());
    EXPECT_LE(b.contacts->Groups().Strangers().Users.size(), StrangerGate::kMaxStrangers);
    EXPECT_FALSE(b.contacts->Groups().Strangers().Users.empty()) << "the flood reached the client";
  }

  // Closing the windows writes the strangers' pages, all inside the user folder.
  b.client->Hooks().close_chat_windows();
  EXPECT_FALSE(fs::exists(escape));
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string path = entry.path().lexically_normal().string();
    if (path.find("history") == std::string::npos) continue;
    EXPECT_EQ(path.rfind(user_folder.lexically_normal().string(), 0), 0u) << path;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

}  // namespace
}  // namespace corvane::contacts::ui
