#pragma once
// TBrowserAttachment: the browser inside the running client. It fills the
// main window's first page "导航页面" with TWebFormMain (made right after that
// page first shows, or when first asked to open an address), puts the
// browser's five menus into the main menu's "网页" (usable only while that
// page is in front) and the site's forum and help into "帮助". It opens the
// texts a second copy hands over, chat links, profile visits and every
// address another part shows (the main window's browser hooks), the
// community home page and the user's personal radio page, resolves
// personal-site names with the server, and forwards the community site's
// action pages to the parts that own them through BrowserSiteHooks. At
// shutdown the browser saves its lists and options and clears what its
// options ask.
// UI thread only.

#include <QMenu>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "browser/site_interception.h"
#include "net/ui/client_attachment.h"

namespace corvane::browser::ui {

class TWebFormMain;

// The site's action pages, forwarded to the parts that own them. Any may be
// empty (that part is not there yet); the browser then only cancels the page.
struct BrowserSiteHooks {
  // A music search page: start a keyword search on the search page.
  std::function<void(const QString& keywords)> keyword_search;
  // 0 download a music menu, 1 listen to a site song, 2 listen to a sung song.
  std::function<void(int kind, const QString& text)> music;
  // 0 the forum's re-login page (and every other forum login), 1 the site's
  // upload page (the cover panel).
  std::function<void(int kind)> forum;
  // 0 a station chosen on a page (its query), 1 a stream address.
  std::function<void(int kind, const QString& text)> radio;
  // 0 the name registration page, 1 a dedication, 2 and 4 a radio file
  // selection, 3 a message to say.
  std::function<void(int kind, const QString& text)> site_message;

  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("keyword_search", static_cast<bool>(keyword_search));
    visit("music", static_cast<bool>(music));
    visit("forum", static_cast<bool>(forum));
    visit("radio", static_cast<bool>(radio));
    visit("site_message", static_cast<bool>(site_message));
  }
};

class TBrowserAttachment final : public net::ui::ClientAttachment {
 public:
  TBrowserAttachment();
  ~TBrowserAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  BrowserSiteHooks& SiteHooks() { return site_hooks_; }
  // The browser, made on first use.
  TWebFormMain& Browser();
  TWebFormMain* BrowserIfMade() const { return browser_; }
  QMenu* WebMenu() const { return web_menu_; }
  // NavigateCurrent, then the web page comes to the front.
  void ShowInBrowser(const QString& address);
  // The address in a new page at the end, then the web page comes to the front.
  void OpenInNewPage(const QString& address);
  // ShowInBrowser with a path on the community site.
  void ShowSitePage(const std::string& path);
  // A handed-over text (second copy, chat link, profile visit) in the browser.
  void OpenText(const QString& text);
  void ShowWebPage();
  // "岚川(Corvane)主页": the forum login in the current page, the home page
  // in a new one.
  void OpenHomePage();
  // "访问我的个人电台主页" and "建立我的个人电台主页": a new page each; without a
  // personal domain the user is sent to register one.
  void VisitPersonalPage();
  void BuildPersonalPage();

 private:
  void AddPersonalPageCommands();
  bool HasPersonalDomain();
  void Forward(const Interception& action);
  void ResolvePpp(const std::string& name, std::function<void(const std::string&)> answer);
  std::string SiteBase() const;

  net::ui::TCorvaneClient* client_ = nullptr;
  QWidget* web_page_ = nullptr;  // the main window's page; owns the browser
  QMenu* web_menu_ = nullptr;    // in the main menu; holds the browser's menus
  TWebFormMain* browser_ = nullptr;
  BrowserSiteHooks site_hooks_;
};

}  // namespace corvane::browser::ui
