// Music menus between the client and the community site, composed as the
// entry point composes them and logged in to the real server: "上传(&Q)" sends
// the shown menu (code 42) and the site lists it on its pages; the page's
// download link, followed in the client's browser, brings the menu back
// through "下载音乐菜单" with its name rules; "下载此音乐菜单的网络文件" then
// adds every network file as a download into one chosen folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>

#include "app/recording_dialogs.h"
#include "app/text_list.h"
#include "app/ui/main_form.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/web_form_main.h"
#include "browser/ui/web_page.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "media/menu_file.h"
#include "media/ui/media_attachment.h"
#include "media/ui/music_menu_page.h"
#include "net/http_download.h"
#include "net/ui/corvane_client.h"
#include "platform/gbk_codec.h"
#include "share/ui/transfer_attachment.h"
#include "support_private_bus.h"
#include "support_temp_dir.h"
#include "upload/ui/upload_attachment.h"

namespace corvane::media::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

constexpr int kSongs = 7;

class MusicMenuSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    site = "http://127.0.0.1:" + std::to_string(server.HttpPort());
    setenv("CORVANE_SITE_URL", site.c_str(), 1);
    // Uploading menus takes 2000 points.
    const auto made = server.Admin(
        {"create-account", "--account", "10000", "--password", "demo", "--nick", "小明", "--points", "2500"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    parts = client::ui::ComposeClient(*client);
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
    ASSERT_NE(parts.media->MusicPage(), nullptr);
  }
  void TearDown() override {
    client.reset();
    unsetenv("CORVANE_SITE_URL");
  }

  TMusicMenuPage& Page() { return *parts.media->MusicPage(); }
  QTreeWidgetItem* Node(const QString& text) {
    for (QTreeWidgetItemIterator it(&Page().MenuView()); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  void Select(const QString& text) {
    QTreeWidgetItem* node = Node(text);
    ASSERT_NE(node, nullptr) << text.toStdString();
    Page().MenuView().setCurrentItem(node);
  }
  // A site page as UTF-8 text; empty when it cannot be fetched.
  std::string SitePage(const std::string& path) {
    const fs::path file = dir / "page.html";
    if (!net::HttpDownload(site + path, file)) return {};
    return platform::TryGbkToUtf8(corvane::testing::ReadFileBytes(file)).value_or(std::string());
  }
  // The address of the link whose text is `text` (or that carries `id`).
  static std::string LinkBefore(const std::string& page, const std::string& marker) {
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t href = page.rfind("href=\"", at);
    if (href == std::string::npos) return {};
    const std::size_t end = page.find('"', href + 6);
    return page.substr(href + 6, end - href - 6);
  }
  // Answers the next windows "下载音乐菜单" with the groups in `choices` in
  // turn ("" cancels); returns how many windows were answered.
  int AnswerDownMenu(const QStringList& choices, const std::function<void()>& run) {
    int answered = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* window = QApplication::activeModalWidget();
      if (window == nullptr || window->objectName() != QStringLiteral("FormDownMenu") ||
          window->property("answered").toBool() || answered >= choices.size())
        return;
      window->setProperty("answered", true);
      const QString choice = choices[answered++];
      auto* groups = window->findChild<QTreeWidget*>(QStringLiteral("tvwMenuGroups"));
      if (choice.isEmpty()) {
        window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        return;
      }
      const QList<QTreeWidgetItem*> found = groups->findItems(choice, Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_EQ(found.size(), 1) << choice.toStdString();
      groups->setCurrentItem(found.front());
      window->findChild<QPushButton*>(QStringLiteral("btnAdd"))->click();
    });
    answer.start(50);
    run();
    return answered;
  }
  QString LastMessage() { return dialogs.messages.empty() ? QString() : dialogs.messages.back().text; }
  // Shows the window and opens `path` of the site as the browser's only page,
  // loaded. The start logs in to the forum in the first page and the account's
  // first use opens the help page beside it: both land before the page is asked for.
  void OpenSitePageAlone(const std::string& path) {
    client->MainForm().show();
    browser::ui::TWebFormMain& browser = parts.browser->Browser();
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts.upload->ForumLoggedIn(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return browser.PageCount() == 2 && !browser.Page(0)->isLoading() && !browser.Page(1)->isLoading();
    }, 20000));
    browser.CloseAllPages(false);
    const QString address = QString::fromStdString(site + path);
    browser.Go(address);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      browser::ui::TWebPage* page = browser.Page(browser.CurrentIndex());
      return page && page->url().toString() == address && !page->isLoading();
    }, 20000));
  }

  ServerProcess server;
  TempDir dir;
  std::string site;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
};

