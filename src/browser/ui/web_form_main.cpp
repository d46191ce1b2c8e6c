/*
 * Implements the browser form. It holds one persistent QWebEngineProfile with a hidden counter
 * page and a TPageDownloads, and a stack of tabs (a TWebPage plus a QWebEngineView each) kept in
 * the same order as tabs_ and buttons_. Around them sit an address box, favourite and filter
 * panels and five menus. Typed or handed-over text goes through Go, which completes and records
 * it, then either loads it or resolves a personal-site name. BeforeNavigate rules on a page's
 * navigation: first the pop-up and advertisement filters, then counter pings, site actions and
 * name resolution, the last three only after Embed. Closed tabs are parked in closed_ and freed by
 * a timer; options load at construction and are saved on change and by SaveAtClose.
 */
#include "browser/ui/web_form_main.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QPageSetupDialog>
#include <QStandardPaths>
#include <QWebEngineScript>
#include <QEventLoop>
#include <QInputDialog>
#include <QPointer>
#include <QStyle>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>

#include "app/text_list.h"
#include "browser/browser_registration.h"
#include "browser/favorites.h"
#include "browser/page_menus.h"
#include "browser/page_title.h"
#include "browser/ui/page_downloads.h"
#include "browser/ui/web_form_option.h"
#include "platform/shell_open.h"

namespace corvane::browser::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The page-buttons bar: a double click closes the current page.
class PageBar final : public QWidget {
 public:
  explicit PageBar(std::function<void()> on_double_click) : on_double_click_(std::move(on_double_click)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* /*event*/) override { on_double_click_(); }

 private:
  std::function<void()> on_double_click_;
};

// A counter that resets on a double click.
class CounterLabel final : public QLabel {
 public:
  explicit CounterLabel(std::function<void()> on_double_click) : on_double_click_(std::move(on_double_click)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* /*event*/) override { on_double_click_(); }

 private:
  std::function<void()> on_double_click_;
};

QToolButton* ToolButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

// Ctrl with Shift is tested first, and Alt counts only on its own: Ctrl+Alt gives kCtrl, Shift+Alt
// gives kShift.
Completion CompletionOf(Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (ctrl && shift) return Completion::kCtrlShift;
  if (ctrl) return Completion::kCtrl;
  if (shift) return Completion::kShift;
  if (modifiers & Qt::AltModifier) return Completion::kAlt;
  return Completion::kNone;
}

}  // namespace

// Options and typed addresses load before anything is built. The first page is made only after the
// menus, bars and panels exist, since activating it sets the buttons, the status label and the
// address box.
TWebFormMain::TWebFormMain(WebFormSetup setup, QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      registry_(setup_.registry_file),
      printer_(std::make_unique<QPrinter>()) {
  setObjectName(QStringLiteral("webFormMain"));
  setWindowTitle(QStringLiteral("CE"));
  options_ = LoadBrowserOptions(setup_.program_folder / kWebOptionFile);
  addresses_ = TAddressList(LoadTypedUrls(registry_));
  // The profile and its download listener come before any page.
  BuildProfile();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildMenus();
  layout->setMenuBar(menu_bar_);
  layout->addWidget(BuildToolBar());
  layout->addWidget(BuildAddressBar());
  layout->addWidget(BuildPageBar());
  // Favourites, pages and the filter log side by side: in the main window's
  // short first page every row of height goes to the pages.
  auto* body = new QSplitter(Qt::Horizontal);
  body->setObjectName(QStringLiteral("webBody"));
  body->setChildrenCollapsible(false);
  body->addWidget(BuildFavoritePanel());
  stack_ = new QStackedWidget;
  stack_->setObjectName(QStringLiteral("webPages"));
  body->addWidget(stack_);
  body->addWidget(BuildFilterPanel());
  body->setStretchFactor(0, 0);
  body->setStretchFactor(1, 1);
  body->setStretchFactor(2, 0);
  // The favourite panel and the pages start at one and four panel widths; only the page stack
  // takes extra width.
  body->setSizes({kFavoritePanelWidth, 4 * kFavoritePanelWidth, kFilterPanelWidth});
  layout->addWidget(body, 1);
  layout->addWidget(BuildStatusBar());

  // The filter panel starts shown only when FirstLoadInfo is set; the favourite panel starts
  // hidden.
  filter_panel_->setVisible(options_.FirstLoadInfo);
  favorite_panel_->hide();
  NewPage();
  RefreshAddressList();
  RebuildFavorites();

  // Closed pages are freed a minute after closing.
  free_timer_ = new QTimer(this);
  // A tick every kClosedPageLifeMs frees only views closed at least that long ago, so a closed
  // view lives between one and nearly two periods.
  free_timer_->setInterval(static_cast<int>(kClosedPageLifeMs));
  connect(free_timer_, &QTimer::timeout, this, &TWebFormMain::FreeClosedPages);
  free_timer_->start();
}

// Each view owns its page and closed views have no parent, so both are deleted here by hand. Pages
// made for new windows stay children of the form until they get a tab.
TWebFormMain::~TWebFormMain() {
  // Pages go before the profile they belong to.
  for (Tab& tab : tabs_) delete tab.view;
  tabs_.clear();
  for (ClosedTab& closed : closed_) delete closed.view;
  closed_.clear();
  // New windows that never navigated.
  for (TWebPage* pending : findChildren<TWebPage*>(Qt::FindDirectChildrenOnly)) delete pending;
  // The counter page was made on the profile without a parent, so it is deleted here, before the
  // profile.
  delete counter_page_;
  counter_page_ = nullptr;
}

// A steady clock, so the advertisement timing and the freeing of closed pages ignore changes to
// the wall clock.
std::int64_t TWebFormMain::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TWebFormMain::BuildProfile() {
  // A named profile, so cookies and storage persist under WebData in the program folder.
  profile_ = new QWebEngineProfile(QStringLiteral("Corvane"), this);
  const std::filesystem::path data = setup_.program_folder / "WebData";
  profile_->setPersistentStoragePath(QString::fromStdString(data.string()));
  profile_->setCachePath(QString::fromStdString((data / "Cache").string()));
  QWebEngineSettings* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  counter_page_ = new QWebEnginePage(profile_);
  // The counter page runs no scripts, whatever the options say.
  counter_page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  // A page whose address turned out to be a file has answered.
  connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
    // A download counts as the page's first answer, so NavigateCurrent stops keeping that page
    // from being reused.
    if (auto* page = qobject_cast<TWebPage*>(download->page())) page->first_answer_pending = false;
  });
  // Files the pages lead to; listening before any page exists.
  TPageDownloads::Hooks downloads;
  // Asked at each download: the embedder's folder when it gives one, otherwise the system's
  // download location.
  downloads.folder = [this] {
    if (setup_.download_folder) return setup_.download_folder();
    return std::filesystem::path(S(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
  };
  downloads.status = [this](const QString& text) {
    if (status_label_) status_label_->setText(text);
  };
  // Whatever the counter page leads to is cancelled.
  downloads.refused_page = counter_page_;
  downloads_ = new TPageDownloads(profile_, std::move(downloads), this);
}

// Applied once, when a page is made.
void TWebFormMain::ApplyPageFlags(TWebPage* page) {
  const DownloadFlags flags = PageDownloadFlags(options_);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, flags.images);
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, flags.scripts);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // Videos and sounds wait for the user when either is forbidden.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !flags.videos || !flags.sounds);
  // Sound off also mutes the page, besides requiring a gesture before playback.
  page->setAudioMuted(!flags.sounds);
}

