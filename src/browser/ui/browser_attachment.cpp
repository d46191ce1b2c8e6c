/*
 * Connects the running client to one lazily made TWebFormMain. Opened stores the client, which
 * every other method reads, then prepares the "webPage" tab, the "网页" and help menus and the
 * personal-page commands, and points the main window's browser hooks at methods here. Browser()
 * makes the form on its first call, whether from a first show of the page, a first opening of the
 * menu or a first address. It fills the form's setup from the client and embeds it with hooks that
 * lead back here. Forward hands each intercepted site action to site_hooks_, and ResolvePpp asks
 * the server about a personal name on a worker thread.
 */
#include "browser/ui/browser_attachment.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdlib>

#include "app/ui/main_form.h"
#include "app/ui/options_form.h"
#include "app/ui/status_strip.h"
#include "browser/ppp_cache.h"
#include "browser/ui/web_form_main.h"
#include "net/personal_domain.h"
#include "net/site_url.h"
#include "net/ui/community_site.h"
#include "net/ui/corvane_client.h"
#include "platform/paths.h"

namespace corvane::browser::ui {
namespace {

// Runs `on_show` once, right after `watched` is first shown (so the window
// around it paints before the slower work).
class FirstShowWatcher final : public QObject {
 public:
  // Parented to the watched widget, so it is deleted with it.
  FirstShowWatcher(QWidget* watched, std::function<void()> on_show)
      : QObject(watched), on_show_(std::move(on_show)) {
    watched->installEventFilter(this);
  }

 protected:
  // It removes itself at the first Show, so later shows do nothing. The zero-time timer runs
  // `on_show_` after the show event is done, and returning false lets the widget handle the event
  // as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { on_show_(); });
    }
    return false;
  }

 private:
  std::function<void()> on_show_;
};

// The outside radio service whose station pages act like the site's.
std::string RadioServiceBase() {
  // When unset the base is empty, and MatchSiteAddress then skips every row that hangs on the
  // radio service.
  const char* value = std::getenv("CORVANE_RADIO_SERVICE_URL");
  return value ? value : "";
}

}  // namespace

TBrowserAttachment::TBrowserAttachment() = default;
TBrowserAttachment::~TBrowserAttachment() = default;

void TBrowserAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  client_ = &client;
  QTabWidget& pages = client.MainForm().Pages();
  // Without a "webPage" child none of the layout, menu or first-show setup happens; the form is
  // still made on first use, but with no parent page.
  web_page_ = pages.findChild<QWidget*>(QStringLiteral("webPage"));
  if (web_page_) {
    auto* layout = new QVBoxLayout(web_page_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The browser fills the first page as soon as that page shows.
    new FirstShowWatcher(web_page_, [this] { Browser(); });
    // The browser's menus sit in the main menu, usable only on its page.
    QMenu* main_menu = client.MainForm().MainMenu();
    web_menu_ = new QMenu(QStringLiteral("网页"), main_menu);
    web_menu_->setObjectName(QStringLiteral("webMenu"));
    // Placed before the main menu's first action, so it comes first; with an empty main menu
    // value(0) is null and the menu is appended.
    main_menu->insertMenu(main_menu->actions().value(0), web_menu_);
    // Opening the menu makes the browser first, which adds its menus to this one before it shows.
    QObject::connect(web_menu_, &QMenu::aboutToShow, web_menu_, [this] { Browser(); });
    // Run once now for the tab shown at start, then at every tab change.
    auto follow_page = [this, &pages] { web_menu_->menuAction()->setEnabled(pages.currentWidget() == web_page_); };
    QObject::connect(&pages, &QTabWidget::currentChanged, web_menu_, follow_page);
    follow_page();
  }
  // Each hook goes through Browser(), so whichever is used first makes the form.
  points.main.open_text = [this](const QString& text) { OpenText(text); };
  points.main.show_in_browser = [this](const QString& address) { ShowInBrowser(address); };
  points.main.open_in_new_page = [this](const QString& address) { OpenInNewPage(address); };
  points.main.ping_hidden = [this](const QString& address) { Browser().PingHidden(address.toStdString()); };
  points.main.open_home_page = [this] { OpenHomePage(); };
  // The community's forum and help pages, on the site the settings name.
  QMenu* help = client.MainForm().HelpMenu();
  // The path is joined to SiteBase() at click time, so it follows the current main server.
  help->addAction(QStringLiteral("岚川(Corvane)论坛"), help, [this] { ShowSitePage("/bbs"); });
  help->addAction(QStringLiteral("岚川(Corvane)在线帮助"), help, [this] { ShowSitePage("/help.asp"); });
  AddPersonalPageCommands();
}

