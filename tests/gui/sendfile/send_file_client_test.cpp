// Offering a file to a friend between two windowed clients composed as the
// program composes them, logged in to the real server: the friend tree's and
// the chat window's "send file", the receive window and the download it
// starts from the sender alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/chat_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "contacts/ui/friend_page.h"
#include "contacts/ui/friend_tree.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "sendfile/ui/form_recv_file.h"
#include "sendfile/ui/send_file_attachment.h"
#include "share/file_id.h"
#include "share/ui/transfer_attachment.h"
#include "support_temp_dir.h"

namespace corvane::sendfile::ui {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::WriteFileBytes;

// One logged-in client. The client object gets a reference to this struct's dialogs, which return
// the file picker answers the test sets and record every message, question and picker title the
// client shows.
struct Running {
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
  app::ui::RecordingDialogs dialogs;

  contacts::TAllGroups& Groups() { return parts.contacts->Groups(); }
  TSendFileAttachment& SendFile() { return *parts.send_file; }
  share::TTCPTransFile& Transfer() { return parts.transfers->Transfer(); }
  contacts::ui::TFriendTree& Tree() { return parts.contacts->Page()->Tree(); }
  // The user's status in this client's friend list; -1 when it is not there.
  int StatusOf(const std::string& user) {
    // The lookup and the read of Status happen under the groups' lock. The tests take the same
    // lock before changing SameLan or Direct.
    std::lock_guard guard(Groups().Lock());
    const contacts::TAUser* found = Groups().FindUser(user);
    return found ? found->Status : -1;
  }
};

class SendFileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server must be up before Admin can create the accounts and before either client logs in.
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    // Two accounts, 10000 "alpha" and 10001 "beta". The nickname and account show up together in
    // B's receive window as "alpha(10000)".
    for (const auto& [account, nick] : {std::pair{"10000", "alpha"}, std::pair{"10001", "beta"}}) {
      const auto made = server.Admin({"create-account", "--account", account, "--password", "demo", "--nick", nick});
      ASSERT_EQ(made.exit_code, 0) << made.err;
    }
    LogIn(a, "10000");
    LogIn(b, "10001");
    // A adds B (who lets anyone add): both lists hold the other, online.
    contacts::TFriendRequests& requests = a.parts.contacts->Requests();
    const auto found = requests.Search("10001");
    ASSERT_TRUE(found && !found->Rows().empty());
    // The first search row is added with empty request text.
    requests.Add(found->Rows()[0], "");
    // Both statuses must be positive and A's tree must hold B's item. OfferFromTree selects that
    // item, so it needs it to exist.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a.StatusOf("10001") > 0 && b.StatusOf("10000") > 0 && a.Tree().UserItem("10001"); }, 15000));
    // What the first login showed is not this test's.
    a.dialogs.messages.clear();
    b.dialogs.messages.clear();
  }

  void TearDown() override {
    // Receive windows are top-level widgets. Any still open at the end of a test is closed here.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<TFormRecvFile*>(widget)) widget->close();
  }

  void LogIn(Running& running, const std::string& account) {
    // Each client gets a setup named "sys" plus its account, e.g. "sys10001", under the same
    // temporary folder.
    const net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path(), "sys" + account);
    running.client = std::make_unique<net::ui::TCorvaneClient>(setup, running.dialogs);
    // The parts are composed around the client before the auto-login is saved. Open and StartLogin
    // then use the server's main port and the password "demo".
    running.parts = client::ui::ComposeClient(*running.client);
    corvane::testing::SaveAutoLogin(*running.client, server.MainPort(), account, "demo");
    running.client->Open();
    running.client->StartLogin();
    // Login has up to 30 s to finish startup. A failure here stops SetUp before the friend
    // request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.client->MainForm().StartupComplete(); }, 30000));
  }

  // "传送文件(&S)" on the friend in A's tree.
  void OfferFromTree(const std::string& user) {
    contacts::ui::TFriendTree& tree = a.Tree();
    // SendFileToSelected acts on the tree's current item, so the friend is selected first.
    tree.setCurrentItem(tree.UserItem(user));
    tree.SendFileToSelected();
  }

  // Waits until B shows `count` receive windows.
  bool ReceiveWindowsReach(int count) {
    const bool reached = QTest::qWaitFor(
        [&] { return b.SendFile().ReceiveWindows().size() == static_cast<qsizetype>(count); }, 10000);
    return reached;
  }

  fs::path Offered(const std::string& name, std::size_t size, char fill) {
    const fs::path path = dir / "outbox" / name;
    WriteFileBytes(path, std::string(size, fill));
    return path;
  }

  corvane::testing::ServerProcess server;
  corvane::testing::TempDir dir;
  Running a;
  Running b;
};