// After Embed the form forwards to its host: counter pings, site actions, name resolution,
// bringing its page to front and title notices all check embedded_. The menu bar hides because the
// host shows the same menus.
void TWebFormMain::Embed(WebFormHooks hooks) {
  hooks_ = std::move(hooks);
  embedded_ = true;
  setWindowFlags(Qt::Widget);
  menu_bar_->hide();
}

// --- Building -------------------------------------------------------------

void TWebFormMain::BuildMenus() {
  menu_bar_ = new QMenuBar(this);
  menu_bar_->setObjectName(QStringLiteral("webMenuBar"));
  favorite_menu_ = new QMenu(QStringLiteral("收藏"), this);
  // The favourite menu is rebuilt from disk each time it opens.
  connect(favorite_menu_, &QMenu::aboutToShow, this, &TWebFormMain::RebuildFavorites);
  // This order is the order WebMenus hands to the host.
  web_menus_ = {BuildFileMenu(), BuildEditMenu(), BuildViewMenu(), favorite_menu_, BuildToolsMenu()};
  for (QMenu* menu : web_menus_) menu_bar_->addMenu(menu);
}

QMenu* TWebFormMain::BuildFileMenu() {
  auto* file = new QMenu(QStringLiteral("文件"), this);
  file->addAction(QStringLiteral("打开新窗口"), this, [this] { NewPage(); });
  file->addAction(QStringLiteral("另存为..."), QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] {
    // Like most page commands here, it does nothing while the current page shows no address.
    if (!CurrentShowsAddress()) return;
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("另存为..."));
    if (!name.isEmpty()) Page(current_)->save(name);
  });
  QMenu* shortcut = file->addMenu(QStringLiteral("快捷方式"));
  shortcut->addAction(QStringLiteral("创建桌面快捷方式"), this, &TWebFormMain::CreateDesktopShortcut);
  shortcut->addAction(QStringLiteral("创建快捷方式到..."), this, [this] {
    if (!CurrentShowsAddress()) return;
    const Tab& tab = tabs_[current_];
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("创建快捷方式到..."),
                                                Q(ShortcutFileName(S(tab.title))),
                                                QStringLiteral("网页快捷方式(.url) (*.url)"));
    if (name.isEmpty()) return;
    // The extension is tested without regard to case: "Home.URL" is kept, and "Home" becomes
    // "Home.url".
    if (!name.toLower().endsWith(QStringLiteral(".url"))) name += QStringLiteral(".url");
    WriteInternetShortcut(S(name), S(tab.page->url().toString()));
  });
  file->addSeparator();
  file->addAction(QStringLiteral("页面设置..."), this, [this] {
    if (!CurrentShowsAddress()) return;
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
  });
  file->addAction(QStringLiteral("打印..."), QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] {
    if (!CurrentShowsAddress()) return;
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted) View(current_)->print(printer_.get());
  });
  file->addAction(QStringLiteral("打印预览..."), this, [this] {
    if (!CurrentShowsAddress()) return;
    QPrintPreviewDialog preview(printer_.get(), this);
    QWebEngineView* view = View(current_);
    // The preview paints inside this slot, but printing is asynchronous, so a local event loop
    // waits for printFinished before the slot returns.
    connect(&preview, &QPrintPreviewDialog::paintRequested, view, [view](QPrinter* printer) {
      QEventLoop wait;
      connect(view, &QWebEngineView::printFinished, &wait, &QEventLoop::quit);
      view->print(printer);
      wait.exec();
    });
    preview.exec();
  });
  file->addSeparator();
  file->addAction(QStringLiteral("关闭当前页"), this, &TWebFormMain::CloseCurrentPage);
  file->addAction(QStringLiteral("关闭所有页面"), this, [this] { CloseAllPages(true); });
  return file;
}

QMenu* TWebFormMain::BuildEditMenu() {
  // The edit items work on the page (enabled only while it shows one).
  auto* edit = new QMenu(QStringLiteral("编辑"), this);
  // Each item triggers the engine's own action on the current page.
  const std::pair<const char*, QWebEnginePage::WebAction> edits[] = {{"剪切", QWebEnginePage::Cut},
                                                                      {"复制", QWebEnginePage::Copy},
                                                                      {"粘贴", QWebEnginePage::Paste},
                                                                      {"全选", QWebEnginePage::SelectAll}};
  for (const auto& [caption, action] : edits) {
    edit->addAction(QString::fromUtf8(caption), this, [this, action = action] {
      if (CurrentShowsAddress()) Page(current_)->triggerAction(action);
    });
  }
  // Checked on each opening, so the items follow the current page.
  connect(edit, &QMenu::aboutToShow, this, [this, edit] {
    for (QAction* action : edit->actions()) action->setEnabled(CurrentShowsAddress());
  });
  edit->addAction(QStringLiteral("查找(当前页)"), this, [this] {
    if (!CurrentShowsAddress()) return;
    const QString text = QInputDialog::getText(this, QStringLiteral("查找(当前页)"), QStringLiteral("查找"));
    if (!text.isEmpty()) Page(current_)->findText(text);
  });
  return edit;
}

