#pragma once
// TWebFormMain: the tabbed browser "CE". Pages with their buttons, the
// address box and its list, the tool bar, the status bar with the filter
// counters, the filter log, the favourites panel and the five menus.
//
// Embedded in the main window (Embed), it turns the community site's action
// pages into client actions, resolves personal-site names through the client
// and reports its title; alone, it is a plain browser.
//
// Every page's navigation passes BeforeNavigate: the advertisement filter,
// counter pages, the site's action pages, personal-site names. Every new
// window passes NewWindow: the pop-up filter.
// UI thread only.

#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/address_box.h"
#include "browser/navigation_filter.h"
#include "browser/ppp_cache.h"
#include "browser/site_interception.h"
#include "browser/ui/web_page.h"
#include "browser/web_global_option.h"
#include "platform/settings_store.h"

class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWebEngineProfile;
class QWebEngineView;
class QHBoxLayout;

namespace corvane::browser::ui {

class TPageDownloads;
class TWebFormOption;

// What the embedding window does for the browser.
struct WebFormHooks {
  // A site page asked for a client action.
  std::function<void(const Interception& action)> site_action;
  // Resolve a personal-site name; `answer` runs later on the UI thread with
  // an address, "-", "@" or empty.
  std::function<void(const std::string& name, std::function<void(const std::string&)> answer)> resolve_ppp;
  // The title notice "【" + title + "】".
  std::function<void(const QString& title)> title_notice;
  // Before an address-bar navigation: show the browser's page.
  std::function<void()> bring_to_front;
};

struct WebFormSetup {
  std::filesystem::path program_folder;  // "CVWebInfo3.ini", favourites, web data
  SiteHosts hosts;
  std::string domain;  // the community domain, no leading dot
  std::filesystem::path program_file;  // registered as the desktop's browser
  std::filesystem::path registry_file;  // typed addresses
  // Answers the window's questions (Yes = true) and shows its notes.
  std::function<bool(const QString& text, const QString& caption)> ask;
  std::function<void(const QString& text, const QString& caption)> tell;
  // The folder a file a page leads to is saved in (the user's download
  // folder); without it, the desktop's download folder.
  std::function<std::filesystem::path()> download_folder;
};

class TWebFormMain final : public QWidget, public WebPageOwner {
  Q_OBJECT

 public:
  static constexpr std::int64_t kClosedPageLifeMs = 60000;
  static constexpr int kProgressWidth = 96;
  // The favourites and the filter log beside the pages.
  static constexpr int kFavoritePanelWidth = 200;
  static constexpr int kFilterPanelWidth = 140;

  explicit TWebFormMain(WebFormSetup setup, QWidget* parent = nullptr);
  ~TWebFormMain() override;

  // Embedded mode: site actions, personal-site names and notices on; no
  // frame and no menu bar of its own (the host shows WebMenus()).
  void Embed(WebFormHooks hooks);
  bool Embedded() const { return embedded_; }

  // --- Operations for other windows ---
  void OpenInNewPage(const QString& address);
  void NavigateCurrent(const QString& address);
  // A text handed over from the command line or a second copy: a new page
  // first when the current one shows an address.
  void OpenCommandLine(const QString& text);
  // Loads a web address in the hidden counter page (its cookies are the
  // pages' own); anything else is ignored.
  void PingHidden(const std::string& address);