void TBrowserAttachment::AddPersonalPageCommands() {
  app::ui::TMainForm& main = client_->MainForm();
  QMenu* settings = main.SettingsMenu();
  settings->addAction(QStringLiteral("访问我的个人电台主页"), settings, [this] { VisitPersonalPage(); })
      ->setObjectName(QStringLiteral("visitPersonalPageAction"));
  settings->addAction(QStringLiteral("建立我的个人电台主页"), settings, [this] { BuildPersonalPage(); })
      ->setObjectName(QStringLiteral("buildPersonalPageAction"));
  // The strip's domain: its picture leads to the domain's options page, its
  // text to the personal page (when there is one).
  app::ui::TStatusStrip& strip = main.Strip();
  QObject::connect(&strip, &app::ui::TStatusStrip::DomainIconClicked, &strip,
                   [this] { client_->OpenOptions(app::ui::TOptionsForm::kDomainPage); });
  QObject::connect(&strip, &app::ui::TStatusStrip::DomainClicked, &strip, [this] {
    // Unlike the settings commands, a click without a domain does nothing rather than sending the
    // user to register.
    if (!client_->State().Values().domain.empty()) VisitPersonalPage();
  });
}

void TBrowserAttachment::OpenHomePage() {
  // The forum login first, so the site's pages know the account.
  if (site_hooks_.forum) site_hooks_.forum(0);
  // Forum param 0 is the same request the re-login page raises through Forward.
  OpenInNewPage(net::ui::CommunityHomePage({}, client_->Dm().Servers().Main().host));
}

// Returns false after a warning and a switch to the options' domain page when no domain is set.
bool TBrowserAttachment::HasPersonalDomain() {
  if (!client_->State().Values().domain.empty()) return true;
  client_->Dialogs().ShowMessage(&client_->MainForm(), QStringLiteral("您未注册岚川域名，请立即注册!"),
                                 QStringLiteral("未注册"), app::ui::MessageIcon::kWarning);
  client_->OpenOptions(app::ui::TOptionsForm::kDomainPage);
  return false;
}

void TBrowserAttachment::VisitPersonalPage() {
  if (!HasPersonalDomain()) return;
  OpenInNewPage(QStringLiteral("http://") + net::ui::DomainAddress(client_->State().Values().domain));
}

void TBrowserAttachment::BuildPersonalPage() {
  if (!HasPersonalDomain()) return;
  OpenInNewPage(QString::fromStdString(SiteBase() + "/wb/choose.asp"));
}

// Nothing to save when the browser was never made.
void TBrowserAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  if (browser_) browser_->SaveAtClose();
}

std::string TBrowserAttachment::SiteBase() const {
  return net::SiteBaseUrl({}, client_->Dm().Servers().Main().host);
}