QMenu* TWebFormMain::BuildViewMenu() {
  auto* view = new QMenu(QStringLiteral("查看"), this);
  view->addAction(QStringLiteral("转到"), this, [this] { Go(address_box_->currentText()); });
  view->addAction(QStringLiteral("新建并转到"), this, [this] { NewAndGo(address_box_->currentText()); });
  view->addAction(QStringLiteral("停止"), this, &TWebFormMain::StopPage);
  view->addAction(QStringLiteral("刷新"), this, &TWebFormMain::RefreshPage);
  view->addSeparator();
  // The sizes, largest first; the page's zoom marks one.
  QMenu* size = view->addMenu(QStringLiteral("文字大小"));
  const char* sizes[kTextSizeCount] = {"最小", "较小", "中", "较大", "最大"};
  auto* size_group = new QActionGroup(size);
  // Walking the steps downwards lists the largest first; each item keeps its step in its data for
  // the check below.
  for (int step = kTextSizeCount - 1; step >= 0; --step) {
    QAction* action = size->addAction(QString::fromUtf8(sizes[step]));
    action->setCheckable(true);
    action->setData(step);
    size_group->addAction(action);
    connect(action, &QAction::triggered, this, [this, step] {
      if (QWebEngineView* page_view = View(current_)) page_view->setZoomFactor(ZoomOfTextSize(step));
    });
  }
  connect(size, &QMenu::aboutToShow, this, [this, size] {
    const QWebEngineView* page_view = View(current_);
    // Without a page the zoom counts as 1.0.
    const int step = TextSizeOfZoom(page_view ? page_view->zoomFactor() : 1.0);
    for (QAction* action : size->actions()) action->setChecked(action->data().toInt() == step);
  });
  // The document's charset marks one encoding; choosing one reloads the page
  // read in that charset.
  QMenu* encoding = view->addMenu(QStringLiteral("编码"));
  const char* encodings[kEncodingCount] = {"简体中文(GB2312)", "繁体中文(Big5)", "Unicode(UTF-8)"};
  auto* encoding_group = new QActionGroup(encoding);
  for (int item = 0; item < kEncodingCount; ++item) {
    QAction* action = encoding->addAction(QString::fromUtf8(encodings[item]));
    action->setCheckable(true);
    encoding_group->addAction(action);
    connect(action, &QAction::triggered, this, [this, item] {
      if (!CurrentShowsAddress()) return;
      // The chosen charset becomes the page's default text encoding, and the reload skips the
      // cache so the page is read again in it.
      Page(current_)->settings()->setDefaultTextEncoding(QString::fromLatin1(CharsetOfEncoding(item)));
      Page(current_)->triggerAction(QWebEnginePage::ReloadAndBypassCache);
    });
  }
  connect(encoding, &QMenu::aboutToShow, this, [this, encoding] {
    if (!CurrentShowsAddress()) return;
    // The script's answer comes later, so the menu is held through a QPointer and the marks are
    // skipped if it is gone.
    QPointer<QMenu> menu(encoding);
    Page(current_)->runJavaScript(
        QStringLiteral("document.characterSet"), QWebEngineScript::ApplicationWorld, [menu](const QVariant& charset) {
          if (!menu) return;
          // The page's charset maps to an item index, and only that item is checked.
          const int marked = EncodingOfCharset(S(charset.toString()));
          const QList<QAction*> actions = menu->actions();
          for (int item = 0; item < actions.size(); ++item) actions[item]->setChecked(item == marked);
        });
  });
  view->addSeparator();
  view->addAction(QStringLiteral("显示或隐藏过滤地址信息"), this,
                  [this] { filter_panel_->setVisible(!filter_panel_->isVisible()); });
  view->addSeparator();
  view->addAction(QStringLiteral("查看所有链接"), this, &TWebFormMain::ListLinks);
  view->addAction(QStringLiteral("查看源文件"), this, [this] {
    if (CurrentShowsAddress()) OpenInNewPage(QStringLiteral("view-source:") + Page(current_)->url().toString());
  });
  return view;
}

QMenu* TWebFormMain::BuildToolsMenu() {
  auto* tools = new QMenu(QStringLiteral("工具"), this);
  QMenu* clear = tools->addMenu(QStringLiteral("清除浏览记录"));
  // Wraps a clearing step so that the user is told when it is done.
  auto report = [this](void (TWebFormMain::*step)(), const char* text) {
    return [this, step, text] {
      (this->*step)();
      if (setup_.tell) setup_.tell(QString::fromUtf8(text), QStringLiteral("完毕"));
    };
  };
  clear->addAction(QStringLiteral("全部清除"), this, report(&TWebFormMain::ClearAll, "全部清除完毕!"));
  clear->addAction(QStringLiteral("清除Cookies"), this, report(&TWebFormMain::ClearCookies, "清除Cookies完毕!"));
  clear->addAction(QStringLiteral("清除地址栏"), this, report(&TWebFormMain::ClearAddressList, "清除地址栏完毕!"));
  clear->addAction(QStringLiteral("清除历史"), this, report(&TWebFormMain::ClearHistory, "清除历史文件完毕!"));
  clear->addAction(QStringLiteral("清除临时文件(Cache)"), this,
                   report(&TWebFormMain::ClearCache, "清除临时文件完毕!"));
  QMenu* guard = tools->addMenu(QStringLiteral("智能屏闭专家"));
  // Member pointers into the options. Each item writes its field and saves at once, and is
  // rechecked from options_ each time the submenu opens.
  const std::pair<const char*, bool TWebGlobalOption::*> toggles[] = {
      {"过滤自动弹出式窗口", &TWebGlobalOption::FilterDapWindow},
      {"过滤广告", &TWebGlobalOption::FilterAd},
      {"禁止ActiveX控件下载", &TWebGlobalOption::NO_DLActiveXCTLS},
      {"禁止弹出插件安装窗口", &TWebGlobalOption::Silent},
      {"禁止下载和显示图片", &TWebGlobalOption::NoDLImages},
      {"禁止下载和播放视频", &TWebGlobalOption::NoVideos},
      {"禁止下载和播放声音", &TWebGlobalOption::NoBGSounds},
      {"禁止运行网页脚本", &TWebGlobalOption::NO_Scripts},
      {"禁止运行Java小程序", &TWebGlobalOption::No_Java},
      {"禁止运行ActiveX控件", &TWebGlobalOption::NO_RunActiveXCTLS}};
  for (const auto& [caption, field] : toggles) {
    QAction* action = guard->addAction(QString::fromUtf8(caption));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, field = field](bool on) {
      options_.*field = on;
      SaveOptions();
    });
    connect(guard, &QMenu::aboutToShow, action, [this, action, field = field] { action->setChecked(options_.*field); });
  }
  guard->addAction(QStringLiteral("全部缺省设置"), this, [this] {
    RestoreFilterDefaults(options_);
    SaveOptions();
  });
  QMenu* search = tools->addMenu(QStringLiteral("自动网络搜索"));
  const char* engines[] = {"Google搜索", "Baidu搜索", "3721搜索", "不使用快速搜索"};
  // AutoSearchType stores the item's index; the last item turns quick search off.
  for (int engine = 0; engine < 4; ++engine) {
    QAction* action = search->addAction(QString::fromUtf8(engines[engine]));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, engine] {
      options_.AutoSearchType = engine;
      SaveOptions();
    });
    connect(search, &QMenu::aboutToShow, action,
            [this, action, engine] { action->setChecked(options_.AutoSearchType == engine); });
  }
  tools->addSeparator();
  tools->addAction(QStringLiteral("岚川浏览器 选项..."), this, [this] { OpenOptions(TWebFormOption::kBrowse); });
  // The desktop has no system-wide page options: the browser's own stand in,
  // for a page that is open.
  tools->addAction(QStringLiteral("Internet 选项..."), this, [this] {
    // With no page showing an address the user is told, and nothing opens.
    if (!CurrentShowsAddress()) {
      if (setup_.tell) setup_.tell(QStringLiteral("当前网页为空,不能打开Internet选项."), QStringLiteral("不能打开"));
      return;
    }
    OpenOptions(TWebFormOption::kBrowse);
  });
  return tools;
}

QWidget* TWebFormMain::BuildToolBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("webToolBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 2, 0);
  // Makes an auto-raised button, connects its click and returns it, so some buttons can be kept.
  auto add = [&](const char* text, const char* hint, auto slot) {
    QToolButton* button = ToolButton(QString::fromUtf8(text), QString::fromUtf8(hint), bar);
    connect(button, &QToolButton::clicked, this, slot);
    row->addWidget(button);
    return button;
  };
  add("新建", "新建一个空白网页", [this] { NewPage(); });
  back_button_ = add("后退", "浏览前一个网页", [this] { Back(); });
  forward_button_ = add("前进", "游览后一个网页", [this] { Forward(); });
  add("停止", "停止当前网页的加载", [this] { StopPage(); });
  add("刷新", "刷新当前网页", [this] { RefreshPage(); });
  add("重解释", "重解释并刷新PPP域名(一PPP域名不能访问时操作,可能对方IP已改变)", [this] { Reresolve(); });
  add("收藏夹", "显示/隐藏我的收藏夹", [this] { favorite_panel_->setVisible(!favorite_panel_->isVisible()); });
  row->addStretch(1);
  // Back and forward stay disabled until a page's history allows them.
  back_button_->setEnabled(false);
  forward_button_->setEnabled(false);
  return bar;
}

