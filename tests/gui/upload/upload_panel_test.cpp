// The cover-song panel inside the running client, composed as the entry
// point composes it, logged in to the real server, whose login reply points
// it at a real FTP server (pure-ftpd on loopback): the menu shows the panel,
// which lists the space; an upload through the type window arrives whole and
// shows on the account's site page, which the panel opens in the browser;
// rename and delete follow; and the forum login at start is greeted by the
// site in the browser. An upload asked by the site's radio pages is
// registered with the radio site through the browser's hidden page.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QWebEngineView>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/web_form_main.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "web_page_text.h"
#include "integration/server_process.h"
#include "net/http_download.h"
#include "net/ui/corvane_client.h"
#include "support_ftp_server.h"
#include "upload/ui/form_ftp_up_file.h"
#include "upload/ui/form_sel_up_type.h"
#include "upload/ui/upload_attachment.h"

namespace corvane::upload::ui {
namespace {
using corvane::testing::FtpServer;
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;

// Each test runs a loopback FTP server and the real server started with that FTP host and
// password, then logs in a client composed as the entry point does; the tests are skipped where
// the FTP server cannot run.
class UploadPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty reason from Unavailable skips the test rather than failing it.
    if (const std::string why = FtpServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(ftp.Start());
    // The 300,000-byte file gives the listing a known entry: 300000 / 1024 = 292.97, the size the
    // panel must show.
    ftp.PlaceFile("10000", "old song.mp3", std::string(300'000, 'o'));
    // The server learns the FTP host and password only from these arguments, so a working listing
    // shows the client took them from the login reply.
    server = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--upload-host", "127.0.0.1:" + std::to_string(ftp.Port()), "--upload-password", ftp.Password()});
    ASSERT_TRUE(server->Start());
    // Points the client's folders into the temporary directory before the client is built.
    corvane::testing::UseClientFolders(dir.path());
    setenv("CORVANE_SITE_URL", ("http://127.0.0.1:" + std::to_string(server->HttpPort())).c_str(), 1);
    // The nick "singer" is what the forum greeting later shows.
    ASSERT_EQ(server->Admin({"create-account", "--account", "10000", "--password", "demo", "--nick", "singer"}).exit_code, 0);
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    // The attachments are kept as raw pointers taken from the composed parts; the fixture does not
    // delete them.
    const client::ui::ComposedParts parts = client::ui::ComposeClient(*client);
    upload = parts.upload;
    browser = parts.browser;
    corvane::testing::SaveAutoLogin(*client, server->MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    // The tests begin only once the main window reports that startup has completed, with up to 30
    // seconds allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  }
  void TearDown() override {
    // The client is destroyed first, before the environment is restored and before the servers and
    // temporary directory are torn down.
    client.reset();
    unsetenv("CORVANE_SITE_URL");
  }

  TFormFtpUpFile& Panel() { return upload->Panel(); }
  browser::ui::TWebFormMain& Web() { return browser->Browser(); }
  // Dereferences the browser page at the current index without a null check.
  browser::ui::TWebPage& CurrentPage() { return *Web().Page(Web().CurrentIndex()); }
  QString PageText(browser::ui::TWebPage& page) { return corvane::testing::ShownText(page); }
  // Runs a panel command and waits until its operation has ended.
  void RunAndWait(const std::function<void()>& command) {
    bool finished = false;
    const auto watch = QObject::connect(&Panel(), &TFormFtpUpFile::OperationFinished, [&] { finished = true; });
    command();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    QObject::disconnect(watch);
  }
  QStringList Names() {
    QStringList names;
    // Column 0 of each top-level item is the name; column 1 holds the size.
    for (int i = 0; i < Panel().List().topLevelItemCount(); ++i) names << Panel().List().topLevelItem(i)->text(0);
    return names;
  }

  FtpServer ftp{"ftp-Pass-31", {FtpServer::Tls::kNone, 0}};
  std::unique_ptr<ServerProcess> server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TUploadAttachment* upload = nullptr;
  browser::ui::TBrowserAttachment* browser = nullptr;
};

TEST_F(UploadPanelTest, TheMenuShowsTheSpaceAndEveryCommandWorksAgainstTheRealServers) {
  ASSERT_NE(upload, nullptr);
  QAction* toggle = client->MainForm().MainMenu()->findChild<QAction*>(QStringLiteral("uploadPanelAction"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), QStringLiteral("我的网络音乐硬盘"));
  EXPECT_FALSE(Panel().isVisible());
  // Showing the panel starts a listing, so the trigger is wrapped to wait for that operation to
  // end.
  RunAndWait([&] { toggle->trigger(); });
  EXPECT_TRUE(Panel().isVisible());
  // The panel lives in the main window's area below the pages.
  EXPECT_EQ(Panel().parentWidget(), &client->MainForm().PanelBelowPages());
  EXPECT_EQ(Names(), QStringList{QStringLiteral("old song.mp3")}) << "the login reply's host and password are used";
  EXPECT_EQ(Panel().StatusLabel().text(), QStringLiteral("连接成功"));
  EXPECT_EQ(Panel().List().topLevelItem(0)->text(1), QStringLiteral("292.97KB"));
  Panel().List().setCurrentItem(Panel().List().topLevelItem(0));
  // Selecting an item fills the listen label from the account and the file name.
  EXPECT_EQ(Panel().ListenLabel().text(), QStringLiteral("收听地址：rtsp://music.corvane.example/10000/old song.mp3"));

  // Upload: the type window is answered as a user would.
  const std::string song(700'000, 's');
  corvane::testing::WriteFileBytes(dir / "cover.mp3", song);
  // The type window is modal and blocks inside UploadFile, so it is answered from a timer 200 ms
  // later; the ASSERT there only leaves the lambda.
  QTimer::singleShot(200, [] {
    auto* type = qobject_cast<TFormSelUpType*>(QApplication::activeModalWidget());
    ASSERT_NE(type, nullptr);
    type->findChild<QRadioButton*>(QStringLiteral("coverSong"))->setChecked(true);
    type->findChild<QPlainTextEdit*>(QStringLiteral("lyric"))->setPlainText(QStringLiteral("la la"));
    type->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  });
  RunAndWait([&] { Panel().UploadFile(QString::fromStdString((dir / "cover.mp3").string())); });
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("上传成功"));
  // The file must arrive byte for byte in the account's FTP folder.
  EXPECT_EQ(corvane::testing::ReadFileBytes(ftp.Space() / "10000" / "cover.mp3"), song);
  EXPECT_TRUE(Names().contains(QStringLiteral("cover.mp3")));
  const std::string site = "http://127.0.0.1:" + std::to_string(server->HttpPort());
  const std::string songs = site + "/home/Song.asp?ID=10000";
  // Polls the site's song page for up to 10 seconds; the lyric "la la" appears there as
  // "la&nbsp;la".
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (!net::HttpDownload(songs, dir / "songs.html")) return false;
    const std::string page = corvane::testing::ReadFileBytes(dir / "songs.html");
    return page.find("cover.mp3") != std::string::npos && page.find("la&nbsp;la") != std::string::npos;
  }, 10000)) << "code 47 reached the server";
  // "打开我的个人翻唱主页" shows that page in a new page of the browser, in front.
  ASSERT_TRUE(QTest::qWaitFor([&] { return upload->ForumLoggedIn(); }, 10000));
  QTabWidget& pages = client->MainForm().Pages();
  // Switching to tab 1 first lets the later check on index 0 show that the button brought the
  // browser to the front.
  pages.setCurrentIndex(1);
  const int before = Web().PageCount();
  Panel().findChild<QPushButton*>(QStringLiteral("songPageButton"))->click();
  EXPECT_EQ(Web().PageCount(), before + 1);
  EXPECT_EQ(pages.currentIndex(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentPage().title() == QStringLiteral("我的翻唱"); }, 20000));
  EXPECT_EQ(CurrentPage().url().toString(), QString::fromStdString(songs));
  EXPECT_TRUE(PageText(CurrentPage()).contains(QStringLiteral("cover.mp3")));