TEST_F(MusicMenuSiteTest, AnUploadedMenuShowsOnTheSiteAndComesBackThroughItsDownloadLink) {
  std::vector<TAMusic> songs;
  for (int i = 1; i <= kSongs; ++i) songs.push_back(NetworkMusic("老歌 " + std::to_string(i) + ".mp3", 3000 + i));

  Select("原创专集");
  for (const TAMusic& song : songs) ASSERT_TRUE(Page().Shown().Add(song));
  ASSERT_TRUE(WriteMenuFile(Page().Shown()));
  Page().RefreshList();

  // "上传(&Q)" from the upload picture.
  dialogs.answer_yes = true;
  Page().findChild<QToolButton*>(QStringLiteral("btnUploadMenu"))->click();
  ASSERT_FALSE(dialogs.questions.empty());
  EXPECT_EQ(dialogs.questions.back().text,
            "您是否要上传音乐菜单《 原创专集 》?\r\n\r\n注:每天只能上传10个音乐菜单,今天已上传0次!");
  EXPECT_EQ(dialogs.messages.back().title, "上传成功");
  EXPECT_EQ(LastMessage(), "上传成功!今天第 1 次上传音乐菜单!\r\n\r\n注:每天只能上传10个音乐菜单");

  std::string list;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    list = SitePage("/home/MenuList.asp?ID=10000");
    return list.find(">原创专集</a>") != std::string::npos;
  }, 10000)) << "code 42 reached the server\n" << list;
  const std::string menu_page = SitePage(LinkBefore(list, ">原创专集</a>"));
  EXPECT_NE(menu_page.find("菜单标题: 【原创专集】"), std::string::npos) << menu_page;
  EXPECT_NE(menu_page.find("小明"), std::string::npos);
  for (const TAMusic& song : songs)
    EXPECT_NE(menu_page.find(app::ReplaceAll(song.name, " ", "&nbsp;")), std::string::npos) << song.name;
  ASSERT_NE(menu_page.find("id=\"download\""), std::string::npos) << menu_page;

  // The page in the client's browser, its download link clicked: the menu's
  // name is taken in the chosen group, and in another group its file is the
  // user's own menu's.
  const std::string menu_path = LinkBefore(list, ">原创专集</a>");
  ASSERT_NO_FATAL_FAILURE(OpenSitePageAlone(menu_path));
  browser::ui::TWebFormMain& browser = parts.browser->Browser();
  const auto click_download = [&] {
    browser.Page(browser.CurrentIndex())->runJavaScript(QStringLiteral("document.getElementById('download').click();"));
  };
  dialogs.input_answer = QStringLiteral("网上菜单");
  Select("经典音乐");
  Page().AddGroup();
  ASSERT_NE(Node("网上菜单"), nullptr);
  EXPECT_EQ(AnswerDownMenu({"经典音乐", "网上菜单"}, [&] {
              const std::size_t before = dialogs.messages.size();
              click_download();
              ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.messages.size() >= before + 2; }, 20000));
            }),
            2);
  const auto& told = dialogs.messages;
  EXPECT_EQ(told[told.size() - 2].text, "不能下载,您选择的音乐类别下已存在此音乐菜单!");
  EXPECT_EQ(told.back().text, "不能下载,其它音乐类别下已存在此作者的同名音乐菜单!");
  EXPECT_EQ(told.back().title, "不能下载");
  TAMusicList own(Page().Tree().Folder() / "原创专集-10000.pmu");
  ASSERT_TRUE(ReadMenuFile(own));
  EXPECT_EQ(own.Count(), kSongs) << "the user's menu kept its file";
  EXPECT_EQ(Node("网上菜单")->childCount(), 0);

  // Without the user's own menu the forum's menu joins the group.
  Select("原创专集");
  dialogs.answer_yes = true;
  Page().DeleteMenu();
  ASSERT_EQ(Node("原创专集"), nullptr);
  EXPECT_EQ(AnswerDownMenu({"网上菜单"}, [&] {
              const std::size_t before = dialogs.messages.size();
              click_download();
              ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.messages.size() > before; }, 20000));
            }),
            1);
  EXPECT_EQ(LastMessage(), "下载音乐菜单成功!");
  EXPECT_EQ(dialogs.messages.back().title, "下载成功");
  ASSERT_NE(Node("原创专集"), nullptr);
  EXPECT_EQ(Node("原创专集")->parent()->text(0), "网上菜单");
  EXPECT_EQ(Page().Shown().Name(), "原创专集");
  EXPECT_EQ(Page().Shown().header.MenuWebUrl, site + menu_path) << "the page it came from";
  ASSERT_EQ(Page().Shown().Count(), kSongs);
  for (const TAMusic& item : Page().Shown().Items()) EXPECT_FALSE(item.local) << item.name;

  // "下载此音乐菜单的网络文件": one folder for all, every file a download, and
  // the transfer page in front.
  const fs::path got = dir / "got";
  fs::create_directories(got);
  bool asked = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (asked || window == nullptr || window->objectName() != QStringLiteral("selectDownloadFolder")) return;
    asked = true;
    window->findChild<QComboBox*>(QStringLiteral("recentFolders"))->setEditText(QString::fromStdString(got.string()));
    window->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  });
  answer.start(50);
  Select("原创专集");
  Page().Command(QStringLiteral("下载此音乐菜单的网络文件"))->trigger();
  answer.stop();
  ASSERT_TRUE(asked);
  EXPECT_EQ(client->MainForm().Pages().currentWidget()->objectName(), "transfersPage");
  share::TTCPTransFile& transfer = parts.transfers->Transfer();
  for (const TAMusic& song : songs) EXPECT_TRUE(transfer.GetDownloadProgress(song.Key()).has_value()) << song.name;
}