QWidget* TWebFormMain::BuildAddressBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 2, 0);
  row->addWidget(new QLabel(QStringLiteral("地址")));
  address_box_ = new QComboBox;
  address_box_->setObjectName(QStringLiteral("CmbAddr"));
  address_box_->setEditable(true);
  address_box_->setInsertPolicy(QComboBox::NoInsert);
  address_box_->setMaxVisibleItems(20);
  // Keys typed into the box reach the combo box, which hands them to its line
  // edit directly (no filter sees them there); a test may send them straight
  // to the line edit.
  address_box_->installEventFilter(this);
  address_box_->lineEdit()->installEventFilter(this);
  connect(address_box_, &QComboBox::textActivated, this, [this](const QString& text) {
    // Enter is handled with its modifiers by the event filter; a choice from
    // the list goes here.
    if (!address_box_->lineEdit()->hasFocus()) Go(text);
  });
  row->addWidget(address_box_, 1);
  QToolButton* go = ToolButton(QStringLiteral("转到"), QStringLiteral("转到地址栏指定的网址"), bar);
  connect(go, &QToolButton::clicked, this, [this] { Go(address_box_->currentText()); });
  row->addWidget(go);
  QToolButton* new_go =
      ToolButton(QStringLiteral("新建并转到"), QStringLiteral("新建一空白页并转到地址栏指定的网址"), bar);
  connect(new_go, &QToolButton::clicked, this, [this] { NewAndGo(address_box_->currentText()); });
  row->addWidget(new_go);
  return bar;
}

QWidget* TWebFormMain::BuildPageBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 2, 0);
  page_bar_ = new PageBar([this] { CloseCurrentPage(); });
  page_bar_->setObjectName(QStringLiteral("tlbWebHead"));
  page_buttons_ = new QHBoxLayout(page_bar_);
  page_buttons_->setContentsMargins(0, 0, 0, 0);
  page_buttons_->setSpacing(6);
  // Buttons are inserted before this stretch, so they stay packed to the left.
  page_buttons_->addStretch(1);
  row->addWidget(page_bar_, 1);
  QToolButton* close_all = ToolButton(QStringLiteral("全关"), QStringLiteral("关闭所有打开的网页"), bar);
  connect(close_all, &QToolButton::clicked, this, [this] { CloseAllPages(true); });
  row->addWidget(close_all);
  QToolButton* close = ToolButton(QStringLiteral("关闭"), QStringLiteral("关闭当前网页"), bar);
  connect(close, &QToolButton::clicked, this, &TWebFormMain::CloseCurrentPage);
  row->addWidget(close);
  return bar;
}

QWidget* TWebFormMain::BuildStatusBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 2, 0);
  status_label_ = new QLabel(QStringLiteral("完毕"));
  status_label_->setObjectName(QStringLiteral("lbWebStatus"));
  row->addWidget(status_label_, 1);
  auto* track = new QWidget;
  // The track has a fixed size; the bar inside grows with load progress, for example to half the
  // track at 50 percent.
  track->setFixedSize(kProgressWidth, 8);
  progress_ = new QWidget(track);
  progress_->setObjectName(QStringLiteral("ImgDownStep"));
  progress_->setAutoFillBackground(true);
  QPalette palette = progress_->palette();
  palette.setColor(QPalette::Window, QColor(0x33, 0x99, 0x33));
  progress_->setPalette(palette);
  progress_->setGeometry(0, 0, 0, 8);
  row->addWidget(track);
  // Double-clicking the pop-up counter resets it and also shows or hides the filter panel; the ad
  // counter only resets.
  popup_counter_ = new CounterLabel([this] {
    filter_log_.ResetCounter(FilterKind::kPopup);
    RefreshCounters();
    filter_panel_->setVisible(!filter_panel_->isVisible());
  });
  popup_counter_->setObjectName(QStringLiteral("lbFilterForms"));
  popup_counter_->setToolTip(QStringLiteral("已过滤弹出窗口数(双击显示或隐藏过滤地址信息)"));
  ad_counter_ = new CounterLabel([this] {
    filter_log_.ResetCounter(FilterKind::kAdvertisement);
    RefreshCounters();
  });
  ad_counter_->setObjectName(QStringLiteral("lbFilterActives"));
  ad_counter_->setToolTip(QStringLiteral("已过滤广告数(双击配置过滤信息)"));
  row->addWidget(popup_counter_);
  row->addWidget(ad_counter_);
  RefreshCounters();
  return bar;
}

QWidget* TWebFormMain::BuildFilterPanel() {
  filter_panel_ = new QWidget;
  filter_panel_->setObjectName(QStringLiteral("PnlFilterUrl"));
  filter_panel_->setMinimumWidth(kFilterPanelWidth);
  filter_panel_->setMaximumWidth(2 * kFilterPanelWidth);
  auto* column = new QVBoxLayout(filter_panel_);
  column->setContentsMargins(0, 0, 0, 0);
  filter_tree_ = new QTreeWidget;
  filter_tree_->setObjectName(QStringLiteral("tvwFilter"));
  filter_tree_->setHeaderHidden(true);
  // The tree's own actions form its context menu.
  filter_tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* visit = new QAction(QStringLiteral("访问此网址"), filter_tree_);
  connect(visit, &QAction::triggered, this, [this] {
    if (QTreeWidgetItem* item = filter_tree_->currentItem()) OpenInNewPage(item->text(0));
  });
  auto* empty = new QAction(QStringLiteral("清空列表"), filter_tree_);
  connect(empty, &QAction::triggered, this, [this] {
    filter_log_.ClearEntries();
    filter_tree_->clear();
  });
  auto* configure = new QAction(QStringLiteral("配置过滤"), filter_tree_);
  connect(configure, &QAction::triggered, this, [this] { OpenOptions(TWebFormOption::kFilter); });
  auto* exempt = new QAction(QStringLiteral("添加到赦免名单"), filter_tree_);
  connect(exempt, &QAction::triggered, this, [this] {
    QTreeWidgetItem* item = filter_tree_->currentItem();
    if (!item) return;
    // ShowFilter stores the kind in the item's user role; it picks which exemption list gets the
    // address.
    const bool popup = item->data(0, Qt::UserRole).toInt() == static_cast<int>(FilterKind::kPopup);
    const QString address = item->text(0);
    OpenOptions(TWebFormOption::kFilter,
                [popup, address](TWebFormOption& window) { window.AppendExemption(popup, address); });
  });
  auto* hide = new QAction(QStringLiteral("隐藏此列表信息框"), filter_tree_);
  connect(hide, &QAction::triggered, filter_panel_, &QWidget::hide);
  filter_tree_->addActions({visit, empty, configure, exempt, hide});
  column->addWidget(filter_tree_);
  return filter_panel_;
}