// Made once; later calls return the same form. browser_ is set before Embed and before any hook
// can run, so the hooks' uses of browser_ find it.
TWebFormMain& TBrowserAttachment::Browser() {
  if (browser_) return *browser_;
  WebFormSetup setup;
  setup.program_folder = client_->ProgramFolder();
  setup.hosts = {SiteBase(), RadioServiceBase()};
  std::string domain = net::ui::DomainSuffix().toStdString();
  // The suffix may come with a leading dot: ".abc" becomes "abc".
  if (domain.starts_with('.')) domain.erase(0, 1);
  setup.domain = domain;
  setup.program_file = platform::ExecutableFolder() / "corvane";
  setup.registry_file = platform::MachineFolder() / "registry.ini";
  // The dialogs are parented to the browser, which exists by the time a page can ask.
  setup.ask = [this](const QString& text, const QString& caption) {
    return client_->Dialogs().Ask(browser_, text, caption);
  };
  setup.tell = [this](const QString& text, const QString& caption) {
    client_->Dialogs().ShowMessage(browser_, text, caption, app::ui::MessageIcon::kInformation);
  };
  // Files the pages lead to go where the user's downloads go.
  setup.download_folder = [this] { return client_->Options().DownloadFolder(); };
  browser_ = new TWebFormMain(std::move(setup), web_page_);
  WebFormHooks hooks;
  hooks.site_action = [this](const Interception& action) { Forward(action); };
  hooks.resolve_ppp = [this](const std::string& name, std::function<void(const std::string&)> answer) {
    ResolvePpp(name, std::move(answer));
  };
  hooks.bring_to_front = [this] { ShowWebPage(); };
  // The main window names the page's title while the web page is in front.
  hooks.title_notice = [this](const QString& title) { client_->MainForm().SetPageTitle(web_page_, title); };
  browser_->Embed(std::move(hooks));
  if (web_page_ && web_page_->layout()) web_page_->layout()->addWidget(browser_);
  // Its first actual showing runs the form's first-show check, which may ask to make it the
  // default browser.
  browser_->show();  // shows with its page
  // The menus are added once, as the form is made only once.
  if (web_menu_)
    for (QMenu* menu : browser_->WebMenus()) web_menu_->addMenu(menu);
  return *browser_;
}

void TBrowserAttachment::ShowWebPage() {
  if (!web_page_) return;
  client_->MainForm().Pages().setCurrentWidget(web_page_);
}

void TBrowserAttachment::ShowInBrowser(const QString& address) {
  Browser().NavigateCurrent(address);
  ShowWebPage();
}

void TBrowserAttachment::OpenInNewPage(const QString& address) {
  Browser().OpenInNewPage(address);
  ShowWebPage();
}

void TBrowserAttachment::ShowSitePage(const std::string& path) { ShowInBrowser(QString::fromStdString(SiteBase() + path)); }

void TBrowserAttachment::OpenText(const QString& text) {
  Browser().OpenCommandLine(text);
  ShowWebPage();
}

// An empty hook drops the action. Whether the page is cancelled was already decided from the
// table, not from the hook.
void TBrowserAttachment::Forward(const Interception& action) {
  const QString text = QString::fromStdString(action.text);
  switch (action.action) {
    case SiteAction::kKeywordSearch:
      if (site_hooks_.keyword_search) site_hooks_.keyword_search(text);
      break;
    case SiteAction::kMusic:
      if (site_hooks_.music) site_hooks_.music(action.param, text);
      break;
    case SiteAction::kForum:
      if (site_hooks_.forum) site_hooks_.forum(action.param);
      break;
    case SiteAction::kRadio:
      if (site_hooks_.radio) site_hooks_.radio(action.param, text);
      break;
    case SiteAction::kSiteMessage:
      if (site_hooks_.site_message) site_hooks_.site_message(action.param, text);
      break;
    case SiteAction::kNone:
      break;
  }
}

// The answer string is what TWebFormMain::ResolveAndLoad passes to its ppp_.Answer: the personal
// page's address for a held name, "@" when the server did not reply, and empty otherwise.
void TBrowserAttachment::ResolvePpp(const std::string& name, std::function<void(const std::string&)> answer) {
  // The server says whether somebody holds the name; a held name's page is
  // on the community site. The question waits on a worker.
  net::TClientCommandDM* dm = &client_->Dm();
  // Account and site base are read on the UI thread; the worker gets copies of them and the DM
  // pointer.
  const std::string account = dm->Session().OwnAccount();
  const std::string site = SiteBase();
  auto* watcher = new QFutureWatcher<std::string>(browser_);
  // The watcher is the connection's context and a child of the browser, so the answer is never
  // called if the browser goes first. Otherwise it runs on the UI thread and the watcher deletes
  // itself later.
  QObject::connect(watcher, &QFutureWatcher<std::string>::finished, watcher, [watcher, answer] {
    watcher->deleteLater();
    answer(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([dm, name, account, site]() -> std::string {
    switch (net::LookUpDomain(*dm, name, account)) {
      case net::DomainOutcome::kTaken:
        return PersonalPageAddress(site, name);
      case net::DomainOutcome::kNoReply:
        return "@";
      default:
        return {};
    }
  }));
}

}  // namespace corvane::browser::ui