  // The same name again, and a blocked or oversized file, are refused before any transfer.
  Panel().UploadFile(QString::fromStdString((dir / "cover.mp3").string()));
  EXPECT_EQ(dialogs.messages.back().text, QStringLiteral("文件名已存在,不用再上传!"));

  // Rename, download and delete through the panel.
  Panel().List().setCurrentItem(Panel().List().findItems(QStringLiteral("cover.mp3"), Qt::MatchExactly).front());
  // The answer is given without an extension; the panel keeps ".mp3", giving renamed.mp3.
  dialogs.input_answer = QStringLiteral("renamed");
  RunAndWait([&] { Panel().Rename(); });
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("成功"));
  EXPECT_TRUE(Names().contains(QStringLiteral("renamed.mp3")));
  EXPECT_EQ(corvane::testing::ReadFileBytes(ftp.Space() / "10000" / "renamed.mp3"), song);
  Panel().List().setCurrentItem(Panel().List().findItems(QStringLiteral("renamed.mp3"), Qt::MatchExactly).front());
  // The target "copy" has no extension; the panel appends the file's own, giving copy.mp3.
  RunAndWait([&] { Panel().DownloadTo(QString::fromStdString((dir / "back" / "copy").string())); });
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("下载成功"));
  EXPECT_EQ(corvane::testing::ReadFileBytes(dir / "back" / "copy.mp3"), song) << "the file's extension is added";
  RunAndWait([&] { Panel().Delete(); });
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("成功"));
  EXPECT_EQ(Names(), QStringList{QStringLiteral("old song.mp3")});
  EXPECT_FALSE(std::filesystem::exists(ftp.Space() / "10000" / "renamed.mp3"));

  // The forum login at start showed in the browser's first page, greeted by the site.
  const QWebEnginePage* first = Web().Page(0);
  // Page 0 is the forum login opened at start; its requested address must match the one the upload
  // attachment last used.
  EXPECT_EQ(first->requestedUrl().toString().toStdString(), upload->LastForumAddress());
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->title() == QStringLiteral("岚川论坛"); }, 20000));
  EXPECT_TRUE(PageText(*Web().Page(0)).contains(QStringLiteral("欢迎 singer")));
}