QWidget* TWebFormMain::BuildFavoritePanel() {
  favorite_panel_ = new QWidget;
  favorite_panel_->setMinimumWidth(kFavoritePanelWidth);
  auto* column = new QVBoxLayout(favorite_panel_);
  column->setContentsMargins(0, 0, 0, 0);
  favorite_tree_ = new QTreeWidget;
  favorite_tree_->setObjectName(QStringLiteral("tvwFavorite"));
  favorite_tree_->setHeaderHidden(true);
  // Links carry their address in the user role; a folder item has none, so double-clicking it
  // opens nothing.
  connect(favorite_tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const QString url = item->data(0, Qt::UserRole).toString();
    if (!url.isEmpty()) OpenInNewPage(url);
  });
  column->addWidget(favorite_tree_);
  return favorite_panel_;
}

// Reads the favourites folder each time, and fills the tree and the menu from the same nodes.
void TWebFormMain::RebuildFavorites() {
  const std::vector<FavoriteNode> nodes = LoadFavorites(setup_.program_folder / kFavoritesFolderName);
  // The menu keeps its first three items.
  const QList<QAction*> actions = favorite_menu_->actions();
  // Everything after the first three items (the two commands and the separator) is removed.
  for (int i = 3; i < actions.size(); ++i) {
    favorite_menu_->removeAction(actions[i]);
    delete actions[i];
  }
  // The menu is empty only on the first call, which is when the fixed items are made.
  if (actions.isEmpty()) {
    favorite_menu_->addAction(QStringLiteral("添加到收藏夹..."), this, [this] {
      if (!CurrentShowsAddress()) return;
      const Tab& tab = tabs_[current_];
      const auto folder = setup_.program_folder / kFavoritesFolderName;
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      WriteInternetShortcut(folder / ShortcutFileName(S(tab.title)), S(tab.page->url().toString()));
    });
    favorite_menu_->addAction(QStringLiteral("整理收藏夹..."), this, [this] {
      const auto folder = setup_.program_folder / kFavoritesFolderName;
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      OpenInNewPage(QString::fromStdString("file://" + folder.string()));
    });
    favorite_menu_->addSeparator();
  }
  favorite_tree_->clear();
  // A std::function, so the lambda can call itself for folders. A folder becomes a submenu and a
  // branch; a link becomes a menu item and a leaf.
  std::function<void(const std::vector<FavoriteNode>&, QMenu*, QTreeWidgetItem*)> fill =
      [&](const std::vector<FavoriteNode>& list, QMenu* menu, QTreeWidgetItem* parent) {
        for (const FavoriteNode& node : list) {
          auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(favorite_tree_);
          item->setText(0, Q(node.caption));
          if (node.folder) {
            fill(node.children, menu->addMenu(Q(node.caption)), item);
            continue;
          }
          const QString url = Q(node.url);
          item->setData(0, Qt::UserRole, url);
          item->setToolTip(0, url);
          // A menu item loads in the current page, whereas a double click in the tree opens a new
          // page.
          QAction* action = menu->addAction(Q(node.caption), this, [this, url] { NavigateCurrent(url); });
          action->setToolTip(url);
        }
      };
  fill(nodes, favorite_menu_, nullptr);
}

void TWebFormMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show can ask.
  if (shown_) return;
  shown_ = true;
  // The question comes only when the option asks for the check, the browser is not the default
  // already, and there is a way to ask.
  if (!options_.LoginCheckDefault || IsDefaultBrowser(kOwnVerb) || !setup_.ask) return;
  if (!setup_.ask(QStringLiteral("检测到 CE 不为默认浏览器,是否设置成默认浏览器?"), QStringLiteral("设置默认"))) return;
  RegisterBrowser(kOwnVerb, setup_.program_file);
  if (setup_.tell) setup_.tell(QStringLiteral("默认浏览器设置成功!"), QStringLiteral("成功"));
}

bool TWebFormMain::eventFilter(QObject* watched, QEvent* event) {
  const bool address_box = watched == address_box_ || watched == address_box_->lineEdit();
  // Accepting the override keeps Enter and Esc from firing shortcuts, so they arrive as key
  // presses below.
  if (address_box && event->type() == QEvent::ShortcutOverride) {
    // Enter and Esc belong to the address box, not to a window's shortcut.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      event->accept();
      return true;
    }
  }
  if (address_box && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter passes its modifiers, which choose how Go completes the text.
      Go(address_box_->currentText(), key->modifiers());
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      // Esc puts back the current page's shown address, or the blank address.
      const TWebPage* page = Page(current_);
      address_box_->setEditText(page && !page->url().isEmpty() ? Q(ppp_.DisplayAddress(S(page->url().toString())))
                                                                : QString::fromLatin1(kBlankAddress));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TWebFormMain::OpenOptions(int page, const std::function<void(TWebFormOption&)>& prepare) {
  WebOptionActions actions;
  actions.is_default_browser = [] { return IsDefaultBrowser(kOwnVerb); };
  actions.set_default_browser = [this](bool own) {
    if (own) {
      RegisterBrowser(kOwnVerb, setup_.program_file);
    } else {
      UnregisterBrowser(kOwnVerb);
    }
  };
  actions.addresses = [this] { return addresses_.Entries(); };
  actions.set_addresses = [this](const std::vector<std::string>& entries) {
    addresses_ = TAddressList(entries);
    SaveTypedUrls(registry_, entries);
    RefreshAddressList();
  };
  actions.ask = setup_.ask;
  actions.tell = setup_.tell;
  // Saved only when the options window reports a change.
  if (ShowBrowserOptions(this, page, options_, actions, prepare)) SaveOptions();
}

// --- Pages ----------------------------------------------------------------

TWebPage* TWebFormMain::MakePage() {
  auto* page = new TWebPage(profile_, *this);
  ApplyPageFlags(page);
  return page;
}

// Every handler finds the page's index at call time, since closing and inserting tabs shifts
// indexes. ClosePage disconnects the page from the form, so a parked page updates nothing.
void TWebFormMain::HookPage(TWebPage* page) {
  connect(page, &QWebEnginePage::titleChanged, this, [this, page](const QString& title) {
    const int index = IndexOfPage(page);
    if (index >= 0) SetPageTitle(index, title);
  });
  connect(page, &QWebEnginePage::urlChanged, this, [this, page] {
    // Only the current tab updates the address box.
    if (IndexOfPage(page) == current_) RefreshCurrent();
  });
  connect(page, &QWebEnginePage::linkHovered, this, [this, page](const QString& link) {
    if (IndexOfPage(page) != current_) return;
    status_label_->setText(link.isEmpty() ? QStringLiteral("完成") : link);
    // The last link hovered is kept for the pop-up filter.
    if (IsHoverLink(S(link))) hovered_link_ = link;
  });
  connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
    if (IndexOfPage(page) == current_) progress_->setFixedWidth(0);
  });
  connect(page, &QWebEnginePage::loadProgress, this, [this, page](int percent) {
    // The bar's width is that share of the track: percent * kProgressWidth / 100.
    if (IndexOfPage(page) == current_) progress_->setFixedWidth(percent * kProgressWidth / 100);
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
    page->stamp = NowMs();
    page->first_answer_pending = false;
    const int index = IndexOfPage(page);
    if (index == current_) {
      status_label_->setText(QStringLiteral("完成"));
      RefreshCurrent();
    }
    // PageLoaded carries the tab's index at finish time, and only for pages that are still open
    // tabs.
    if (index >= 0) emit PageLoaded(index, ok);
  });
  // nav_state keeps 1 for forward and 2 for back, so 3 means both; ActivatePage restores the
  // buttons from it.
  auto state = [this, page] {
    const int index = IndexOfPage(page);
    if (index < 0) return;
    const int forward = page->history()->canGoForward() ? 1 : 0;
    const int back = page->history()->canGoBack() ? 2 : 0;
    tabs_[index].nav_state = forward | back;
    if (index == current_) {
      forward_button_->setEnabled(forward);
      back_button_->setEnabled(back);
    }
  };
  connect(page, &QWebEnginePage::loadFinished, this, state);
  connect(page, &QWebEnginePage::urlChanged, this, state);
  // A page that asks to close its window closes its tab.
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page] {
    const int index = IndexOfPage(page);
    if (index >= 0) ClosePage(index);
  });
}