TEST_F(SendFileClientTest, OfflineFriendsGetNothingUnreachableOnesAMessageAndTooLargeFilesAreRefused) {
  // open_answer is the path the recording dialogs hand back when the client asks for a file to
  // send.
  a.dialogs.open_answer = QString::fromStdString(Offered("a.MP3", 4173, 'a').string());
  // With B at status 0, A sees B offline. Offering then shows no message and never opens the file
  // picker.
  b.client->MainForm().ChangeStatus(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.StatusOf("10001") == 0; }, 10000));
  OfferFromTree("10001");
  EXPECT_TRUE(a.dialogs.messages.empty());
  EXPECT_TRUE(a.dialogs.file_titles.empty()) << "no file is asked for";

  b.client->MainForm().ChangeStatus(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.StatusOf("10001") == 1; }, 10000));
  {
    std::lock_guard guard(a.Groups().Lock());
    contacts::TAUser* beta = a.Groups().FindUser("10001");
    // Back online but neither on the same LAN nor direct: the offer stops after one error message,
    // still before any file is asked for.
    beta->SameLan = false;
    beta->Direct = 0;
  }
  OfferFromTree("10001");
  ASSERT_EQ(a.dialogs.messages.size(), 1u);
  EXPECT_EQ(a.dialogs.messages[0].text, "双方不能直连,不能发送文件!");
  EXPECT_EQ(a.dialogs.messages[0].title, "发送错误");
  EXPECT_TRUE(a.dialogs.file_titles.empty());

  // Reachable again, but the chosen file is 2 GiB: its size cannot travel.
  {
    std::lock_guard guard(a.Groups().Lock());
    // Only SameLan is restored and Direct stays 0, and that is enough to reach the file picker.
    a.Groups().FindUser("10001")->SameLan = true;
  }
  const fs::path big = dir / "outbox" / "big.iso";
  WriteFileBytes(big, "");
  // 2 GiB is 2,147,483,648 bytes, one more than the largest signed 32-bit value. Resizing makes a
  // sparse file, so it takes no real disk space.
  fs::resize_file(big, 2ULL * 1024 * 1024 * 1024);  // sparse
  a.dialogs.open_answer = QString::fromStdString(big.string());
  OfferFromTree("10001");
  EXPECT_EQ(a.dialogs.file_titles.size(), 1u);
  ASSERT_EQ(a.dialogs.messages.size(), 2u);
  EXPECT_EQ(a.dialogs.messages[1].text, "文件太大,不能发送2GB或更大的文件!");
  // The 300 ms pause gives a stray offer time to reach B before the test checks that B has no
  // window.
  QTest::qWait(300);
  EXPECT_TRUE(b.SendFile().ReceiveWindows().isEmpty());
  EXPECT_EQ(a.Transfer().Offered().Count(), 0u) << "nothing was offered";
}

TEST_F(SendFileClientTest, AnAcceptedOfferArrivesUnderTheChosenNameWithTheOfferedExtension) {
  const fs::path song = Offered("a.MP3", 4173, 'a');
  a.dialogs.open_answer = QString::fromStdString(song.string());
  OfferFromTree("10001");
  ASSERT_TRUE(ReceiveWindowsReach(1));
  TFormRecvFile* window = b.SendFile().ReceiveWindows()[0];
  EXPECT_EQ(window->windowTitle(), "接受文件...");
  // 4173 bytes / 1024 = 4.075..., which the window shows as 4.08KB.
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lbSendCap"))->text(),
            "您的好友\"alpha(10000)\"发送文件 \"a.MP3\"(大小:4.08KB) 给您，是否接受？");

  // Saved as "b": the offered extension is added.
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  // B saves under the bare name "b". The offered ".MP3" is expected to be added, giving b.MP3.
  b.dialogs.save_answer = QString::fromStdString((inbox / "b").string());
  window->findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
  // The save filter is built from the offered extension, and the proposed name is the offered file
  // name.
  EXPECT_EQ(b.dialogs.save_filter, "*.MP3文件 (*.MP3)");
  EXPECT_TRUE(b.dialogs.save_proposed.endsWith("/a.MP3")) << b.dialogs.save_proposed.toStdString();
  // Accepting closes the window, and the download then runs on its own until the bytes match.
  EXPECT_TRUE(ReceiveWindowsReach(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(inbox / "b.MP3") == std::string(4173, 'a'); }, 30000));

  // From the chat window, saved as "d.mp3": the name stays.
  const fs::path other = Offered("c.MP3", 9000, 'c');
  a.dialogs.open_answer = QString::fromStdString(other.string());
  // The second offer goes through the chat window's "actSendFile" action rather than the friend
  // tree.
  contacts::ui::TChatForm* chat = a.parts.chat->OpenChat("10001");
  ASSERT_NE(chat, nullptr);
  QAction* send = chat->findChild<QAction*>(QStringLiteral("actSendFile"));
  ASSERT_NE(send, nullptr);
  send->trigger();
  ASSERT_TRUE(ReceiveWindowsReach(1));
  b.dialogs.save_answer = QString::fromStdString((inbox / "d.mp3").string());
  b.SendFile().ReceiveWindows()[0]->AcceptOffer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(inbox / "d.mp3") == std::string(9000, 'c'); }, 30000));
  // The chosen name already ends in ".mp3", differing from ".MP3" only in case, so no second
  // extension is added.
  EXPECT_FALSE(fs::exists(inbox / "d.mp3.MP3"));
  chat->close();
}

