// The browser inside the running client, composed as the entry point composes
// it and logged in to the real server, whose web site serves the pages: the
// site's action pages, the pop-up and advertisement filters, tabs and titles,
// the address box, personal-site names and texts handed to the client. The web
// engine is slow to start, so one client serves every check here.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "app/ui/options_form.h"
#include "app/ui/status_strip.h"
#include "app/window_geometry.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/page_downloads.h"
#include "browser/ui/web_form_main.h"
#include "client/ui/compose_client.h"
#include "contacts/all_groups.h"
#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/chat_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "client_folders.h"
#include "web_page_text.h"
#include "integration/server_process.h"
#include "net/cipher_keys.h"
#include "net/client_command_dm.h"
#include "net/machine_registration_file.h"
#include "net/personal_domain.h"
#include "net/string_ciphers.h"
#include "net/ui/community_site.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "share/ui/search_page.h"
#include "share/ui/transfer_attachment.h"
#include "upload/ui/form_ftp_up_file.h"
#include "upload/ui/upload_attachment.h"

namespace corvane::browser::ui {
namespace {

using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

// Creates the parent folders first, so nested pages such as ppp/alice/index.html can be written
// into a fresh site folder. The unnamed stream closes at the end of the statement.
void WritePage(const fs::path& file, const std::string& html) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << html;
}

// A missing file gives empty text, because the stream reads nothing. Opened relies on this before
// the fake opener has run.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The captions of a menu's items, submenus included, separators left out.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    captions << action->text();
    // Submenus are walked recursively, so a caption several levels deep is still listed after its
    // parent's caption.
    if (action->menu()) captions << Captions(action->menu());
  }
  return captions;
}

// A chat peer on loopback that only records the site messages it receives:
// sender (60), field 85 and the deciphered text (89).
class SiteMessagePeer {
 public:
  struct Received {
    std::string sender, field85, text;
  };

  // Port 0 lets the system choose a free port, which Port reads back. The peer takes account
  // 10002, the account the tests add as a friend at this port.
  SiteMessagePeer() {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.workers = 1;
    dm_ = std::make_unique<net::TClientCommandDM>(config);
    dm_->Open();
    dm_->SetOwnAccount("10002");
    dm_->Session().SetLoggedIn(true);
    // The handler for command 22 deciphers field 89 with the datagram key. When that fails, it
    // still stores the message with an empty text, so the message count still grows.
    dm_->RegisterHandler(22, [this](net::TSocketTransmitParams& command) {
      const auto text = net::TryDatagramDecode(command.Text(89), net::DatagramKey());
      // received_ is shared with Messages, which the test calls from its own thread, so every
      // access holds lock_.
      std::lock_guard guard(lock_);
      received_.push_back({command.Text(60), net::FromWireText(command.Text(85)),
                           text ? net::FromWireText(*text) : std::string()});
      return true;
    });
  }
  // The command object is closed before the unique_ptr destroys it, at the end of the block that
  // made the peer.
  ~SiteMessagePeer() { dm_->Close(); }

  int Port() const { return dm_->Port(); }
  // Returns a copy made under the lock, so the caller can index it after the lock is released.
  std::vector<Received> Messages() const {
    std::lock_guard guard(lock_);
    return received_;
  }

 private:
  std::unique_ptr<net::TClientCommandDM> dm_;
  mutable std::mutex lock_;
  std::vector<Received> received_;
};

// A web server on loopback that answers every request with one fixed
// response and then closes the connection: headers the site does not send,
// a body shorter than it claims. Held, it keeps its requests waiting until
// released.
class FixedReplyServer {
 public:
  explicit FixedReplyServer(QByteArray reply, bool held = false) : reply_(std::move(reply)), held_(held) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // One newConnection signal can stand for several waiting connections, so the loop takes them
      // all.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Each socket deletes itself once disconnected. Using the socket as the context ends its
        // connections together with it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // Bytes are gathered per socket until the blank line that ends the headers. A request
          // body is never waited for.
          QByteArray& request = requests_[socket];
          request += socket->readAll();
          if (!request.contains("\r\n\r\n")) return;
          // The socket leaves requests_ before it is answered or held, so the map keeps only
          // sockets whose headers are still incomplete.
          requests_.erase(socket);
          // answered_ counts every request whose headers arrived, whether it is answered or held.
          // This lets a test see that a request reached the server while the reply is still held
          // back.
          ++answered_;
          if (held_) {
            // waiting_ holds QPointers, which turn null if a socket is deleted before Release.
            // Release skips those.
            waiting_.push_back(socket);
          } else {
            Answer(socket);
          }
        });
      }
    });
    // Port 0 again. Base builds the address from whatever port was chosen.
    server_.listen(QHostAddress::LocalHost, 0);
  }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  // Requests whose headers came in.
  int Requests() const { return answered_; }
  void Release() {
    // held_ is cleared first, so requests that arrive after Release are answered at once.
    held_ = false;
    for (const QPointer<QTcpSocket>& socket : waiting_)
      if (socket) Answer(socket);
    waiting_.clear();
  }

 private:
  void Answer(QTcpSocket* socket) {
    socket->write(reply_);
    // disconnectFromHost writes any pending data before closing, so the client gets the whole
    // fixed reply and then the end of the connection. A body shorter than its Content-Length
    // therefore shows as cut off.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray reply_;
  bool held_;
  int answered_ = 0;
  std::map<QTcpSocket*, QByteArray> requests_;
  std::vector<QPointer<QTcpSocket>> waiting_;
};