int TWebFormMain::InsertTab(TWebPage* page, int position, bool activate) {
  Tab tab;
  tab.page = page;
  tab.view = new QWebEngineView;
  // The view owns the page from now on.
  page->setParent(tab.view);
  tab.view->setPage(page);
  tab.view->setContextMenuPolicy(Qt::NoContextMenu);
  tab.caption = QString::fromUtf8(kBlankPageCaption);
  HookPage(page);
  stack_->insertWidget(position, tab.view);
  tabs_.insert(tabs_.begin() + position, tab);
  // Inserting at or before the current tab shifts current_ along with it: current 2 and an insert
  // at 1 give current 3.
  if (current_ >= position) ++current_;
  // The very first tab is always activated, since current_ is then -1.
  if (activate || current_ < 0) {
    ActivatePage(position);
  } else {
    RebuildPageButtons();
  }
  return position;
}

int TWebFormMain::NewPage(bool activate) { return InsertTab(MakePage(), PageCount(), activate); }

// Page, View and PageCaption give null or empty for an index out of range, so current_ of -1 is
// harmless.
TWebPage* TWebFormMain::Page(int index) const {
  return index >= 0 && index < PageCount() ? tabs_[index].page : nullptr;
}

QWebEngineView* TWebFormMain::View(int index) const {
  return index >= 0 && index < PageCount() ? tabs_[index].view : nullptr;
}

QString TWebFormMain::PageCaption(int index) const {
  return index >= 0 && index < PageCount() ? tabs_[index].caption : QString();
}

QString TWebFormMain::ButtonCaption(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index]->text() : QString();
}

int TWebFormMain::IndexOfPage(const QWebEnginePage* page) const {
  for (int i = 0; i < PageCount(); ++i)
    if (tabs_[i].page == page) return i;
  return -1;
}

// The button shows the shortened caption, and its tooltip the full title.
void TWebFormMain::SetPageTitle(int index, const QString& title) {
  tabs_[index].title = title;
  tabs_[index].caption = Q(ShortPageTitle(S(title)));
  RebuildPageButtons();
  if (index == current_) RefreshCurrent();
}

void TWebFormMain::ActivatePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  current_ = index;
  stack_->setCurrentIndex(index);
  // Restores the buttons from the tab's stored state rather than asking its history.
  forward_button_->setEnabled(tabs_[index].nav_state & 1);
  back_button_->setEnabled(tabs_[index].nav_state & 2);
  status_label_->setText(QStringLiteral("就绪"));
  RebuildPageButtons();
  RefreshCurrent();
}

// Grows or shrinks the buttons to the tab count, then rewrites every caption, tooltip and check
// mark.
void TWebFormMain::RebuildPageButtons() {
  while (buttons_.size() < tabs_.size()) {
    auto* button = new QToolButton(page_bar_);
    button->setCheckable(true);
    button->setText(QStringLiteral("空白"));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QToolButton::clicked, this, [this, button] {
      // The button's index is found at click time, as buttons are reused across tab changes.
      const auto at = std::find(buttons_.begin(), buttons_.end(), button);
      if (at != buttons_.end()) ActivatePage(static_cast<int>(at - buttons_.begin()));
    });
    connect(button, &QToolButton::customContextMenuRequested, this, [this, button](const QPoint& where) {
      QMenu menu;
      menu.addAction(QStringLiteral("关闭当前页"), this, &TWebFormMain::CloseCurrentPage);
      menu.addAction(QStringLiteral("关闭所有页面"), this, [this] { CloseAllPages(true); });
      menu.addAction(QStringLiteral("打开新窗口"), this, [this] { NewPage(); });
      menu.addAction(QStringLiteral("转到"), this, [this] { Go(address_box_->currentText()); });
      menu.addAction(QStringLiteral("新建并转到"), this, [this] { NewAndGo(address_box_->currentText()); });
      menu.addAction(QStringLiteral("停止"), this, &TWebFormMain::StopPage);
      menu.addAction(QStringLiteral("刷新"), this, &TWebFormMain::RefreshPage);
      menu.exec(button->mapToGlobal(where));
    });
    // New buttons go after the existing ones and before the stretch.
    page_buttons_->insertWidget(static_cast<int>(buttons_.size()), button);
    buttons_.push_back(button);
  }
  while (buttons_.size() > tabs_.size()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    buttons_[i]->setText(tabs_[i].caption);
    buttons_[i]->setToolTip(tabs_[i].title);
    buttons_[i]->setChecked(static_cast<int>(i) == current_);
  }
}

bool TWebFormMain::CurrentShowsAddress() const {
  const TWebPage* page = Page(current_);
  if (!page) return false;
  const QUrl url = page->url();
  // False when there is no page, an empty address or the blank address.
  return !url.isEmpty() && url.toString() != QLatin1String(kBlankAddress);
}

void TWebFormMain::ClosePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  // Copied before the erase, because the tab's pointers are still needed afterwards.
  Tab tab = tabs_[index];
  tabs_.erase(tabs_.begin() + index);
  stack_->removeWidget(tab.view);
  if (!tab.page->url().isEmpty()) tab.page->triggerAction(QWebEnginePage::Stop);
  tab.page->disconnect(this);
  tab.page->stamp.reset();
  // The parked page is stopped, its stamp cleared and its content replaced by the blank address.
  tab.page->load(QUrl(QString::fromLatin1(kBlankAddress)));
  tab.view->hide();
  // Without a parent, the view is freed only by FreeClosedPages or the destructor.
  tab.view->setParent(nullptr);
  closed_.push_back({tab.view, NowMs()});
  // The form always keeps a page: closing the last one opens a blank one.
  if (tabs_.empty()) {
    current_ = -1;
    NewPage();
    return;
  }
  // The previous page, or the first when the first was closed.
  const int next = index > 0 ? index - 1 : 0;
  // Closing tab 0 of three activates the new tab 0; closing tab 2 activates tab 1.
  current_ = -1;
  ActivatePage(next);
}

void TWebFormMain::CloseCurrentPage() { ClosePage(current_); }

