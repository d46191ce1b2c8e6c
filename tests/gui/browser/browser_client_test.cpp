// The browser inside the running client, composed as the entry point composes
// it and logged in to the real server, whose web site serves the pages: the
// site's action pages, the pop-up and advertisement filters, tabs and titles,
// the address box, personal-site names and texts handed to the client. The web
// engine is slow to start, so one client serves every check here.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>
#include <fstream>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/web_form_main.h"
#include "client/ui/compose_client.h"
#include "contacts/all_groups.h"
#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/chat_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "net/machine_registration_file.h"
#include "net/personal_domain.h"
#include "net/ui/corvane_client.h"
#include "share/ui/search_page.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::browser::ui {
namespace {

using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

void WritePage(const fs::path& file, const std::string& html) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << html;
}

class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    site = "http://127.0.0.1:" + std::to_string(server.HttpPort());
    setenv("CORVANE_SITE_URL", site.c_str(), 1);
    WriteSite();
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    parts = client::ui::ComposeClient(*client);
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  }
  void TearDown() override { client.reset(); }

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
    for (const char* page : {"bbs/corvane_upload.asp", "bbs/relogin.asp", "upfile", "regppp.asp",
                             "online/radio.jsp", "home/sing.asp", "radio/sendmsg.asp", "radio/say2.asp"}) {
      const std::string name = fs::path(page).stem().string();
      WritePage(root / page, "<html><head><title>" + name + "</title></head><body></body></html>");
    }
    WritePage(root / "ppp/alice/index.html", "<html><head><title>Alice radio</title></head><body></body></html>");
  }

  TWebFormMain& Browser() { return parts.browser->Browser(); }
  TWebPage& Current() { return *Browser().Page(Browser().CurrentIndex()); }

  // Loads an address in the current page through the address box and waits
  // for the page to finish.
  bool GoAndWait(const QString& text, const QString& expected_title) {
    Browser().Go(text);
    return QTest::qWaitFor([&] { return Current().title() == expected_title && !Current().isLoading(); }, 20000);
  }

  bool History(TWebPage& page, const QString& part) {
    for (const QWebEngineHistoryItem& item : page.history()->items())
      if (item.url().toString().contains(part)) return true;
    return false;
  }

  QPoint ElementCentre(TWebPage& page, const QString& id) {
    QVariant result;
    bool done = false;
    page.runJavaScript(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                      "return [r.left+r.width/2, r.top+r.height/2];})()")
                           .arg(id),
                       [&](const QVariant& value) {
                         result = value;
                         done = true;
                       });
    if (!QTest::qWaitFor([&] { return done; }, 5000)) return {};
    const QVariantList xy = result.toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
  }

  ServerProcess server;
  TempDir dir;
  std::string site;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
};