// Capitals in a menu's title and songs survive the trip through the site's
// download link: the browser hands the page's text on as it was written.
TEST_F(MusicMenuSiteTest, AMenuTitleWithCapitalsComesBackAsWritten) {
  const std::vector<TAMusic> songs{NetworkMusic("Hey Jude.MP3", 4001), NetworkMusic("Let It Be.mp3", 4002)};
  Select("经典音乐");
  dialogs.input_answer = QStringLiteral("Oldies Mix");
  Page().AddMenu();
  Select("Oldies Mix");
  for (const TAMusic& song : songs) ASSERT_TRUE(Page().Shown().Add(song));
  ASSERT_TRUE(WriteMenuFile(Page().Shown()));
  Page().RefreshList();
  dialogs.answer_yes = true;
  Page().findChild<QToolButton*>(QStringLiteral("btnUploadMenu"))->click();
  ASSERT_EQ(dialogs.messages.back().title, "上传成功");
  std::string list;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    list = SitePage("/home/MenuList.asp?ID=10000");
    return list.find(">Oldies Mix</a>") != std::string::npos;
  }, 10000)) << list;
  // Without the user's own copy, the forum's menu may join a group.
  Page().DeleteMenu();
  ASSERT_EQ(Node("Oldies Mix"), nullptr);

  ASSERT_NO_FATAL_FAILURE(OpenSitePageAlone(LinkBefore(list, ">Oldies Mix</a>")));
  browser::ui::TWebFormMain& browser = parts.browser->Browser();
  EXPECT_EQ(AnswerDownMenu({"经典音乐"}, [&] {
              const std::size_t before = dialogs.messages.size();
              browser.Page(browser.CurrentIndex())
                  ->runJavaScript(QStringLiteral("document.getElementById('download').click();"));
              ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.messages.size() > before; }, 20000));
            }),
            1);
  EXPECT_EQ(LastMessage(), "下载音乐菜单成功!");
  ASSERT_NE(Node("Oldies Mix"), nullptr);
  EXPECT_EQ(Page().Shown().Name(), "Oldies Mix");
  EXPECT_EQ(Page().Shown().File(), Page().Tree().Folder() / "Oldies Mix-10000.pmu");
  std::vector<std::string> names;
  for (const TAMusic& item : Page().Shown().Items()) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Hey Jude.MP3", "Let It Be.mp3"}));
}

}  // namespace
}  // namespace corvane::media::ui