// Without confirmation nothing closes. The last tab goes first, each close activating the one
// before, and closing tab 0 at the end opens one blank page.
void TWebFormMain::CloseAllPages(bool ask) {
  if (ask && setup_.ask && !setup_.ask(QStringLiteral("您是否要关闭全部的窗口?"), QStringLiteral("关闭全部"))) return;
  while (PageCount() > 1) ClosePage(PageCount() - 1);
  ClosePage(0);
}

void TWebFormMain::FreeClosedPages() {
  const std::int64_t now = NowMs();
  // Views closed less than kClosedPageLifeMs ago are kept.
  std::erase_if(closed_, [now](const ClosedTab& closed) {
    if (now - closed.closed_at < kClosedPageLifeMs) return false;
    delete closed.view;
    return true;
  });
}

// --- Navigation -------------------------------------------------------------

void TWebFormMain::Back() {
  if (TWebPage* page = Page(current_)) page->triggerAction(QWebEnginePage::Back);
}

void TWebFormMain::Forward() {
  if (TWebPage* page = Page(current_)) page->triggerAction(QWebEnginePage::Forward);
}

void TWebFormMain::StopPage() {
  if (TWebPage* page = Page(current_)) page->triggerAction(QWebEnginePage::Stop);
}

void TWebFormMain::RefreshPage() {
  TWebPage* page = Page(current_);
  if (!page || !CurrentShowsAddress()) return;
  // A cleared stamp keeps the reload from being taken for an advertisement navigation.
  page->stamp.reset();
  page->triggerAction(QWebEnginePage::Reload);
}

void TWebFormMain::Reresolve() {
  // Forgets the cached resolution for the typed name, so Go asks the server again.
  ppp_.Forget(S(address_box_->currentText()));
  Go(address_box_->currentText());
}

void TWebFormMain::Go(const QString& text, Qt::KeyboardModifiers modifiers) {
  // Surrounding spaces are dropped, and blank text does nothing.
  const std::string typed = S(text.trimmed());
  if (typed.empty()) return;
  // Completion by modifiers applies only with AutoFillUrl on.
  const Completion completion = options_.AutoFillUrl ? CompletionOf(modifiers) : Completion::kNone;
  const std::string address = TypedTextToAddress(typed, completion, options_.Search(), setup_.domain);
  if (embedded_ && hooks_.bring_to_front) hooks_.bring_to_front();
  // With NewUrlNewWin, a page already showing an address is kept and a new page takes the address.
  if (options_.NewUrlNewWin && CurrentShowsAddress()) NewPage();
  TWebPage* page = Page(current_);
  // The list records the completed address, not the typed text.
  addresses_.NoteTyped(address);
  RefreshAddressList();
  address_box_->setCurrentIndex(0);
  // A personal-site name may need the server before anything loads.
  if (IsPppAddress(address)) {
    ResolveAndLoad(page, address);
    return;
  }
  LoadResolved(page, Q(address));
}

void TWebFormMain::NewAndGo(const QString& text) {
  NewPage();
  Go(text);
}

void TWebFormMain::OpenInNewPage(const QString& address) {
  NewPage();
  Go(address);
}

void TWebFormMain::NavigateCurrent(const QString& address) {
  // Another window's address never cuts off a page's first address before
  // that has answered (a file it leads to would be lost without a word): it
  // takes a page of its own then.
  if (const TWebPage* page = Page(current_); page && page->first_answer_pending) NewPage();
  address_box_->setEditText(address);
  Go(address);
}

void TWebFormMain::OpenCommandLine(const QString& text) {
  if (CurrentShowsAddress()) NewPage();
  // A second page opens only when the current one already shows an address, and the text is shown
  // in its display form before Go.
  const QString shown = Q(ppp_.DisplayAddress(S(text)));
  address_box_->setEditText(shown);
  Go(shown);
}

void TWebFormMain::LoadResolved(TWebPage* page, const QString& address) {
  if (!page) return;
  page->stamp.reset();
  // Marked pending only for a page with no history, that is its first load; loadFinished or a
  // download clears the mark.
  page->first_answer_pending = page->history()->count() == 0;
  page->load(QUrl::fromUserInput(address));
}

void TWebFormMain::ResolveAndLoad(TWebPage* page, const std::string& address) {
  // When the form is not embedded, or has no resolver, the name is only normalised and loaded.
  if (!embedded_ || !hooks_.resolve_ppp) {
    LoadResolved(page, Q(NormalisePppAddress(address)));
    return;
  }
  // A cached answer finishes at once; otherwise the host's resolver is asked and its answer goes
  // through ppp_.Answer.
  const TPPWebAdm::Lookup lookup = ppp_.Find(address);
  QPointer<TWebPage> target(page);
  // Any outcome but kOpen is reported and loads nothing; the QPointer skips the load if the page
  // has gone meanwhile.
  auto finish = [this, target, address](const PppResult& result) {
    if (result.outcome != PppOutcome::kOpen) {
      if (setup_.tell) setup_.tell(Q(PppFailureText(result.outcome, address)), Q(PppFailureCaption(result.outcome)));
      return;
    }
    if (target) LoadResolved(target, Q(result.address));
  };
  if (lookup.cached) {
    finish(lookup.result);
    return;
  }
  QPointer<TWebFormMain> self(this);
  // The answer may come after the form is gone, hence the QPointer on the form as well.
  hooks_.resolve_ppp(lookup.parts.name, [self, parts = lookup.parts, finish](const std::string& answer) {
    if (self) finish(self->ppp_.Answer(parts, answer));
  });
}

// Returns whether the navigation goes on; false stops it.
bool TWebFormMain::BeforeNavigate(TWebPage& page, const QUrl& url, bool main_frame) {
  const std::string address = S(url.toString());
  // A new window's first navigation decides its fate. If refused, the address is logged unless
  // blank and the page is deleted later. If let through, the page takes the tab after the current
  // one and is shown unless NewWinBack is set.
  if (page.pending_popup) {
    page.pending_popup = false;
    if (RefusePopup(options_, address, S(hovered_link_))) {
      if (address != kBlankAddress) ShowFilter(FilterKind::kPopup, url.toString());
      page.deleteLater();
      return false;
    }
    const int at = current_ + 1;
    InsertTab(&page, at, !options_.NewWinBack);
  }
  // 1. A navigation right after a load is a floating advertisement.
  if (main_frame && options_.FilterAd) {
    // IsAdvertisement judges the navigation by the page's stamp and the current time.
    if (IsAdvertisement(options_, page.stamp, NowMs(), address)) {
      ShowFilter(FilterKind::kAdvertisement, url.toString());
      return false;
    }
    // A page's first navigation gets a stamp set kFirstNavigationAheadMs ahead; loadFinished
    // replaces it with the finish time.
    if (!page.stamp) page.stamp = NowMs() + kFirstNavigationAheadMs;
  }
  // 2. Counter pages ride along in "ext=" parts.
  const CounterParts parts = TakeCounterParts(address);
  // A standalone form only filters.
  if (!embedded_) return true;
  // Each counter address is loaded on the hidden page.
  for (const std::string& counter : parts.counters) PingHidden(counter);
  // 3. The site's action pages.
  const Interception action = MatchSiteAddress(parts.address, setup_.hosts);
  // The action is forwarded even when the page goes on, which is the case for rows whose cancel is
  // false.
  if (action.action != SiteAction::kNone) {
    if (hooks_.site_action) hooks_.site_action(action);
    if (action.cancel) return false;
  }
  // 4. Personal-site names.
  if (IsPppAddress(address)) {
    // This navigation stops, and the page loads the resolved address later, if there is one.
    ResolveAndLoad(&page, address);
    return false;
  }
  return true;
}