class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the client hands to the desktop is recorded, not opened.
    fs::create_directories(dir.path() / "bin");
    // The fake xdg-open appends its first argument as one line to opened.txt. Put first on PATH,
    // it means whatever the client hands to the desktop ends up recorded in that file.
    WritePage(dir.path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                                                   (dir.path() / "opened.txt").string() + "\"\n");
    // The script must be executable, or the client's call to xdg-open finds nothing it can run.
    fs::permissions(dir.path() / "bin" / "xdg-open", fs::perms(0755));
    // PATH is saved before it is changed, so TearDown can restore it for the tests that follow.
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((dir.path() / "bin").string() + ":" + saved_path).c_str(), 1);
    // The server starts first, because the site folder below and the site address both come from
    // it.
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    site = "http://127.0.0.1:" + std::to_string(server.HttpPort());
    // The site address points at the test server's web port and is exported before the client is
    // made.
    setenv("CORVANE_SITE_URL", site.c_str(), 1);
    WriteSite();
    // Account 10000 with password demo, which SaveAutoLogin then stores for the client.
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    // The parts are composed before Open and StartLogin, so the browser, upload and contact parts
    // are in place when login completes.
    parts = client::ui::ComposeClient(*client);
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    // Every test starts only after the main form reports startup complete, waiting at most 30
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  }
  void TearDown() override {
    // The client is destroyed in TearDown, while the server, the temporary folder and the
    // recording dialogs are still alive.
    client.reset();
    setenv("PATH", saved_path.c_str(), 1);
  }

  std::string Opened() const { return ReadText(dir.path() / "opened.txt"); }
  // Gives an empty title when no message has been shown, so the wait lambdas can poll it from the
  // start.
  QString LastMessageTitle() const { return dialogs.messages.empty() ? QString() : dialogs.messages.back().title; }
  QString Caption() const {
    return client->MainForm().findChild<QLabel*>(QStringLiteral("caption"))->text();
  }
  QString PageText(TWebPage& page) { return corvane::testing::ShownText(page); }
  // Counts the forum logins the browser's pages finish loading.
  void CountForumLogins(TWebFormMain& browser) {
    // Counts each finished load of the forum login page on any page index, whatever the result
    // flag. forum_logins therefore counts logins from the moment of connecting.
    QObject::connect(&browser, &TWebFormMain::PageLoaded, &browser, [this, &browser](int index, bool) {
      if (browser.Page(index)->url().path() == QLatin1String("/forum/login_user.asp")) ++forum_logins;
    });
  }

  // The site lives in the server's data folder. Each page's title is what GoAndWait and the wait
  // lambdas look for.
  void WriteSite() {
    const fs::path root = server.DataDir() / "site";
    WritePage(root / "plain.html", "<html><head><title>plain</title></head><body>plain</body></html>");
    WritePage(root / "twelve.html", "<html><head><title>abcdefghijkl</title></head><body></body></html>");
    // A link that opens a window, and a script that opens one at load.
    WritePage(root / "links.html",
              "<html><head><title>links</title></head><body style='margin:0'>"
              "<a id='open' href='/plain.html' target='_blank' "
              "style='display:block;width:400px;height:200px;background:#ccc'>open</a></body></html>");
    WritePage(root / "popup.html",
              "<html><head><title>popup</title></head><body>"
              "<script>setTimeout(function(){window.open('/plain.html?pop')}, 50)</script></body></html>");
    // Scripts that move on right after the load: an advertisement, and a login page.
    WritePage(root / "ad.html",
              "<html><head><title>ad</title></head><body>"
              "<script>setTimeout(function(){location.href='/plain.html?ad'}, 200)</script></body></html>");
    WritePage(root / "exempt.html",
              "<html><head><title>exempt</title></head><body>"
              "<script>setTimeout(function(){location.href='/login.html'}, 200)</script></body></html>");
    WritePage(root / "login.html", "<html><head><title>login</title></head><body></body></html>");
    // Each action page gets its file stem as title, so "auto/regppp/regppp.asp" gives "regppp".
    // This lets a test tell whether a cancelled action page loaded after all.
    for (const char* page : {"bbs/corvane_upload.asp", "bbs/relogin.asp", "upfile", "regppp.asp", "auto/regppp/regppp.asp",
                             "online/radio.jsp", "home/sing.asp", "radio/sendmsg.asp", "radio/say2.asp",
                             "bbs/corvane_upmusic.asp", "auto/seamusic/music.asp"}) {
      const std::string name = fs::path(page).stem().string();
      WritePage(root / page, "<html><head><title>" + name + "</title></head><body></body></html>");
    }
    WritePage(root / "ppp/alice/index.html", "<html><head><title>Alice radio</title></head><body></body></html>");
    WritePage(root / "long.html", "<html><head><title>" + std::string(300, 'w') + "</title></head><body></body></html>");
    // The title changes one second after load, long enough for the test to put another tab in
    // front first.
    WritePage(root / "retitle.html", "<html><head><title>before</title></head><body>"
                                     "<script>setTimeout(function(){document.title='after'}, 1000)</script></body></html>");
  }

  // Runs `command`, which opens the Options window; returns the page it
  // opened on (-1 when none opened) and closes it.
  int OptionsPageOpenedBy(const std::function<void()>& command) {
    // Starts a 10 ms poll before running the command, because an options window opens modally and
    // the command does not return until it closes. The modal loop runs the timer, which reads the
    // current tab and rejects the form, so the command returns. page stays -1 when no options form
    // appeared.
    int page = -1;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* form = qobject_cast<app::ui::TOptionsForm*>(QApplication::activeModalWidget())) {
        poll.stop();
        page = form->findChild<QTabWidget*>()->currentIndex();
        form->reject();
      }
    });
    poll.start();
    command();
    return page;
  }

  TWebFormMain& Browser() { return parts.browser->Browser(); }
  // The page at the browser's current index, which is the page Go and the address box act on.
  TWebPage& Current() { return *Browser().Page(Browser().CurrentIndex()); }

  // Loads an address in the current page through the address box and waits
  // for the page to finish.
  bool GoAndWait(const QString& text, const QString& expected_title) {
    Browser().Go(text);
    // Waits up to 20 seconds for both the title and the end of loading, so a page still loading
    // under the expected title does not count.
    return QTest::qWaitFor([&] { return Current().title() == expected_title && !Current().isLoading(); }, 20000);
  }

  // True when any entry in the page's history has an address containing part.
  bool History(TWebPage& page, const QString& part) {
    for (const QWebEngineHistoryItem& item : page.history()->items())
      if (item.url().toString().contains(part)) return true;
    return false;
  }

  QPoint ElementCentre(TWebPage& page, const QString& id) {
    QVariant result;
    bool done = false;
    // The script returns the element's centre in view coordinates. runJavaScript answers through
    // the callback, which sets done.
    page.runJavaScript(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                      "return [r.left+r.width/2, r.top+r.height/2];})()")
                           .arg(id),
                       [&](const QVariant& value) {
                         result = value;
                         done = true;
                       });
    // Returns a null QPoint when the script does not answer within 5 seconds or its result is not
    // a pair. Callers check for this with isNull.
    if (!QTest::qWaitFor([&] { return done; }, 5000)) return {};
    const QVariantList xy = result.toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
  }

  // server is declared first, so it is destroyed after every member that talks to it.
  ServerProcess server;
  TempDir dir;
  int forum_logins = 0;
  std::string saved_path;
  std::string site;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
};