TEST_F(SendFileClientTest, TwoOffersOfOneFileOpenTwoWindowsAndRefusingStartsNothing) {
  const fs::path song = Offered("a.MP3", 4173, 'a');
  a.dialogs.open_answer = QString::fromStdString(song.string());
  OfferFromTree("10001");
  OfferFromTree("10001");
  ASSERT_TRUE(ReceiveWindowsReach(2));
  // Both offers are of the same file, so they share one file ID built from its name and size.
  const std::string id = share::MakeFileID("a.MP3", 4173);
  for (TFormRecvFile* window : b.SendFile().ReceiveWindows())
    window->findChild<QPushButton*>(QStringLiteral("btnRefuse"))->click();
  EXPECT_TRUE(ReceiveWindowsReach(0));
  EXPECT_TRUE(b.dialogs.file_titles.empty()) << "refusing asks nothing";
  // Refusing both windows leaves B with no download under that ID.
  EXPECT_FALSE(b.Transfer().GetDownloadProgress(id));
  QTest::qWait(500);
  // After 500 ms A still holds no upload, so refusing never reached the sender.
  EXPECT_EQ(a.Transfer().Uploads().UploadCount(), 0u) << "nothing was asked of the sender";
}

TEST_F(SendFileClientTest, AWindowLeftAloneClosesAfterAMinuteAndStartsNothing) {
  a.dialogs.open_answer = QString::fromStdString(Offered("a.MP3", 4173, 'a').string());
  OfferFromTree("10001");
  ASSERT_TRUE(ReceiveWindowsReach(1));
  auto* timer = b.SendFile().ReceiveWindows()[0]->findChild<QTimer*>(QStringLiteral("tmrTimeOut"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  // The interval is one minute, and more than 55 s remain, so the timer started when the window
  // opened.
  EXPECT_EQ(timer->interval(), 60000);
  EXPECT_GT(timer->remainingTime(), 55000);
  // The minute, passed quickly.
  timer->start(20);
  EXPECT_TRUE(ReceiveWindowsReach(0));
  EXPECT_TRUE(b.dialogs.file_titles.empty());
  EXPECT_FALSE(b.Transfer().GetDownloadProgress(share::MakeFileID("a.MP3", 4173)));
}

TEST_F(SendFileClientTest, AcceptingAfterTheSenderLeftTheListSaysSo) {
  a.dialogs.open_answer = QString::fromStdString(Offered("a.MP3", 4173, 'a').string());
  OfferFromTree("10001");
  ASSERT_TRUE(ReceiveWindowsReach(1));
  {
    std::lock_guard guard(b.Groups().Lock());
    // B drops A from its own list only, under the lock, while the offer window stays open.
    const auto removed = b.Groups().FindGroupOfUser("10000")->RemoveUser("10000");
    ASSERT_NE(removed, nullptr);
  }
  // Accepting now shows one message, opens no save picker, and still closes the window.
  b.SendFile().ReceiveWindows()[0]->AcceptOffer();
  ASSERT_EQ(b.dialogs.messages.size(), 1u);
  EXPECT_EQ(b.dialogs.messages[0].text, "好友: alpha(10000)已下线,不能再接受");
  EXPECT_EQ(b.dialogs.messages[0].title, "不能接受");
  EXPECT_TRUE(b.dialogs.file_titles.empty());
  EXPECT_TRUE(ReceiveWindowsReach(0));
}

}  // namespace
}  // namespace corvane::sendfile::ui