QWebEnginePage* TWebFormMain::NewWindow(TWebPage& /*opener*/) {
  // Not shown until its first navigation passes the pop-up filter.
  TWebPage* page = MakePage();
  // The form holds the page until InsertTab gives it a view or BeforeNavigate drops it.
  page->setParent(this);
  page->pending_popup = true;
  return page;
}

void TWebFormMain::PingHidden(const std::string& address) {
  // Only web addresses: a page must not make the hidden browser open files.
  if (address.starts_with("http://") || address.starts_with("https://")) counter_page_->load(QUrl(Q(address)));
}

void TWebFormMain::ShowFilter(FilterKind kind, const QString& address) {
  // The tree starts over once the log holds more than kMaxEntries.
  if (filter_log_.Entries().size() > TFilterLog::kMaxEntries) filter_tree_->clear();
  filter_log_.Add(kind, S(address));
  auto* item = new QTreeWidgetItem(filter_tree_, {address});
  item->setData(0, Qt::UserRole, static_cast<int>(kind));
  item->setIcon(0, style()->standardIcon(kind == FilterKind::kPopup ? QStyle::SP_MessageBoxWarning
                                                                   : QStyle::SP_MessageBoxCritical));
  RefreshCounters();
}

void TWebFormMain::RefreshCounters() {
  popup_counter_->setText(QString::number(filter_log_.Count(FilterKind::kPopup)));
  ad_counter_->setText(QString::number(filter_log_.Count(FilterKind::kAdvertisement)));
}

void TWebFormMain::RefreshCurrent() {
  const Tab* tab = current_ >= 0 && current_ < PageCount() ? &tabs_[current_] : nullptr;
  const QString title = tab && !tab->title.isEmpty() ? tab->title : QStringLiteral("空白");
  setWindowTitle(QStringLiteral("CE - ") + title);
  QString shown = QString::fromLatin1(kBlankAddress);
  // A personal-site address is shown in its display form.
  if (tab && !tab->page->url().isEmpty()) shown = Q(ppp_.DisplayAddress(S(tab->page->url().toString())));
  // Any real address shown is noted in the address list.
  if (shown != QLatin1String(kBlankAddress)) {
    addresses_.NoteShown(S(shown));
    RefreshAddressList();
  }
  address_box_->setEditText(shown);
  // The host receives the title inside 【】.
  if (embedded_ && hooks_.title_notice) hooks_.title_notice(QStringLiteral("【") + title + QStringLiteral("】"));
}

void TWebFormMain::RefreshAddressList() {
  // Every load refreshes the page display several times; the drop-down is
  // only rebuilt when its entries changed (200 rows with icons take the UI
  // thread for milliseconds each time).
  if (listed_addresses_ && *listed_addresses_ == addresses_.Entries()) return;
  listed_addresses_ = addresses_.Entries();
  // The icons are fetched only once.
  if (ppp_icon_.isNull()) {
    ppp_icon_ = style()->standardIcon(QStyle::SP_DirHomeIcon);
    page_icon_ = style()->standardIcon(QStyle::SP_FileIcon);
  }
  const QString text = address_box_->currentText();
  // Signals are blocked while the list is rebuilt, so clearing and adding fire no activation, and
  // the edited text is put back afterwards.
  address_box_->blockSignals(true);
  address_box_->clear();
  for (const std::string& entry : *listed_addresses_)
    address_box_->addItem(IsPppAddress(entry) ? ppp_icon_ : page_icon_, Q(entry));
  // The blank address is always the last entry.
  address_box_->addItem(QString::fromLatin1(kBlankAddress));
  address_box_->setEditText(text);
  address_box_->blockSignals(false);
}

// --- Traces and close ---------------------------------------------------------

void TWebFormMain::ClearCookies() { profile_->cookieStore()->deleteAllCookies(); }

void TWebFormMain::ClearAddressList() {
  addresses_.Clear();
  SaveTypedUrls(registry_, {});
  RefreshAddressList();
  // RefreshCurrent notes the current page's address again, so that one entry comes back.
  RefreshCurrent();
}

void TWebFormMain::ClearHistory() {
  profile_->clearAllVisitedLinks();
  // Each tab's back and forward history is cleared too, not only the visited-link marks.
  for (Tab& tab : tabs_) tab.page->history()->clear();
}

void TWebFormMain::ClearCache() { profile_->clearHttpCache(); }

void TWebFormMain::ClearAll() {
  ClearCookies();
  ClearAddressList();
  ClearHistory();
  ClearCache();
}

void TWebFormMain::ListLinks() {
  if (!CurrentShowsAddress()) return;
  // The list is written to a file in the program folder and opened with the desktop's handler; if
  // the file cannot be opened for writing, nothing happens.
  const std::filesystem::path file = setup_.program_folder / kLinksFileName;
  // The application's own script world: the list comes even when the page's
  // scripts are off, and the page cannot see or change the question.
  Page(current_)->runJavaScript(
      QStringLiteral("Array.prototype.map.call(document.links, function(a){return a.href;})"),
      QWebEngineScript::ApplicationWorld, [file](const QVariant& result) {
        std::vector<std::string> links;
        for (const QVariant& link : result.toList()) links.push_back(S(link.toString()));
        QFile out(QString::fromStdString(file.string()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        out.write(QByteArray::fromStdString(LinksText(links)));
        out.close();
        platform::ShellOpen(file.string());
      });
}

void TWebFormMain::CreateDesktopShortcut() {
  if (!CurrentShowsAddress()) return;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // With no known desktop location, nothing is written.
  if (desktop.isEmpty()) return;
  const Tab& tab = tabs_[current_];
  std::error_code error;
  std::filesystem::create_directories(S(desktop), error);
  WriteInternetShortcut(std::filesystem::path(S(desktop)) / ShortcutFileName(S(tab.title)),
                        S(tab.page->url().toString()));
}

void TWebFormMain::SaveOptions() {
  // Pages already open keep their flags; new pages take the new ones.
  SaveBrowserOptions(setup_.program_folder / kWebOptionFile, options_);
}

void TWebFormMain::SaveAtClose() {
  // The typed list is saved before the clear-on-close steps, so with CloseClearAddres set the
  // stored list ends up empty.
  SaveTypedUrls(registry_, addresses_.Entries());
  SaveBrowserOptions(setup_.program_folder / kWebOptionFile, options_);
  // CloseClearAll clears everything, whatever the single flags say.
  const bool all = options_.CloseClearAll;
  if (all || options_.CloseClearCook) ClearCookies();
  if (all || options_.CloseClearAddres) ClearAddressList();
  if (all || options_.CloseClearHistory) ClearHistory();
  if (all || options_.CloseClearTempFile) ClearCache();
  // Cached name resolutions are always dropped at close.
  ppp_.Clear();
}

}  // namespace corvane::browser::ui