TEST_F(BrowserClientTest, BrowsesTheCommunitySiteThroughTheClient) {
  // Showing the main window is what has the browser fill the first page, as the first block
  // checks.
  client->MainForm().show();
  QTabWidget& pages = client->MainForm().Pages();
  {
    SCOPED_TRACE("the browser fills the first page as soon as the main window shows");
    EXPECT_EQ(pages.tabText(0), QStringLiteral("导航页面"));
    EXPECT_EQ(pages.widget(0)->objectName(), QStringLiteral("webPage"));
    EXPECT_EQ(pages.currentIndex(), 0);
    // BrowserIfMade stays null until the browser exists, so the test polls it for up to 10 seconds
    // before using Browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts.browser->BrowserIfMade() != nullptr; }, 10000));
    EXPECT_TRUE(pages.widget(0)->isAncestorOf(parts.browser->BrowserIfMade()));
    EXPECT_TRUE(parts.browser->BrowserIfMade()->isVisible());
  }
  TWebFormMain& browser = Browser();
  EXPECT_TRUE(browser.Embedded());
  const QString base = QString::fromStdString(site);

  {
    SCOPED_TRACE("the start logs in to the forum in the browser; the account's first use opens the help page too");
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts.upload->ForumLoggedIn(); }, 10000));
    // Two pages: the forum login and, because this is the account's first use, the help page.
    ASSERT_EQ(browser.PageCount(), 2);
    EXPECT_EQ(browser.Page(0)->requestedUrl().path(), QStringLiteral("/forum/login_user.asp"));
    EXPECT_EQ(browser.Page(1)->requestedUrl().toString(), base + "/help.asp");
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Page(0)->title() == QStringLiteral("岚川论坛"); }, 10000));
    EXPECT_TRUE(PageText(*browser.Page(0)).contains(QStringLiteral("欢迎")));
    EXPECT_EQ(pages.currentIndex(), 0);
    // The site's cookie is the browser's: the songs page knows the account.
    ASSERT_TRUE(GoAndWait(base + "/home/Song.asp", QStringLiteral("我的翻唱")));
    EXPECT_TRUE(PageText(Current()).contains(QStringLiteral("帐号 10000")));
    // Closing all pages still leaves one, as the next assertion shows.
    browser.CloseAllPages(false);
    ASSERT_EQ(browser.PageCount(), 1);
    EXPECT_EQ(Opened(), "") << "nothing went to the desktop's browser";
    // Counting starts after the start's login, so later blocks see only the forum logins their own
    // commands cause.
    CountForumLogins(browser);
  }

  {
    SCOPED_TRACE("the browser's five menus sit in the main menu, usable only on the first page");
    EXPECT_FALSE(browser.MenuBar()->isVisible());
    QMenu* web = parts.browser->WebMenu();
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(client->MainForm().MainMenu()->actions().contains(web->menuAction()));
    QStringList tops;
    for (const QAction* action : web->actions()) tops << action->text();
    // The five top-level items are checked in order, while the captions below are only checked to
    // be present anywhere in the tree.
    EXPECT_EQ(tops, QStringList({"文件", "编辑", "查看", "收藏", "工具"}));
    const QStringList items = Captions(web);
    for (const char* item : {"打开新窗口", "另存为...", "创建桌面快捷方式", "创建快捷方式到...", "页面设置...",
                             "打印...", "打印预览...", "关闭当前页", "关闭所有页面", "剪切", "复制", "粘贴",
                             "全选", "查找(当前页)", "转到", "新建并转到", "停止", "刷新", "最小", "最大",
                             "简体中文(GB2312)", "繁体中文(Big5)", "Unicode(UTF-8)", "显示或隐藏过滤地址信息",
                             "查看所有链接", "查看源文件", "添加到收藏夹...", "整理收藏夹...", "全部清除",
                             "清除Cookies", "清除地址栏", "清除历史", "清除临时文件(Cache)", "过滤自动弹出式窗口",
                             "全部缺省设置", "Google搜索", "不使用快速搜索", "岚川浏览器 选项...",
                             "Internet 选项..."}) {
      EXPECT_TRUE(items.contains(QString::fromUtf8(item))) << item;
    }
    EXPECT_TRUE(web->menuAction()->isEnabled());
    // Page 1 is not the web page, so the whole web menu is disabled there and enabled again on
    // page 0.
    pages.setCurrentIndex(1);
    EXPECT_FALSE(web->menuAction()->isEnabled());
    pages.setCurrentIndex(0);
    EXPECT_TRUE(web->menuAction()->isEnabled());
    // A command that needs a page says so on an empty one.
    dialogs.messages.clear();
    // The last top menu's item with that caption is triggered. On the empty page left by
    // CloseAllPages it must show one message with the title expected below.
    for (QAction* action : web->actions().last()->menu()->actions())
      if (action->text() == QStringLiteral("Internet 选项...")) action->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("不能打开"));
  }

  {
    SCOPED_TRACE("a 12-byte title, the page button and the address box");
    ASSERT_TRUE(GoAndWait(base + "/twelve.html", "abcdefghijkl"));
    // A 12-character title shows as its first 8 characters plus two dots on the page button. The
    // window title and the address box keep the full text.
    EXPECT_EQ(browser.ButtonCaption(0), QStringLiteral("abcdefgh.."));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("CE - abcdefghijkl"));
    EXPECT_EQ(browser.AddressBox()->currentText(), base + "/twelve.html");
  }

  {
    SCOPED_TRACE("the main window's caption names the page in front, on the web page its whole title");
    const QString twelve = QStringLiteral("Corvane(岚川) - 【abcdefghijkl】");
    EXPECT_EQ(client->MainForm().windowTitle(), twelve);
    EXPECT_EQ(Caption(), twelve);
    pages.setCurrentIndex(1);
    EXPECT_EQ(client->MainForm().windowTitle(), QStringLiteral("Corvane(岚川) - 文件搜索"));
    EXPECT_EQ(Caption(), QStringLiteral("Corvane(岚川) - 文件搜索"));
    pages.setCurrentIndex(0);
    EXPECT_EQ(Caption(), twelve);
    // A title that changes while another page is in front waits for the web page.
    ASSERT_TRUE(GoAndWait(base + "/retitle.html", "before"));
    // Page 2 is put in front before the title changes after one second, so the change happens
    // while the web page is hidden.
    pages.setCurrentIndex(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Current().title() == "after"; }, 10000));
    // While another page is in front, the caption keeps that page's name. It switches to the new
    // title only once page 0 is in front again, which the next wait checks.
    EXPECT_EQ(Caption(), QStringLiteral("Corvane(岚川) - 好友共享"));
    pages.setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Caption() == QStringLiteral("Corvane(岚川) - 【after】"); }, 5000))
        << Caption().toStdString();
    // A long title is named whole and never widens the window.
    const int narrowest = client->MainForm().minimumSizeHint().width();
    const QString long_title(300, QLatin1Char('w'));
    ASSERT_TRUE(GoAndWait(base + "/long.html", long_title));
    // 300 w's show as 8 w's and two dots on the button, while the caption shows all 300.
    EXPECT_EQ(browser.ButtonCaption(0), QStringLiteral("wwwwwwww.."));
    EXPECT_EQ(Caption(), QStringLiteral("Corvane(岚川) - 【") + long_title + QStringLiteral("】"));
    EXPECT_EQ(client->MainForm().minimumSizeHint().width(), narrowest);
  }

  {
    SCOPED_TRACE("the help menu shows the site's forum and help in the current page");
    QMenu* help = client->MainForm().MainMenu()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), QStringLiteral("帮助"));
    ASSERT_EQ(help->actions().size(), 2);
    const struct {
      const char* caption;
      QString address, title;
    } items[] = {{"岚川(Corvane)论坛", base + "/bbs", QStringLiteral("岚川论坛")},
                 {"岚川(Corvane)在线帮助", base + "/help.asp", QStringLiteral("岚川在线帮助")}};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(help->actions()[i]->text(), QString::fromUtf8(items[i].caption));
      // Each help item is triggered with page 1 in front, so the switch back to page 0 proves the
      // command brings the web page forward in the existing page.
      pages.setCurrentIndex(1);
      help->actions()[i]->trigger();
      EXPECT_EQ(pages.currentIndex(), 0) << items[i].caption;
      EXPECT_EQ(browser.PageCount(), 1) << items[i].caption;
      EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == items[i].title; }, 10000)) << items[i].caption;
      EXPECT_EQ(Current().url().toString(), items[i].address);
    }
  }

  {
    SCOPED_TRACE("the site's action pages reach the parts that own them");
    // A music search page becomes a keyword search on the search page.
    browser.Go(base + "/home/music.asp?name=blue%20moon");
    share::ui::TSearchPage* search = parts.transfers->SearchPage();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages.currentWidget()->isAncestorOf(search); }, 5000));
    EXPECT_EQ(search->KeywordBox()->currentText(), QStringLiteral("blue moon"));
    pages.setCurrentIndex(0);
    // Every page that acts is cancelled: the current page stays. Each is a
    // real page of the site with its name as title.
    ASSERT_TRUE(GoAndWait(base + "/plain.html", "plain"));
    // Each entry pairs a site path with a check that shows the owning part acted on it.
    struct Cancelled {
      std::string path;
      std::function<bool()> acted;
    } cancelled[] = {
        {"/auto/seamusic/music.asp?name=tide", [&] { return search->KeywordBox()->currentText() == "tide"; }},
        // The site's upload page shows the cover-song panel.
        {"/upfile", [&] { return parts.upload->Panel().isVisible(); }},
        // A station chosen on a page comes to the radio page.
        {"/online/radio.jsp?url=http://127.0.0.1:9/live&name=web%20fm",
         [&] { return pages.currentWidget()->objectName() == "radioPage"; }},
        // A forum menu page and song pages reach the music menus, which say
        // what is wrong with these (no menu, a size of 0).
        {"/bbs/corvane_upload.asp?musicmenu=m", [&] { return LastMessageTitle() == "不能下载"; }},
        {"/bbs/corvane_upmusic.asp?music=s", [&] { return LastMessageTitle() == "出错"; }},
        {"/home/sing.asp?x=1", [&] { return LastMessageTitle() == "出错"; }},
    };
    for (const Cancelled& c : cancelled) {
      pages.setCurrentIndex(0);
      browser.Go(base + QString::fromStdString(c.path));
      EXPECT_TRUE(QTest::qWaitFor(c.acted, 5000)) << c.path;
      // A fixed wait that gives a page that was wrongly loaded time to replace the title before
      // the check.
      QTest::qWait(300);  // the site answers in far less
      EXPECT_EQ(Current().title(), QStringLiteral("plain")) << c.path;
    }
    // Hides the upload panel that the /upfile page showed, so later blocks start without it.
    parts.upload->ToggleUploadPanel();
    EXPECT_FALSE(parts.upload->Panel().isVisible());
    pages.setCurrentIndex(0);
  }

  {
    SCOPED_TRACE("the forum's re-login page logs in to the forum again in the current page");
    pages.setCurrentIndex(1);
    browser.Go(base + "/bbs/relogin.asp");
    // forum_logins reaching 1 shows one forum login load since counting began. The block then
    // checks it ended on page 0 with a single browser page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forum_logins == 1; }, 10000));
    EXPECT_EQ(Current().title(), QStringLiteral("岚川论坛"));
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_EQ(browser.PageCount(), 1);
    ASSERT_TRUE(GoAndWait(base + "/plain.html", "plain"));
  }

  {
    SCOPED_TRACE("the registration page: an owner of a name is logged in to the site again");
    // With a domain set, the registration page treats the account as the owner of a name. It shows
    // the message checked below and logs in to the site again, the second counted forum login.
    client->State().SetDomain("alice");
    dialogs.messages.clear();
    browser.Go(base + "/auto/regppp/regppp.asp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("已注册"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("您已经注册岚川域名,单击\"确定\"将重新自动登录网站!"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return forum_logins == 2; }, 10000));
    EXPECT_EQ(Current().title(), QStringLiteral("岚川论坛"));
    pages.setCurrentIndex(0);
  }

  {
    SCOPED_TRACE("the radio page's site page and a station's programme page open in a new page");
    QWidget* radio = pages.findChild<QWidget*>(QStringLiteral("radioPage"));
    ASSERT_NE(radio, nullptr);
    auto* link = radio->findChild<QLabel*>(QStringLiteral("WebRadioBrowser"));
    ASSERT_NE(link, nullptr);
    pages.setCurrentWidget(radio);
    const int before = browser.PageCount();
    // Emitting linkActivated on the radio page's label stands in for a click on its link. With the
    // radio page in front, the browser must gain a page and come forward.
    emit link->linkActivated(base + "/plain.html");
    EXPECT_EQ(browser.PageCount(), before + 1);
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "plain"; }, 10000));
    browser.CloseCurrentPage();
  }

  {
    SCOPED_TRACE("a message page sends its message to the account it names, and still shows");
    // The peer lives only for this block, and its destructor closes it at the block's end.
    SiteMessagePeer peer;
    {
      contacts::TAllGroups& groups = parts.contacts->Groups();
      std::lock_guard guard(groups.Lock());
      // The friend is added under the groups' lock with the peer's loopback address and port,
      // direct and online, so the message page's sends go to the peer.
      contacts::TAUser& user = groups.MyFriends().AddUser("10002", "host");
      user.Ip = "127.0.0.1";
      user.Port = peer.Port();
      user.Direct = 1;
      user.Status = 1;
    }
    ASSERT_TRUE(GoAndWait(base + "/radio/say2.asp?webid=10002&content=Hello%20Host", "say2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.Messages().empty(); }, 10000));
    const SiteMessagePeer::Received host = peer.Messages()[0];
    EXPECT_EQ(host.sender, "10000");
    // The page's fixed value for field 85 is checked exactly, while field 60 carries the sending
    // account.
    EXPECT_EQ(host.field85, "cvnj");
    EXPECT_EQ(host.text, "hello host");  // the page's query is read in lower case
    ASSERT_TRUE(GoAndWait(base + "/radio/sendmsg.asp?webid=10002&send=fan&sname=tide&url=u&sendmsg=for%20you",
                          "sendmsg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Messages().size() == 2; }, 10000));
    const SiteMessagePeer::Received dedication = peer.Messages()[1];
    EXPECT_EQ(dedication.field85, "fan");
    // The dedication page puts its send value into field 85 and builds the text from sname, url
    // and sendmsg as labelled lines joined by CRLF.
    EXPECT_EQ(dedication.text, "【歌名】: tide\r\n【URL 】: u\r\n【祝福】: for you");
    // Too few items: the page shows and nothing is sent.
    ASSERT_TRUE(GoAndWait(base + "/radio/say2.asp?t=1", "say2"));
    QTest::qWait(300);
    EXPECT_EQ(peer.Messages().size(), 2u);
  }

  {
    SCOPED_TRACE("a script's window is refused and counted; a click on the hovered link opens a tab");
    ASSERT_TRUE(GoAndWait(base + "/popup.html", "popup"));
    // The script's window.open is refused, counted once under the pop-up filter, shown on the
    // counter and logged with its address. The page count stays at 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Filters().Count(FilterKind::kPopup) == 1; }, 10000));
    EXPECT_EQ(browser.PopupCounter()->text(), QStringLiteral("1"));
    EXPECT_EQ(browser.PageCount(), 1);
    ASSERT_EQ(browser.Filters().Entries().size(), 1u);
    EXPECT_NE(browser.Filters().Entries()[0].address.find("/plain.html?pop"), std::string::npos);

    ASSERT_TRUE(GoAndWait(base + "/links.html", "links"));
    // "查看所有链接" writes the page's links out and opens the list.
    const fs::path links = client->ProgramFolder() / "temp.txt";
    browser.ListLinks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Opened().find(links.string()) != std::string::npos; }, 5000));
    EXPECT_EQ(ReadText(links), base.toStdString() + "/plain.html\n");
    QWebEngineView* view = browser.View(browser.CurrentIndex());
    const QPoint link = ElementCentre(Current(), QStringLiteral("open"));
    ASSERT_FALSE(link.isNull());
    // Mouse events go to the view's focus proxy when there is one, which is the widget that
    // receives input.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, link);
    // The click comes only after the browser reports the link as hovered, since the test is about
    // clicking the hovered link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.HoveredLink().endsWith("/plain.html"); }, 5000));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.PageCount() == 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Page(1)->title() == "plain"; }, 10000));
    // The user's click opens a second page without raising the pop-up count, which stays at 1.
    EXPECT_EQ(browser.Filters().Count(FilterKind::kPopup), 1);
  }

  {
    SCOPED_TRACE("closing pages; the only one leaves one empty page");
    // Closed pages are kept and counted, and earlier blocks may have closed some already, so the
    // count is taken relative.
    const int closed_before = browser.ClosedPageCount();  // pages closed earlier, some maybe a minute ago
    browser.CloseCurrentPage();
    EXPECT_EQ(browser.PageCount(), 1);
    browser.CloseCurrentPage();
    EXPECT_EQ(browser.PageCount(), 1);
    // Closing the last page leaves one empty page whose button shows this blank caption.
    EXPECT_EQ(browser.ButtonCaption(0), QStringLiteral("  空白   "));
    EXPECT_EQ(browser.ClosedPageCount(), closed_before + 2);
    // FreeClosedPages leaves at least these two, which were closed just now.
    browser.FreeClosedPages();  // a minute has not passed for these two
    EXPECT_GE(browser.ClosedPageCount(), 2);
  }

  {
    SCOPED_TRACE("a navigation right after a load is an advertisement unless exempt");
    // The advertisement filter is on only for this block and is turned off at its end, so later
    // navigations are not filtered.
    browser.Options().FilterAd = true;
    ASSERT_TRUE(GoAndWait(base + "/ad.html", "ad"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Filters().Count(FilterKind::kAdvertisement) == 1; }, 10000));
    EXPECT_EQ(browser.AdCounter()->text(), QStringLiteral("1"));
    // The ad page's scripted move to plain.html is blocked and counted, so the title stays ad.
    EXPECT_EQ(Current().title(), QStringLiteral("ad"));
    ASSERT_TRUE(GoAndWait(base + "/exempt.html", "exempt"));
    // exempt.html moves to the login page in the same way, but it is let through and not counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "login"; }, 10000));
    EXPECT_EQ(browser.Filters().Count(FilterKind::kAdvertisement), 1);
    browser.Options().FilterAd = false;
  }

  {
    SCOPED_TRACE("Enter in the address box goes there");
    QLineEdit* line = browser.AddressBox()->lineEdit();
    line->setFocus();
    line->setText(base + "/login.html");
    // Return in the address box's line edit is enough to navigate, without calling Go.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "login"; }, 10000));
    // Focus is dropped so later key events do not land in the address box.
    line->clearFocus();
  }

  {
    SCOPED_TRACE("\"www.host\" gets \"http://\" in front");
    browser.Go(QStringLiteral("www.example.invalid"));
    // The front of the address list holds the newest entry, here the host with the scheme added.
    EXPECT_EQ(browser.Addresses().Entries().front(), "http://www.example.invalid");
  }

  {
    SCOPED_TRACE("a name registered on the server resolves and loads its page");
    net::TClientCommandDM* dm = &client->Dm();
    const fs::path system = dir.path() / "sys" / "system";
    // RegisterDomain runs on a pool thread while qWaitFor keeps this thread's event loop running,
    // for up to 20 seconds.
    auto registered = QtConcurrent::run([dm, system] {
      net::TMachineRegistrationFile machine(system);
      return net::RegisterDomain(*dm, "alice", "10000", machine);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.isFinished(); }, 20000));
    ASSERT_EQ(registered.result(), net::DomainOutcome::kRegistered);
    ASSERT_TRUE(GoAndWait(QStringLiteral("ppp://alice"), "Alice radio"));
    EXPECT_EQ(Current().url().toString(), base + "/ppp/alice");
    EXPECT_EQ(browser.AddressBox()->currentText(), QStringLiteral("http://ppp.alice.com"));
    // A name nobody holds is reported as not registered.
    dialogs.messages.clear();
    browser.Go(QStringLiteral("http://ppp.nobody.com"));
    // For a name nobody holds, a message with the not-registered title checked below must appear
    // within 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 20000));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("网站未注册"));
  }

  {
    SCOPED_TRACE("a text handed to the client opens in a new page of the web page");
    pages.setCurrentIndex(1);
    const int before = browser.PageCount();
    // Handing a text with page 1 in front must add a browser page and bring the web page forward.
    client->MainForm().OnOpenText(base + "/twelve.html");
    EXPECT_EQ(browser.PageCount(), before + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages.currentWidget()->objectName() == "webPage"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "abcdefghijkl"; }, 10000));
  }

  {
    SCOPED_TRACE("a link clicked in a chat window opens a page");
    {
      contacts::TAllGroups& groups = parts.contacts->Groups();
      std::lock_guard guard(groups.Lock());
      // The chat friend is added online under the groups' lock, so OpenChat can open a window for
      // 10001.
      groups.MyFriends().AddUser("10001", "friend").Status = 1;
    }
    contacts::ui::TChatForm* chat = parts.chat->OpenChat("10001");
    ASSERT_NE(chat, nullptr);
    pages.setCurrentIndex(1);
    const int before = browser.PageCount();
    // Emitting anchorClicked on the chat's display stands in for a click on a link in a received
    // message.
    emit chat->Displayer()->anchorClicked(QUrl(base + "/plain.html"));
    EXPECT_EQ(browser.PageCount(), before + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages.currentWidget()->objectName() == "webPage"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "plain"; }, 10000));
    // The chat window is closed so it does not stay open past the test.
    chat->close();
  }
}