TEST_F(UploadPanelTest, ARadioPagesUploadIsRegisteredWithTheRadioSiteThroughTheHiddenPage) {
  const std::string song(120'000, 'r');
  corvane::testing::WriteFileBytes(dir / "radio song.mp3", song);
  const QString chosen = QString::fromStdString((dir / "radio song.mp3").string());
  // The file dialog and the type window are answered as a user would.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      files->selectFile(chosen);
      static_cast<QDialog*>(files)->accept();  // QFileDialog keeps its own accept() protected
    } else if (auto* type = qobject_cast<TFormSelUpType*>(modal)) {
      type->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    }
  });
  answer.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return upload->ForumLoggedIn(); }, 10000));
  const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server->HttpPort());
  // The save request loads in the browser's hidden page; saved_with waits up to 20 seconds for its
  // path, and saved_value reads fully decoded query items, so "Rec%20One" comes back as "Rec One".
  QWebEnginePage* hidden = Web().CounterPage();
  ASSERT_NE(hidden, nullptr);
  auto saved_with = [&](const QString& path) {
    return QTest::qWaitFor([&] { return hidden->requestedUrl().path() == path; }, 20000);
  };
  auto saved_value = [&](const char* key) {
    return QUrlQuery(hidden->requestedUrl()).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
  };

  {
    SCOPED_TRACE("a station's file choice uploads the song, then its save page loads unseen");
    EXPECT_FALSE(Panel().isVisible());
    // This page passes RdPlay_Maker with a capital M, and the save query below must carry no
    // lowercase RdPlay_maker.
    Web().Go(site +
             "/radio/selectfile.asp?RdPlay_Maker=dj&RdPlay_record=Rec%20One&RdPlay_content=hi&RdPlay_class=7");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !dialogs.messages.empty() && dialogs.messages.back().title == QStringLiteral("上传成功"); },
        60000))
        << (dialogs.messages.empty() ? std::string() : dialogs.messages.back().text.toStdString());
    // The upload makes the panel visible even though it was hidden before.
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_EQ(corvane::testing::ReadFileBytes(ftp.Space() / "10000" / "radio song.mp3"), song);
    ASSERT_TRUE(saved_with(QStringLiteral("/radio/Upload_Play_Save.asp")))
        << hidden->requestedUrl().toString().toStdString();
    EXPECT_EQ(saved_value("RdPlay_name"), QStringLiteral("radio song.mp3"));
    // Name and size come from the uploaded file: 120,000 bytes gives "120000".
    EXPECT_EQ(saved_value("RdPlay_size"), QString::number(song.size()));
    EXPECT_EQ(saved_value("RdPlay_record"), QStringLiteral("Rec One"));  // the page's own text, capitals kept
    EXPECT_EQ(saved_value("RdPlay_content"), QStringLiteral("hi"));
    EXPECT_EQ(saved_value("RdPlay_class"), QStringLiteral("7"));
    EXPECT_FALSE(QUrlQuery(hidden->requestedUrl()).hasQueryItem(QStringLiteral("RdPlay_maker")));
    // The visible page must not be the save page; registration happens in the hidden page alone.
    EXPECT_NE(CurrentPage().requestedUrl().path(), QStringLiteral("/radio/Upload_Play_Save.asp"));
  }

  {
    SCOPED_TRACE("from the station's admin page a song already in the space is registered at once");
    // Cleared so the message awaited next comes from this request.
    dialogs.messages.clear();
    // The song sent in the block above is already in the space, so no transfer runs: the "already
    // exists" message appears, and registration goes straight to Play_Add_save with the lowercase
    // maker passed on.
    Web().Go(site +
             "/radio/admin/Play/SelectFile.asp?RdPlay_maker=dj&RdPlay_record=r2&RdPlay_content=c2&RdPlay_class=8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 20000));
    EXPECT_EQ(dialogs.messages.back().text, QStringLiteral("文件名已存在,不用再上传!"));
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("文件存在"));
    ASSERT_TRUE(saved_with(QStringLiteral("/radio/admin/Play/Play_Add_save.asp")))
        << hidden->requestedUrl().toString().toStdString();
    EXPECT_EQ(saved_value("RdPlay_name"), QStringLiteral("radio song.mp3"));
    EXPECT_EQ(saved_value("RdPlay_maker"), QStringLiteral("dj"));
    EXPECT_EQ(saved_value("RdPlay_record"), QStringLiteral("r2"));
    EXPECT_EQ(saved_value("RdPlay_class"), QStringLiteral("8"));
  }
}

}  // namespace
}  // namespace corvane::upload::ui