  // --- Commands ---
  // "转到": the address box's text (or `text`), with the modifiers held.
  void Go(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void NewAndGo(const QString& text);
  int NewPage(bool activate = true);  // "打开新窗口"
  void CloseCurrentPage();
  void ClosePage(int index);
  void CloseAllPages(bool ask);
  void ActivatePage(int index);
  void Back();
  void Forward();
  void StopPage();
  void RefreshPage();
  void Reresolve();  // "重解释并刷新PPP域名"
  // "清除浏览记录".
  void ClearCookies();
  void ClearAddressList();
  void ClearHistory();
  void ClearCache();
  void ClearAll();
  // "查看所有链接": the page's links one a line in the program folder's
  // "temp.txt", opened with the desktop's handler.
  void ListLinks();
  // "创建桌面快捷方式": the page as a shortcut on the desktop.
  void CreateDesktopShortcut();
  // Saves the typed addresses and the options and clears what the options
  // ask to clear at close.
  void SaveAtClose();
  // Frees closed pages older than a minute (the minute timer's work).
  void FreeClosedPages();

  // --- For the windows around it and tests ---
  int PageCount() const { return static_cast<int>(tabs_.size()); }
  int CurrentIndex() const { return current_; }
  TWebPage* Page(int index) const;
  QWebEngineView* View(int index) const;
  QString PageCaption(int index) const;
  QString ButtonCaption(int index) const;
  int ClosedPageCount() const { return static_cast<int>(closed_.size()); }
  QComboBox* AddressBox() const { return address_box_; }
  const TAddressList& Addresses() const { return addresses_; }
  const TFilterLog& Filters() const { return filter_log_; }
  QLabel* PopupCounter() const { return popup_counter_; }
  QLabel* AdCounter() const { return ad_counter_; }
  QLabel* StatusLabel() const { return status_label_; }
  QTreeWidget* FilterTree() const { return filter_tree_; }
  QTreeWidget* FavoriteTree() const { return favorite_tree_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  // "文件", "编辑", "查看", "收藏", "工具".
  const std::vector<QMenu*>& WebMenus() const { return web_menus_; }
  TWebGlobalOption& Options() { return options_; }
  void SaveOptions();
  TPPWebAdm& PppCache() { return ppp_; }
  QWebEngineProfile* Profile() const { return profile_; }
  QWebEnginePage* CounterPage() const { return counter_page_; }
  TPageDownloads* Downloads() const { return downloads_; }
  const QString& HoveredLink() const { return hovered_link_; }
  // "岚川浏览器 选项..." on one of its pages; saves on "确定". `prepare`
  // changes the window before it shows (an exemption to add).
  void OpenOptions(int page, const std::function<void(TWebFormOption&)>& prepare = {});
  // Fills the favourites menu and tree from the favourites folder.
  void RebuildFavorites();

  // WebPageOwner
  bool BeforeNavigate(TWebPage& page, const QUrl& url, bool main_frame) override;
  QWebEnginePage* NewWindow(TWebPage& opener) override;

 signals:
  void PageLoaded(int index, bool ok);

 protected:
  // Enter (with its modifiers) and Esc in the address box.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The first show asks to become the default browser when the option says so.
  void showEvent(QShowEvent* event) override;

 private:
  struct Tab {
    QWebEngineView* view = nullptr;
    TWebPage* page = nullptr;
    QString title;
    QString caption;
    int nav_state = 0;  // 1 forward, 2 back, 3 both
  };
  struct ClosedTab {
    QWebEngineView* view;
    std::int64_t closed_at;
  };

  void BuildProfile();
  void BuildMenus();
  QMenu* BuildFileMenu();
  QMenu* BuildEditMenu();
  QMenu* BuildViewMenu();
  QMenu* BuildToolsMenu();
  QWidget* BuildToolBar();
  QWidget* BuildAddressBar();
  QWidget* BuildPageBar();
  QWidget* BuildStatusBar();
  QWidget* BuildFilterPanel();
  QWidget* BuildFavoritePanel();
  TWebPage* MakePage();
  int InsertTab(TWebPage* page, int position, bool activate);
  void HookPage(TWebPage* page);
  int IndexOfPage(const QWebEnginePage* page) const;
  void ApplyPageFlags(TWebPage* page);
  void RebuildPageButtons();
  void RefreshCurrent();
  void RefreshAddressList();
  void LoadResolved(TWebPage* page, const QString& address);
  void ResolveAndLoad(TWebPage* page, const std::string& address);
  void ShowFilter(FilterKind kind, const QString& address);
  void RefreshCounters();
  bool CurrentShowsAddress() const;
  void SetPageTitle(int index, const QString& title);
  static std::int64_t NowMs();

  WebFormSetup setup_;
  WebFormHooks hooks_;
  bool embedded_ = false;
  bool shown_ = false;
  TWebGlobalOption options_;
  TPPWebAdm ppp_;
  TAddressList addresses_;
  std::optional<std::vector<std::string>> listed_addresses_;  // what the address box's list shows
  QIcon ppp_icon_;
  QIcon page_icon_;
  TFilterLog filter_log_;
  platform::SettingsStore registry_;
  QString hovered_link_;

  QWebEngineProfile* profile_ = nullptr;
  QWebEnginePage* counter_page_ = nullptr;  // EwbCount
  TPageDownloads* downloads_ = nullptr;
  std::vector<Tab> tabs_;
  std::vector<ClosedTab> closed_;
  int current_ = -1;

  QMenuBar* menu_bar_ = nullptr;
  std::vector<QMenu*> web_menus_;
  std::unique_ptr<QPrinter> printer_;  // page setup, print and preview share it
  QMenu* favorite_menu_ = nullptr;
  QComboBox* address_box_ = nullptr;
  QWidget* page_bar_ = nullptr;
  QHBoxLayout* page_buttons_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QStackedWidget* stack_ = nullptr;
  QLabel* status_label_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* popup_counter_ = nullptr;
  QLabel* ad_counter_ = nullptr;
  QWidget* filter_panel_ = nullptr;
  QTreeWidget* filter_tree_ = nullptr;
  QWidget* favorite_panel_ = nullptr;
  QTreeWidget* favorite_tree_ = nullptr;
  QToolButton* back_button_ = nullptr;
  QToolButton* forward_button_ = nullptr;
  QTimer* free_timer_ = nullptr;
};

}  // namespace corvane::browser::ui