TEST_F(BrowserClientTest, TheMainWindowsSiteCommandsUseTheBrowserPage) {
  app::ui::TMainForm& main = client->MainForm();
  main.show();
  QTabWidget& pages = main.Pages();
  ASSERT_TRUE(QTest::qWaitFor([&] { return parts.browser->BrowserIfMade() != nullptr; }, 10000));
  TWebFormMain& browser = Browser();
  const QString base = QString::fromStdString(site);
  ASSERT_TRUE(QTest::qWaitFor([&] { return parts.upload->ForumLoggedIn(); }, 10000));
  // Waits until the forum page has finished loading, not just taken its title, so later loads
  // cannot be cut off by it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser.Page(0)->title() == QStringLiteral("岚川论坛") && !browser.Page(0)->isLoading(); }, 10000));
  // The first use's help page, too, has answered: a page still on its way to
  // its first address keeps it, and the next shown address takes a page of its own.
  ASSERT_EQ(browser.PageCount(), 2);
  // The help page gets up to 30 seconds, since both start pages must be settled before the tray
  // and menu commands add pages.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser.Page(1)->title() == QStringLiteral("岚川在线帮助") && !browser.Page(1)->isLoading(); },
      30000));
  // Counting starts after both start pages have loaded, so only the home command's forum login is
  // counted.
  CountForumLogins(browser);

  {
    SCOPED_TRACE("at the window's default size the web page's view gets most of the page");
    main.setWindowState(Qt::WindowNoState);
    // The window is restored and set to the minimum width and the default height from
    // TWindowGeometry. The wait lasts until the window manager has applied that height.
    main.resize(app::ui::TMainForm::kMinWidth, app::TWindowGeometry{}.main_height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.height() == app::TWindowGeometry{}.main_height; }, 5000));
    EXPECT_TRUE(browser.Filters().Entries().empty());
    for (const bool filter_log_shown : {false, true}) {
      // The filter log panel is tried hidden and then shown. In both cases the view must keep at
      // least half the page's height and width, which is what the doubled values below compare.
      browser.findChild<QWidget*>(QStringLiteral("PnlFilterUrl"))->setVisible(filter_log_shown);
      QApplication::processEvents();
      const QWidget* page = pages.widget(0);
      const QWebEngineView* view = browser.View(browser.CurrentIndex());
      EXPECT_GE(view->height() * 2, page->height())
          << "filter log " << filter_log_shown << ": view " << view->height() << " of " << page->height();
      EXPECT_GE(view->width() * 2, page->width()) << "view " << view->width() << " of " << page->width();
    }
  }

  {
    SCOPED_TRACE("\"岚川(Corvane)主页\" logs in to the forum and opens the home page beside it");
    QAction* home = nullptr;
    // The tray menu action is found by its caption. If several match, the last one wins.
    for (QAction* action : main.TrayMenu()->actions())
      if (action->text() == QStringLiteral("岚川(Corvane)主页")) home = action;
    ASSERT_NE(home, nullptr);
    pages.setCurrentIndex(1);
    const int before = browser.PageCount();
    home->trigger();
    EXPECT_EQ(pages.currentIndex(), 0);
    ASSERT_EQ(browser.PageCount(), before + 1);
    // The home page is appended, so its index equals the page count before the command.
    EXPECT_EQ(browser.CurrentIndex(), before);
    // The expected address comes from CommunityHomePage with an empty first argument and the
    // loopback host.
    EXPECT_EQ(Current().requestedUrl().toString(), net::ui::CommunityHomePage({}, "127.0.0.1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return forum_logins == 1; }, 10000));
    // The forum login goes into the page just before the new home page, the one left by
    // CloseAllPages at the start of the test.
    TWebPage& forum = *browser.Page(before - 1);
    EXPECT_EQ(forum.requestedUrl().path(), QStringLiteral("/forum/login_user.asp"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return forum.title() == QStringLiteral("岚川论坛"); }, 10000));
    EXPECT_TRUE(PageText(forum).contains(QStringLiteral("欢迎")));
    EXPECT_EQ(Opened(), "") << "nothing went to the desktop's browser";
    // Closing all pages leaves one page for the domain blocks below.
    browser.CloseAllPages(false);
  }

  QAction* visit = main.MainMenu()->findChild<QAction*>(QStringLiteral("visitPersonalPageAction"));
  QAction* build = main.MainMenu()->findChild<QAction*>(QStringLiteral("buildPersonalPageAction"));
  ASSERT_NE(visit, nullptr);
  ASSERT_NE(build, nullptr);
  app::ui::TStatusStrip& strip = main.Strip();
  QLabel* domain_icon = strip.findChild<QLabel*>(QStringLiteral("stripDomainIcon"));
  QLabel* domain_text = strip.findChild<QLabel*>(QStringLiteral("stripDomain"));
  ASSERT_NE(domain_icon, nullptr);
  ASSERT_NE(domain_text, nullptr);

  {
    SCOPED_TRACE("without a personal domain the personal-radio commands ask for one");
    // The account has no domain yet, so the next block's checks run against the no-domain state.
    ASSERT_TRUE(client->State().Values().domain.empty());
    EXPECT_EQ(visit->text(), QStringLiteral("访问我的个人电台主页"));
    EXPECT_EQ(build->text(), QStringLiteral("建立我的个人电台主页"));
    EXPECT_EQ(domain_icon->toolTip(), QStringLiteral("未注册PPP域名"));
    for (QAction* command : {visit, build}) {
      dialogs.messages.clear();
      const int before = browser.PageCount();
      // Each personal-radio command must show exactly one message and open the options window on
      // the domain page, without adding a browser page.
      EXPECT_EQ(OptionsPageOpenedBy([&] { command->trigger(); }), app::ui::TOptionsForm::kDomainPage)
          << command->text().toStdString();
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("您未注册岚川域名，请立即注册!"));
      EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("未注册"));
      EXPECT_EQ(browser.PageCount(), before);
    }
    // The strip's text does nothing without a name; its picture opens the domain's options.
    const int before = browser.PageCount();
    QTest::mouseClick(domain_text, Qt::LeftButton);
    EXPECT_EQ(browser.PageCount(), before);
    // The strip's picture opens the options on the domain page, while its text, clicked just
    // before, left the page count unchanged.
    EXPECT_EQ(OptionsPageOpenedBy([&] { QTest::mouseClick(domain_icon, Qt::LeftButton); }),
              app::ui::TOptionsForm::kDomainPage);
  }

  {
    SCOPED_TRACE("with a personal domain they open its radio page and the site's page that builds it");
    // The state and the main form's address are set from the mixed-case "Alice", while the
    // expected address is built from "alice".
    client->State().SetDomain("Alice");
    main.SetDomainAddress(net::ui::DomainAddress("Alice"));
    EXPECT_EQ(domain_icon->toolTip(), QStringLiteral("PPP域名(单击即可访问)"));
    const QString personal = QStringLiteral("http://") + net::ui::DomainAddress("alice") + QStringLiteral("/");
    // Checks the form of DomainAddress, so the address compared below has a known shape.
    ASSERT_TRUE(personal.startsWith(QStringLiteral("http://alice.")));
    const struct {
      std::function<void()> command;
      QString address;
    } commands[] = {{[&] { visit->trigger(); }, personal},
                    {[&] { build->trigger(); }, base + "/wb/choose.asp"},
                    {[&] { QTest::mouseClick(domain_text, Qt::LeftButton); }, personal}};
    // Each command starts from page 1. It must bring the web page forward, append one page at the
    // end with the expected address, and show no message.
    for (const auto& c : commands) {
      dialogs.messages.clear();
      pages.setCurrentIndex(1);
      const int before = browser.PageCount();
      c.command();
      EXPECT_EQ(pages.currentIndex(), 0) << c.address.toStdString();
      ASSERT_EQ(browser.PageCount(), before + 1) << c.address.toStdString();
      EXPECT_EQ(browser.CurrentIndex(), before);
      EXPECT_EQ(Current().requestedUrl().toString(), c.address);
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

TEST_F(BrowserClientTest, FilesAPageLeadsToAreSavedInTheDownloadFolder) {
  client->MainForm().show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return parts.browser->BrowserIfMade() != nullptr; }, 10000));
  TWebFormMain& browser = Browser();
  const QString base = QString::fromStdString(site);
  // The start's forum login takes the current page: wait for it to be done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return parts.upload->ForumLoggedIn(); }, 10000));
  // This test allows up to 60 seconds for the start's forum page.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return browser.Page(0)->title() == QStringLiteral("岚川论坛") && !browser.Page(0)->isLoading(); }, 60000));
  // All pages are closed first, so each download below starts from one page that belongs to this
  // test.
  browser.CloseAllPages(false);

  const fs::path downloads = dir.path() / "downloads";
  const fs::path root = server.DataDir() / "site";
  // A 500,000-byte installer, big enough that the saved copy is checked against real content
  // rather than a few bytes.
  const std::string installer(500'000, 'i');
  fs::create_directories(root / "files");
  std::ofstream(root / "files" / "setup.exe", std::ios::binary) << installer;
  // counter.bin is requested only by the hidden counter page in the last block, which must not
  // save it.
  std::ofstream(root / "files" / "counter.bin", std::ios::binary) << "counted";
  WritePage(root / "files.html", "<html><head><title>files</title></head><body>"
                                 "<a href='/files/setup.exe'>setup</a></body></html>");
  // Every end, with the status line as it reads right then.
  struct End {
    QString saved;
    bool ok;
    QString status;
  };
  std::vector<End> ends;
  // The browser is the connection's context, and the status line is read inside the slot, right
  // when Finished arrives.
  QObject::connect(browser.Downloads(), &TPageDownloads::Finished, &browser, [&](const QString& saved, bool ok) {
    ends.push_back({saved, ok, browser.StatusLabel()->text()});
  });
  // Reads a file's bytes in binary mode, giving empty text for a missing file.
  auto saved_text = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  // Waits until at least count downloads have ended, for up to 60 seconds.
  auto wait_ends = [&](std::size_t count) {
    return QTest::qWaitFor([&] { return ends.size() >= count; }, 60000);
  };

  {
    SCOPED_TRACE("an installer is saved under its own name, then under the next free one; the page stays");
    ASSERT_TRUE(GoAndWait(base + "/files.html", "files"));
    // The same address is downloaded twice: the first copy keeps its name and the second gets
    // "(1)" before the extension.
    for (const char* name : {"setup.exe", "setup(1).exe"}) {
      const std::size_t before = ends.size();
      browser.Go(base + "/files/setup.exe");
      ASSERT_TRUE(wait_ends(before + 1)) << name;
      const End& end = ends[before];
      EXPECT_TRUE(end.ok) << name;
      EXPECT_EQ(end.saved.toStdString(), (downloads / name).string());
      EXPECT_EQ(end.status, QStringLiteral("下载完毕: ") + QString::fromStdString((downloads / name).string()));
      EXPECT_EQ(saved_text(downloads / name), installer) << name;
      EXPECT_EQ(Current().title(), QStringLiteral("files")) << name;
    }
    // Both downloads must have ended, leaving none active.
    EXPECT_EQ(browser.Downloads()->ActiveCount(), 0);
  }

  {
    SCOPED_TRACE("a name the server proposes with folders saves only its last part, in the download folder");
    const std::string body(20'000, 'e');
    // The reply proposes a file name with parent-folder parts. The download must land in the
    // download folder, with no ".." in its name, and with nothing written into the temporary
    // folder or its parent.
    FixedReplyServer evil(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Disposition: attachment; filename=\"../../escape.exe\"\r\n"
                                     "Content-Length: ") +
                          QByteArray::number(static_cast<int>(body.size())) + "\r\nConnection: close\r\n\r\n" +
                          QByteArray::fromStdString(body));
    const std::size_t before = ends.size();
    browser.Go(evil.Base() + "/get");
    ASSERT_TRUE(wait_ends(before + 1));
    const End& end = ends[before];
    EXPECT_TRUE(end.ok);
    const fs::path saved = end.saved.toStdString();
    EXPECT_EQ(saved.parent_path(), downloads);
    EXPECT_EQ(saved.filename().string().find(".."), std::string::npos) << saved;
    EXPECT_TRUE(saved.filename().string().ends_with("escape.exe")) << saved;
    EXPECT_EQ(saved_text(saved), body);
    EXPECT_FALSE(fs::exists(dir.path() / "escape.exe"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.exe"));
  }

  {
    SCOPED_TRACE("a download the server breaks off says so in the status line");
    // Content-Length claims 400,000 bytes, but the server sends 1,000 and closes. The download
    // must end as failed and say so in the status line.
    FixedReplyServer broken(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Length: 400000\r\nConnection: close\r\n\r\n") +
                            QByteArray(1000, 'b'));
    const std::size_t before = ends.size();
    browser.Go(broken.Base() + "/broken.exe");
    ASSERT_TRUE(wait_ends(before + 1));
    EXPECT_FALSE(ends[before].ok);
    EXPECT_EQ(ends[before].status, QStringLiteral("下载失败: broken.exe"));
    // After a failure the active count must still return to zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Downloads()->ActiveCount() == 0; }, 10000));
    // Whatever was kept under the file's name must not be the full claimed size.
    EXPECT_NE(saved_text(downloads / "broken.exe").size(), 400000u);
  }

  {
    SCOPED_TRACE("another window's address does not cut off a page's first address before it answered");
    const std::string body(30'000, 'w');
    // Held, so the driver request stays unanswered until Release and the page keeps waiting on its
    // first address.
    FixedReplyServer slow(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Length: ") +
                              QByteArray::number(static_cast<int>(body.size())) +
                              "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(body),
                          true);
    const std::size_t before = ends.size();
    parts.browser->OpenInNewPage(slow.Base() + "/driver.exe");
    const int waiting = browser.CurrentIndex();
    // One request with headers means the new page's address has reached the server and is waiting
    // there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.Requests() == 1; }, 60000));
    // The way the start's forum login and other windows show a page.
    const int pages_before = browser.PageCount();
    parts.browser->ShowInBrowser(base + "/plain.html");
    EXPECT_EQ(browser.PageCount(), pages_before + 1);
    // ShowInBrowser must use a new page rather than the waiting one, which is checked to be no
    // longer current.
    EXPECT_NE(browser.CurrentIndex(), waiting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "plain"; }, 30000));
    slow.Release();
    ASSERT_TRUE(wait_ends(before + 1));
    EXPECT_TRUE(ends[before].ok);
    EXPECT_EQ(saved_text(downloads / "driver.exe"), body);
    // Once answered, the page takes the next address itself.
    browser.ActivatePage(waiting);
    const int pages_after = browser.PageCount();
    parts.browser->ShowInBrowser(base + "/twelve.html");
    EXPECT_EQ(browser.PageCount(), pages_after);
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Page(waiting)->title() == "abcdefghijkl"; }, 30000));
  }

  {
    SCOPED_TRACE("the hidden counter page never saves a file");
    // The engine asks (after the browser has answered) and nothing is saved.
    int asked = 0;
    // Counts the engine's download requests from the counter page. The handle is kept so the
    // connection can be cut before the local counter goes out of scope.
    const QMetaObject::Connection asking = QObject::connect(browser.Profile(), &QWebEngineProfile::downloadRequested, &browser,
                     [&](QWebEngineDownloadRequest* download) {
                       if (download->page() == browser.CounterPage()) ++asked;
                     });
    const std::size_t before = ends.size();
    browser.PingHidden(base.toStdString() + "/files/counter.bin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 60000));
    // After the request, 500 ms gives any Finished signal time to arrive before the check that
    // none came.
    QTest::qWait(500);
    EXPECT_EQ(ends.size(), before);
    EXPECT_FALSE(fs::exists(downloads / "counter.bin"));
    // Disconnects because the lambda refers to asked, which ends with this block.
    QObject::disconnect(asking);
  }
}

}  // namespace
}  // namespace corvane::browser::ui