TEST_F(BrowserClientTest, BrowsesTheCommunitySiteThroughTheClient) {
  client->MainForm().show();
  TWebFormMain& browser = Browser();
  QTabWidget& pages = client->MainForm().Pages();
  EXPECT_TRUE(browser.Embedded());
  EXPECT_EQ(browser.PageCount(), 1);
  const QString base = QString::fromStdString(site);

  {
    SCOPED_TRACE("a 12-byte title, the page button and the address box");
    ASSERT_TRUE(GoAndWait(base + "/twelve.html", "abcdefghijkl"));
    EXPECT_EQ(browser.ButtonCaption(0), QStringLiteral("abcdefgh.."));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("CE - abcdefghijkl"));
    EXPECT_EQ(client->MainForm().windowTitle(), QStringLiteral("【abcdefghijkl】"));
    EXPECT_EQ(browser.AddressBox()->currentText(), base + "/twelve.html");
  }

  {
    SCOPED_TRACE("the site's action pages");
    // A music search page becomes a keyword search on the search page.
    browser.Go(base + "/home/music.asp?name=blue%20moon");
    share::ui::TSearchPage* search = parts.transfers->SearchPage();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages.currentWidget()->isAncestorOf(search); }, 5000));
    EXPECT_EQ(search->KeywordBox()->currentText(), QStringLiteral("blue moon"));
    // Pages that act are cancelled; those that only notify go on. Each is a
    // real page of the site with its name as title.
    const char* cancelled[] = {"/bbs/corvane_upload.asp?musicmenu=m", "/bbs/relogin.asp", "/upfile",
                               "/regppp.asp", "/online/radio.jsp?id=1", "/home/sing.asp?x=1"};
    const char* going_on[] = {"/radio/sendmsg.asp?to=1", "/radio/say2.asp?t=1"};
    ASSERT_TRUE(GoAndWait(base + "/plain.html", "plain"));
    for (const char* path : cancelled) {
      browser.Go(base + path);
      QTest::qWait(500);  // the site answers in far less
      EXPECT_EQ(Current().title(), QStringLiteral("plain")) << path;
    }
    for (const char* path : going_on) {
      const QString name = QString::fromLatin1(path).section('/', -1).section('.', 0, 0);
      EXPECT_TRUE(GoAndWait(base + path, name)) << path;
    }
  }

  {
    SCOPED_TRACE("a script's window is refused and counted; a click on the hovered link opens a tab");
    ASSERT_TRUE(GoAndWait(base + "/popup.html", "popup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Filters().Count(FilterKind::kPopup) == 1; }, 10000));
    EXPECT_EQ(browser.PopupCounter()->text(), QStringLiteral("1"));
    EXPECT_EQ(browser.PageCount(), 1);
    ASSERT_EQ(browser.Filters().Entries().size(), 1u);
    EXPECT_NE(browser.Filters().Entries()[0].address.find("/plain.html?pop"), std::string::npos);

    ASSERT_TRUE(GoAndWait(base + "/links.html", "links"));
    QWebEngineView* view = browser.View(browser.CurrentIndex());
    const QPoint link = ElementCentre(Current(), QStringLiteral("open"));
    ASSERT_FALSE(link.isNull());
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.HoveredLink().endsWith("/plain.html"); }, 5000));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.PageCount() == 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.Page(1)->title() == "plain"; }, 10000));
    EXPECT_EQ(browser.Filters().Count(FilterKind::kPopup), 1);
  }

  {
    SCOPED_TRACE("closing pages; the only one leaves one empty page");
    browser.CloseCurrentPage();
    EXPECT_EQ(browser.PageCount(), 1);
    browser.CloseCurrentPage();
    EXPECT_EQ(browser.PageCount(), 1);
    EXPECT_EQ(browser.ButtonCaption(0), QStringLiteral("  空白   "));
    EXPECT_EQ(browser.ClosedPageCount(), 2);
    browser.FreeClosedPages();  // a minute has not passed
    EXPECT_EQ(browser.ClosedPageCount(), 2);
  }

  {
    SCOPED_TRACE("a navigation right after a load is an advertisement unless exempt");
    browser.Options().FilterAd = true;
    ASSERT_TRUE(GoAndWait(base + "/ad.html", "ad"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.Filters().Count(FilterKind::kAdvertisement) == 1; }, 10000));
    EXPECT_EQ(browser.AdCounter()->text(), QStringLiteral("1"));
    EXPECT_EQ(Current().title(), QStringLiteral("ad"));
    ASSERT_TRUE(GoAndWait(base + "/exempt.html", "exempt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "login"; }, 10000));
    EXPECT_EQ(browser.Filters().Count(FilterKind::kAdvertisement), 1);
    browser.Options().FilterAd = false;
  }

  {
    SCOPED_TRACE("Enter in the address box goes there");
    QLineEdit* line = browser.AddressBox()->lineEdit();
    line->setFocus();
    line->setText(base + "/login.html");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "login"; }, 10000));
    line->clearFocus();
  }

  {
    SCOPED_TRACE("\"www.host\" gets \"http://\" in front");
    browser.Go(QStringLiteral("www.example.invalid"));
    EXPECT_EQ(browser.Addresses().Entries().front(), "http://www.example.invalid");
  }

  {
    SCOPED_TRACE("a name registered on the server resolves and loads its page");
    net::TClientCommandDM* dm = &client->Dm();
    const fs::path system = dir.path() / "sys" / "system";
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 20000));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("网站未注册"));
  }

  {
    SCOPED_TRACE("a text handed to the client opens in a new page of the web page");
    pages.setCurrentIndex(0);
    const int before = browser.PageCount();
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
      groups.MyFriends().AddUser("10001", "friend").Status = 1;
    }
    contacts::ui::TChatForm* chat = parts.chat->OpenChat("10001");
    ASSERT_NE(chat, nullptr);
    pages.setCurrentIndex(0);
    const int before = browser.PageCount();
    emit chat->Displayer()->anchorClicked(QUrl(base + "/plain.html"));
    EXPECT_EQ(browser.PageCount(), before + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages.currentWidget()->objectName() == "webPage"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Current().title() == "plain"; }, 10000));
    chat->close();
  }
}

}  // namespace
}  // namespace corvane::browser::ui
