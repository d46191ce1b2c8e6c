/*
 * Builds the music menu page: a tree of groups and menus, the shown menu's rows held in the
 * player's play list, and a form for that menu's header. The constructor reads the MenuTree on a
 * worker; EnsureBuilt joins it, fills the view and shows the downloaded menu, and SelectedNode,
 * SelectedRows, SelectMenu and others call it first, so none of them touches a half-read tree.
 * shown_ points at the menu whose items were copied into player_.List(); edits change that menu,
 * are written with WriteShown, and RefreshList copies them back into the list. Reordering happens
 * in the list itself, and StoreOrder carries the new order back to the menu.
 */
#include "media/ui/music_menu_page.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "app/text_list.h"
#include "media/m3u_list.h"
#include "media/media_files.h"
#include "media/menu_file.h"
#include "media/player_drive.h"
#include "media/ui/form_add_online_music.h"
#include "media/ui/music_rows_model.h"
#include "share/file_id.h"

namespace corvane::media::ui {
namespace {

using app::ui::MessageIcon;

// Each tree item stores its group and menu index under these roles; -1 as group marks the root,
// and -1 as menu marks the root or a group item.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kMenuRole = Qt::UserRole + 1;
// The filter for the add-files dialog: all music types together, then each type on its own, then
// every file.
constexpr const char* kMusicFilter =
    "所有音乐文件 (*.mp3 *.wma *.wmv *.rm *.rmvb *.ape *.ogg);;*.mp3音乐文件 (*.mp3);;"
    "*.wma;*.wmv音乐文件 (*.wma *.wmv);;*.rm;*.rmvb音乐文件 (*.rm *.rmvb);;"
    "*.ape;*.ogg其它音乐文件 (*.ape *.ogg);;*.*全部文件 (*)";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Lines in memory as the menu file keeps them.
std::string WithCrLf(const QString& text) {
  // The details form edits text with "\n", while the header keeps "\r\n"; ShowDetails turns them
  // back.
  return app::ReplaceAll(text.toStdString(), "\n", "\r\n");
}

// The menu tree: a menu dropped on a menu is handed to the page, never moved by the view.
class MenuTreeWidget final : public QTreeWidget {
 public:
  std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> on_drop;

 protected:
  void dropEvent(QDropEvent* event) override {
    // The target is null when the drop lands on empty space.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (on_drop) on_drop(currentItem(), target);
    // The drop is handed over and then marked ignored, so the view never moves the item itself;
    // DropMenu changes the tree and rebuilds the view.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
  }
};

}  // namespace

TMusicMenuPage::TMusicMenuPage(std::unique_ptr<MenuTree> tree, Player& player, app::ui::UserDialogs& dialogs,
                               MusicPageHooks hooks, QWidget* parent)
    : QWidget(parent), tree_(std::move(tree)), player_(player), dialogs_(dialogs), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("MusicMenuPage"));
  // The menu files are read on a worker, so a long menu never holds up the
  // window; whatever needs the tree before that ends waits for it.
  loading_ = std::async(std::launch::async, [this, tree = tree_.get()] {
    tree->Build();
    // EnsureBuilt is posted back to the UI thread; if something already called it, loading_ is no
    // longer valid and the posted call returns at once.
    QMetaObject::invokeMethod(this, [this] { EnsureBuilt(); }, Qt::QueuedConnection);
  });
  // A one-shot timer: each SortBy restarts it, so the order is written once, kSaveOrderDelayMs
  // after the last sort.
  save_order_timer_ = new QTimer(this);
  save_order_timer_->setObjectName(QStringLiteral("TimerSavePlayOrd"));
  save_order_timer_->setSingleShot(true);
  save_order_timer_->setInterval(kSaveOrderDelayMs);
  connect(save_order_timer_, &QTimer::timeout, this, &TMusicMenuPage::StoreOrder);

  // The tree beside the list and details; those two side by side on a wide
  // page, the details under the list on a narrow one (ArrangeForWidth).
  auto* details_area = new QScrollArea;
  details_area->setObjectName(QStringLiteral("menuDetailsArea"));
  details_area->setWidgetResizable(true);
  details_area->setFrameShape(QFrame::NoFrame);
  details_area->setWidget(BuildDetails());
  list_and_details_ = new QSplitter;
  list_and_details_->setObjectName(QStringLiteral("menuListAndDetails"));
  list_and_details_->setChildrenCollapsible(false);
  list_and_details_->addWidget(BuildListPane());
  list_and_details_->addWidget(details_area);
  list_and_details_->setStretchFactor(0, 1);
  auto* splitter = new QSplitter(this);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(BuildTreePane());
  splitter->addWidget(list_and_details_);
  splitter->setStretchFactor(1, 1);
  // Starting widths of the tree and of the list-and-details side.
  splitter->setSizes({180, 820});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  // Arranged once with the starting width, so the inner splitter has an orientation and sizes
  // before the first resize.
  ArrangeForWidth(width());
  BuildPopups();
}

// The worker still holds the tree; it posts to this page only before it ends.
TMusicMenuPage::~TMusicMenuPage() {
  // Waiting keeps the worker from outliving the tree it reads and the page it posts to.
  if (loading_.valid()) loading_.wait();
}

void TMusicMenuPage::EnsureBuilt() {
  // Runs its work once: get() leaves the future invalid, so later calls return at this check.
  if (!loading_.valid()) return;
  loading_.get();  // waits only when the worker is still reading
  // shown_ is set before the rebuild, so the rebuild and SelectMenu have a shown menu to fall back
  // to.
  shown_ = &tree_->Downloaded();
  RebuildTree();
  SelectMenu(tree_->Downloaded());
  emit TreeBuilt();
}

void TMusicMenuPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeForWidth(event->size().width());
}

void TMusicMenuPage::ArrangeForWidth(int page_width) {
  // Side by side at kSideBySideWidth and wider, stacked below it.
  const Qt::Orientation wanted = page_width >= kSideBySideWidth ? Qt::Horizontal : Qt::Vertical;
  // arranged_ lets the first call through even when the orientation already matches; later calls
  // act only when it changes, so sizes the user dragged survive resizes that keep the orientation.
  if (list_and_details_->orientation() == wanted && arranged_) return;
  arranged_ = true;
  list_and_details_->setOrientation(wanted);
  list_and_details_->setSizes(wanted == Qt::Horizontal ? QList<int>{600, 220} : QList<int>{300, 200});
}

QWidget* TMusicMenuPage::BuildTreePane() {
  auto* view = new MenuTreeWidget;
  view->on_drop = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target) { DropMenu(dragged, target); };
  menus_view_ = view;
  menus_view_->setObjectName(QStringLiteral("tvwPMenuAdm"));
  menus_view_->setHeaderHidden(true);
  menus_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // InternalMove lets the view start drags; MenuTreeWidget's dropEvent hands each drop to DropMenu
  // instead of moving the item.
  menus_view_->setDragDropMode(QAbstractItemView::InternalMove);
  connect(menus_view_, &QTreeWidget::itemSelectionChanged, this, &TMusicMenuPage::OnTreeSelection);
  connect(menus_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click first makes the item under the pointer current, so the enabled commands match
    // it; on empty space the old selection stays.
    if (QTreeWidgetItem* item = menus_view_->itemAt(at)) menus_view_->setCurrentItem(item);
    RefreshTreeCommands();
    tree_popup_->popup(menus_view_->viewport()->mapToGlobal(at));
  });
  return menus_view_;
}

QWidget* TMusicMenuPage::BuildListPane() {
  auto* pane = new QWidget;
  list_view_ = new QTreeView(pane);
  list_view_->setObjectName(QStringLiteral("DtMenuListShow"));
  // The model shows player_.List() directly and is given a function rather than a key, so it can
  // ask for the current now-playing key whenever it needs it.
  rows_ = new TMusicRowsModel(player_.List(), [this] { return player_.NowPlayingKey(); }, this);
  // A drop inside the list reports the row it lands before, and DropRows does the move.
  rows_->SetDropHandler([this](int before) { DropRows(before); });
  list_view_->setModel(rows_);
  list_view_->setRootIsDecorated(false);
  list_view_->setUniformRowHeights(true);
  list_view_->setAllColumnsShowFocus(true);
  list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_view_->setDragDropMode(QAbstractItemView::InternalMove);
  list_view_->setDragEnabled(true);
  list_view_->setAcceptDrops(true);
  list_view_->setDropIndicatorShown(true);
  list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_view_->header()->setSectionsClickable(true);
  list_view_->header()->resizeSection(TMusicRowsModel::kName, 260);
  // The filter turns Return, Enter and Delete in the list into commands; see eventFilter.
  list_view_->installEventFilter(this);
  connect(list_view_->header(), &QHeaderView::sectionClicked, this, &TMusicMenuPage::SortBy);
  connect(list_view_, &QTreeView::doubleClicked, this, [this] { PlaySelected(); });
  connect(list_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RefreshListCommands();
    list_popup_->popup(list_view_->viewport()->mapToGlobal(at));
  });

  auto* buttons = new QVBoxLayout;
  // Builds one tool button in the right-hand column and connects its click to the given lambda.
  auto picture = [&](const char* name, const QString& tip, QStyle::StandardPixmap icon, auto slot) {
    auto* button = new QToolButton(pane);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setIcon(style()->standardIcon(icon));
    connect(button, &QToolButton::clicked, this, slot);
    buttons->addWidget(button);
  };
  picture("btnUp", QStringLiteral("向上"), QStyle::SP_ArrowUp, [this] { MoveFocused(-1); });
  picture("btnDown", QStringLiteral("向下"), QStyle::SP_ArrowDown, [this] { MoveFocused(1); });
  picture("btnDownload", QStringLiteral("下载所选择文件"), QStyle::SP_ArrowDown, [this] { DownloadSelected(); });
  picture("btnPlay", QStringLiteral("开始播放"), QStyle::SP_MediaPlay, [this] { PlaySelected(); });
  buttons->addStretch();
  auto* row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(list_view_, 1);
  row->addLayout(buttons);
  return pane;
}

QWidget* TMusicMenuPage::BuildDetails() {
  details_ = new QWidget;
  details_->setObjectName(QStringLiteral("menuDetails"));
  auto label = [this](const char* name) {
    auto* shown = new QLabel(details_);
    shown->setObjectName(QLatin1String(name));
    return shown;
  };
  menu_name_ = label("lblMenuName");
  count_ = label("lblCount");
  author_id_ = label("lblAuthorID");
  author_nick_ = label("lblAuthorNick");
  build_time_ = label("lblBuildTime");
  menu_type_ = new QComboBox(details_);
  menu_type_->setObjectName(QStringLiteral("cmbMenuType"));
  // The combo index is the header's MenuType in both directions, so kMenuTypes must list types in
  // the order of those values.
  for (const char* type : kMenuTypes) menu_type_->addItem(QString::fromUtf8(type));
  intro_ = new QPlainTextEdit(details_);
  intro_->setObjectName(QStringLiteral("MmMenuIntro"));
  web_url_ = new QLineEdit(details_);
  web_url_->setObjectName(QStringLiteral("EdtMenuWebUrl"));
  edit_ = new QPushButton(QStringLiteral("修改(&E)"), details_);
  edit_->setObjectName(QStringLiteral("btnEdit"));
  connect(edit_, &QPushButton::clicked, this, &TMusicMenuPage::SaveDetails);
  auto* forum = new QToolButton(details_);
  forum->setObjectName(QStringLiteral("btnOpenForum"));
  forum->setToolTip(QStringLiteral("打开音乐菜单所指定的论坛网址"));
  forum->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
  connect(forum, &QToolButton::clicked, this, &TMusicMenuPage::OpenForum);
  auto* save = new QToolButton(details_);
  save->setObjectName(QStringLiteral("btnSaveMenu"));
  save->setToolTip(QStringLiteral("保存"));
  save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  connect(save, &QToolButton::clicked, this, &TMusicMenuPage::SavePicture);
  auto* upload = new QToolButton(details_);
  upload->setObjectName(QStringLiteral("btnUploadMenu"));
  upload->setToolTip(QStringLiteral("上传(&Q)"));
  upload->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  connect(upload, &QToolButton::clicked, this, &TMusicMenuPage::UploadMenu);
  auto* share = new QLabel(QStringLiteral("<a href=\"share\">请把您上传音乐菜单中的歌曲共享，共享万岁！</a>"), details_);
  share->setObjectName(QStringLiteral("lblShareHint"));
  share->setWordWrap(true);
  // The link's address is not read; any click opens the shares page through the hook.
  connect(share, &QLabel::linkActivated, this, [this] {
    if (hooks_.show_page) hooks_.show_page("sharesPage");
  });

  auto* grid = new QGridLayout(details_);
  int line = 0;
  // Puts a caption in column 0 and its field across columns 1 and 2, then moves to the next line.
  auto add = [&](const QString& caption, QWidget* field) {
    grid->addWidget(new QLabel(caption, details_), line, 0);
    grid->addWidget(field, line++, 1, 1, 2);
  };
  add(QStringLiteral("菜单名称："), menu_name_);
  add(QStringLiteral("总数："), count_);
  add(QStringLiteral("作者帐号："), author_id_);
  add(QStringLiteral("作者昵称："), author_nick_);
  add(QStringLiteral("创建时间："), build_time_);
  add(QStringLiteral("菜单类型："), menu_type_);
  grid->addWidget(new QLabel(QStringLiteral("菜单介绍："), details_), line++, 0);
  grid->addWidget(intro_, line++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("论坛网址："), details_), line, 0);
  grid->addWidget(web_url_, line, 1);
  grid->addWidget(forum, line++, 2);
  auto* actions = new QHBoxLayout;
  actions->addWidget(edit_);
  actions->addWidget(save);
  actions->addWidget(upload);
  grid->addLayout(actions, line++, 0, 1, 3);
  grid->addWidget(share, line++, 0, 1, 3);
  return details_;
}

QAction* TMusicMenuPage::AddCommand(QMenu* menu, const QString& caption, void (TMusicMenuPage::*command)()) {
  // The action is returned so callers can keep it, as BuildPopups does for the two checkable ones.
  return menu->addAction(caption, this, command);
}

void TMusicMenuPage::BuildPopups() {
  tree_popup_ = new QMenu(this);
  tree_popup_->setObjectName(QStringLiteral("PMenuAdmPopup"));
  AddCommand(tree_popup_, QStringLiteral("增加音乐菜单分类"), &TMusicMenuPage::AddGroup);
  AddCommand(tree_popup_, QStringLiteral("修改此音乐菜单分类名称"), &TMusicMenuPage::RenameGroup);
  AddCommand(tree_popup_, QStringLiteral("删除此音乐菜单分类"), &TMusicMenuPage::DeleteGroup);
  tree_popup_->addSeparator();
  AddCommand(tree_popup_, QStringLiteral("增加音乐菜单"), &TMusicMenuPage::AddMenu);
  AddCommand(tree_popup_, QStringLiteral("修改此音乐菜单名称"), &TMusicMenuPage::RenameMenu);
  AddCommand(tree_popup_, QStringLiteral("删除此音乐菜单"), &TMusicMenuPage::DeleteMenu);
  tree_popup_->addSeparator();
  AddCommand(tree_popup_, QStringLiteral("刷新此音乐菜单"), &TMusicMenuPage::RefreshMenu);
  AddCommand(tree_popup_, QStringLiteral("下载此音乐菜单的网络文件"), &TMusicMenuPage::DownloadMenuFiles);

  list_popup_ = new QMenu(this);
  list_popup_->setObjectName(QStringLiteral("MenuListPopup"));
  AddCommand(list_popup_, QStringLiteral("开始播放"), &TMusicMenuPage::PlaySelected);
  AddCommand(list_popup_, QStringLiteral("下载所选择文件"), &TMusicMenuPage::DownloadSelected);
  list_popup_->addSeparator();
  AddCommand(list_popup_, QStringLiteral("增加文件..."), &TMusicMenuPage::AddFiles);
  AddCommand(list_popup_, QStringLiteral("增加网络文件..."), &TMusicMenuPage::AddOnlineFile);
  AddCommand(list_popup_, QStringLiteral("增加播放目录..."), &TMusicMenuPage::AddFolder);
  AddCommand(list_popup_, QStringLiteral("从音乐菜单增加文件"), &TMusicMenuPage::AddFromMenuFile);
  list_popup_->addSeparator();
  AddCommand(list_popup_, QStringLiteral("删除所有选择项"), &TMusicMenuPage::DeleteSelected);
  AddCommand(list_popup_, QStringLiteral("删除所有没选择项"), &TMusicMenuPage::DeleteUnselected);
  AddCommand(list_popup_, QStringLiteral("清空所有项"), &TMusicMenuPage::ClearAll);
  list_popup_->addSeparator();
  AddCommand(list_popup_, QStringLiteral("加载播放列表(.m3u)"), &TMusicMenuPage::LoadM3u);
  AddCommand(list_popup_, QStringLiteral("保存播放列表(.m3u)"), &TMusicMenuPage::SaveM3u);
  list_popup_->addSeparator();
  random_ = AddCommand(list_popup_, QStringLiteral("随机播放"), &TMusicMenuPage::ToggleRandom);
  lock_ = AddCommand(list_popup_, QStringLiteral("锁定播放"), &TMusicMenuPage::ToggleLock);
  random_->setCheckable(true);
  lock_->setCheckable(true);
  list_popup_->addSeparator();
  AddCommand(list_popup_, QStringLiteral("刷新所选择的文件"), &TMusicMenuPage::RefreshSelected);
  AddCommand(list_popup_, QStringLiteral("查看文件属性"), &TMusicMenuPage::ShowFileInfo);
}

QAction* TMusicMenuPage::Command(const QString& caption) const {
  // Finds an action by its exact caption in either popup; callers use the result directly, so
  // every caption they ask for must be one added in BuildPopups.
  for (QMenu* menu : {tree_popup_, list_popup_})
    for (QAction* action : menu->actions())
      if (action->text() == caption) return action;
  return nullptr;
}

void TMusicMenuPage::RefreshTreeCommands() {
  const auto [group, menu] = SelectedNode();
  // The root gives {-1, -1}, a group {g, -1} and a menu {g, m}; adding a group is never disabled
  // here.
  const bool on_group = group >= 0 && menu < 0;
  const bool on_menu = menu >= 0;
  // Renaming and deleting are refused for system groups and their menus, while refreshing and
  // downloading work on a menu in any group.
  const bool system = MenuTree::IsSystemGroup(group);
  Command(QStringLiteral("修改此音乐菜单分类名称"))->setEnabled(on_group && !system);
  Command(QStringLiteral("删除此音乐菜单分类"))->setEnabled(on_group && !system);
  Command(QStringLiteral("增加音乐菜单"))->setEnabled(group >= 0);
  Command(QStringLiteral("修改此音乐菜单名称"))->setEnabled(on_menu && !system);
  Command(QStringLiteral("删除此音乐菜单"))->setEnabled(on_menu && !system);
  Command(QStringLiteral("刷新此音乐菜单"))->setEnabled(on_menu);
  Command(QStringLiteral("下载此音乐菜单的网络文件"))->setEnabled(on_menu);
}

void TMusicMenuPage::RefreshListCommands() {
  const bool selected = !SelectedRows().empty();
  for (const char* caption : {"开始播放", "下载所选择文件", "删除所有选择项", "刷新所选择的文件", "查看文件属性"})
    Command(QString::fromUtf8(caption))->setEnabled(selected);
  // Without the hook both checkmarks show the defaults of PlayOptions.
  const PlayOptions options = hooks_.play_options ? hooks_.play_options() : PlayOptions{};
  random_->setChecked(options.random_play);
  lock_->setChecked(options.play_only);
}

// --- Tree ---

void TMusicMenuPage::RebuildTree() {
  // The selected node stays selected when it still exists, else the shown menu is.
  const auto [old_group, old_menu] = SelectedNode();
  // The selected node is remembered by address, not by index, since the tree's indices may have
  // changed since the view was filled.
  const MenuGroup* kept_group =
      old_group >= 0 && old_group < Tree().GroupCount() ? &Tree().Group(old_group) : nullptr;
  const TAMusicList* kept_menu =
      kept_group && old_menu >= 0 && old_menu < static_cast<int>(kept_group->menus.size())
          ? kept_group->menus[static_cast<std::size_t>(old_menu)].get()
          : nullptr;
  // rebuilding_ makes OnTreeSelection ignore the selection signals that clear() and the new items
  // may raise.
  rebuilding_ = true;
  menus_view_->clear();
  auto* root = new QTreeWidgetItem(menus_view_, {QStringLiteral("音乐菜单")});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  root->setData(0, kGroupRole, -1);
  root->setData(0, kMenuRole, -1);
  // The root and groups cannot be dragged, nor can menus of system groups.
  root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
  for (int g = 0; g < Tree().GroupCount(); ++g) {
    const MenuGroup& group = Tree().Group(g);
    auto* group_item = new QTreeWidgetItem(root, {Q(group.name)});
    group_item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    group_item->setData(0, kGroupRole, g);
    group_item->setData(0, kMenuRole, -1);
    group_item->setFlags(group_item->flags() & ~Qt::ItemIsDragEnabled);
    for (int m = 0; m < static_cast<int>(group.menus.size()); ++m) {
      auto* menu_item = new QTreeWidgetItem(group_item, {Q(group.menus[static_cast<std::size_t>(m)]->Name())});
      menu_item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
      menu_item->setData(0, kGroupRole, g);
      menu_item->setData(0, kMenuRole, m);
      if (MenuTree::IsSystemGroup(g)) menu_item->setFlags(menu_item->flags() & ~Qt::ItemIsDragEnabled);
    }
  }
  menus_view_->expandAll();
  rebuilding_ = false;
  // The shown menu's item is the fallback; the loop replaces it with the remembered group or menu
  // when that is still in the tree, found by address even if its index changed.
  QTreeWidgetItem* selected = ItemOf(Shown());
  for (QTreeWidgetItemIterator it(menus_view_); *it && kept_group; ++it) {
    const int g = (*it)->data(0, kGroupRole).toInt();
    const int m = (*it)->data(0, kMenuRole).toInt();
    if (g < 0 || &Tree().Group(g) != kept_group) continue;
    if ((kept_menu && m >= 0 && Tree().Group(g).menus[static_cast<std::size_t>(m)].get() == kept_menu) ||
        (!kept_menu && m < 0)) {
      selected = *it;
      break;
    }
  }
  if (selected) {
    // Signals are blocked so restoring the selection does not show a menu again.
    QSignalBlocker quiet(menus_view_);
    menus_view_->setCurrentItem(selected);
  }
}

QTreeWidgetItem* TMusicMenuPage::ItemOf(const TAMusicList& menu) const {
  // A linear search comparing menu addresses; nullptr when no item holds the menu.
  for (QTreeWidgetItemIterator it(menus_view_); *it; ++it) {
    const int g = (*it)->data(0, kGroupRole).toInt();
    const int m = (*it)->data(0, kMenuRole).toInt();
    if (g >= 0 && m >= 0 && tree_->Group(g).menus[static_cast<std::size_t>(m)].get() == &menu) return *it;
  }
  return nullptr;
}

std::pair<int, int> TMusicMenuPage::SelectedNode() {
  EnsureBuilt();
  const QTreeWidgetItem* item = menus_view_->currentItem();
  // Nothing current gives {-1, -1}, the same pair as the root.
  if (!item) return {-1, -1};
  return {item->data(0, kGroupRole).toInt(), item->data(0, kMenuRole).toInt()};
}

bool TMusicMenuPage::SelectMenu(const TAMusicList& menu) {
  EnsureBuilt();
  QTreeWidgetItem* item = ItemOf(menu);
  // False when the view has no item for this menu.
  if (!item) return false;
  {
    // Shown once below, not also by the selection signal: a long menu is copied once.
    QSignalBlocker quiet(menus_view_);
    menus_view_->setCurrentItem(item);
  }
  RefreshTreeCommands();
  ShowMenu(*Tree().Group(item->data(0, kGroupRole).toInt()).menus[static_cast<std::size_t>(item->data(0, kMenuRole).toInt())]);
  return true;
}

void TMusicMenuPage::OnTreeSelection() {
  if (rebuilding_) return;
  RefreshTreeCommands();
  const auto [group, menu] = SelectedNode();
  // Only a menu item shows a menu; choosing a group or the root keeps the shown one.
  if (group >= 0 && menu >= 0) ShowMenu(*Tree().Group(group).menus[static_cast<std::size_t>(menu)]);
}

void TMusicMenuPage::ShowMenu(TAMusicList& menu) {
  // Moving to another menu stops a pending order save, so an order taken from the list is never
  // stored into the newly shown menu.
  if (shown_ != &menu) save_order_timer_->stop();
  shown_ = &menu;
  // The menu's items are copied into the play list; the model then reloads from it.
  player_.List().SetItems(menu.Items());
  rows_->Reload();
  ShowDetails();
}

void TMusicMenuPage::ShowDetails() {
  const MenuHeader& header = Shown().header;
  menu_name_->setText(Q(Shown().Name()));
  count_->setText(QString::number(Shown().Count()));
  author_id_->setText(Q(header.AuthorID));
  author_nick_->setText(Q(header.AuthorNick));
  build_time_->setText(Q(header.BuildTime));
  menu_type_->setCurrentIndex(header.MenuType);
  intro_->setPlainText(Q(app::ReplaceAll(header.MenuIntro, "\r\n", "\n")));
  web_url_->setText(Q(header.MenuWebUrl));
  // Type, introduction, forum address and the edit button are editable only on the user's own
  // menu.
  const bool own = OwnMenu();
  menu_type_->setEnabled(own);
  intro_->setReadOnly(!own);
  web_url_->setReadOnly(!own);
  edit_->setEnabled(own);
}

bool TMusicMenuPage::OwnMenu() { return Shown().header.AuthorID == Tree().Account(); }

void TMusicMenuPage::Inform(const QString& text, const QString& caption) {
  dialogs_.ShowMessage(this, text, caption, MessageIcon::kInformation);
}

void TMusicMenuPage::ReportTreeResult(MenuResult result, const QString& exists_text, const QString& exists_caption) {
  // kExists and kFileTaken share the caller's text; other results have fixed messages, and success
  // shows none.
  switch (result) {
    case MenuResult::kExists:
    case MenuResult::kFileTaken: Inform(exists_text, exists_caption); break;
    case MenuResult::kReservedName: Inform(QStringLiteral("音乐菜单名不能和系统分类相同."), QStringLiteral("重复")); break;
    case MenuResult::kBadName:
      Inform(QStringLiteral("名称不能为空,也不能含有 \\ / : * ? \" < > | 等字符."), QStringLiteral("名称出错"));
      break;
    case MenuResult::kWriteFailed:
      Inform(QStringLiteral("保存失败,请确定音乐菜单目录可以写入."), QStringLiteral("保存失败"));
      break;
    default: break;
  }
  // The tree is rebuilt after every result, success included.
  RebuildTree();
}

void TMusicMenuPage::AddGroup() {
  const auto name = dialogs_.InputText(this, QStringLiteral("新增分类"), QStringLiteral("请输入新增的分类名称:"), {});
  if (!name) return;
  // The name is trimmed before it reaches the tree and the message, so "  pop " is added as "pop".
  ReportTreeResult(Tree().AddGroup(name->trimmed().toStdString()),
                   QStringLiteral("分类: ") + name->trimmed() + QStringLiteral(" 已存在,不能再增加."), QStringLiteral("重复"));
}

void TMusicMenuPage::RenameGroup() {
  const auto [group, menu] = SelectedNode();
  // Group 0, the root and menu items are refused here; only a group item with a positive index is
  // renamed.
  if (group <= 0 || menu >= 0) return;
  const auto name = dialogs_.InputText(this, QStringLiteral("修改分类"), QStringLiteral("请输入修改的分类名称:"),
                                       Q(Tree().Group(group).name));
  if (!name) return;
  ReportTreeResult(Tree().RenameGroup(group, name->trimmed().toStdString()),
                   QStringLiteral("分类: ") + name->trimmed() + QStringLiteral(" 已存在,不能进行修改."), QStringLiteral("重复"));
}

void TMusicMenuPage::DeleteGroup() {
  const auto [group, menu] = SelectedNode();
  if (group <= 0 || menu >= 0) return;
  // A group that still holds menus is refused before the user is asked.
  if (!Tree().Group(group).menus.empty()) {
    Inform(QStringLiteral("此分类下存在音乐菜单,不能删除!"), QStringLiteral("不能删除"));
    return;
  }
  if (!dialogs_.Ask(this, QStringLiteral("您是否要删除分类: ") + Q(Tree().Group(group).name), QStringLiteral("删除")))
    return;
  ReportTreeResult(Tree().DeleteGroup(group), {}, {});
}

void TMusicMenuPage::AddMenu() {
  const auto [group, menu] = SelectedNode();
  if (group < 0) return;
  // System groups take no new menus, refused with a message.
  if (MenuTree::IsSystemGroup(group)) {
    Inform(QStringLiteral("系统分类不可以再增加新的节目菜单."), QStringLiteral("不能增加"));
    return;
  }
  const auto name =
      dialogs_.InputText(this, QStringLiteral("新增音乐菜单"), QStringLiteral("请输入新增的音乐菜单名称:"), {});
  if (!name) return;
  const QString shown = name->trimmed();
  ReportTreeResult(Tree().AddMenu(group, shown.toStdString()),
                   QStringLiteral("音乐菜单: ") + shown + QStringLiteral(" 已存在,不能再增加."), QStringLiteral("重复"));
}

void TMusicMenuPage::RenameMenu() {
  const auto [group, menu] = SelectedNode();
  // Menus in group 0 are not renamed here, nor are group items.
  if (group <= 0 || menu < 0) return;
  // A reference is kept so the shown menu can be compared by address after the rename and rebuild.
  TAMusicList& held = *Tree().Group(group).menus[static_cast<std::size_t>(menu)];
  const auto name = dialogs_.InputText(this, QStringLiteral("修改音乐菜单"), QStringLiteral("请输入修改的音乐菜单名称:"),
                                       Q(held.Name()));
  if (!name) return;
  const QString shown = name->trimmed();
  ReportTreeResult(Tree().RenameMenu(group, menu, shown.toStdString()),
                   QStringLiteral("音乐菜单: ") + shown + QStringLiteral(" 已存在,不能再进行修改."), QStringLiteral("重复"));
  if (shown_ == &held) ShowDetails();
}

void TMusicMenuPage::DeleteMenu() {
  const auto [group, menu] = SelectedNode();
  if (group <= 0 || menu < 0) return;
  TAMusicList* held = Tree().Group(group).menus[static_cast<std::size_t>(menu)].get();
  if (!dialogs_.Ask(this, QStringLiteral("您是否要删除音乐菜单: ") + Q(held->Name()), QStringLiteral("删除"))) return;
  const bool was_shown = shown_ == held;
  if (was_shown) shown_ = &tree_->Downloaded();  // never left pointing at a deleted menu
  Tree().DeleteMenu(group, menu);
  RebuildTree();
  // After the rebuild, the downloaded menu is selected and shown again, so list and details leave
  // the deleted menu.
  if (was_shown) SelectMenu(Tree().Downloaded());
}

void TMusicMenuPage::RefreshMenu() {
  const auto [group, menu] = SelectedNode();
  if (group < 0 || menu < 0) return;
  TAMusicList& held = *Tree().Group(group).menus[static_cast<std::size_t>(menu)];
  held.RefreshAll();
  WriteMenuFile(held);
  // The list is reloaded only when the refreshed menu is the one shown.
  if (shown_ == &held) RefreshList();
}

void TMusicMenuPage::DownloadMenuFiles() {
  const auto [group, menu] = SelectedNode();
  if (group < 0 || menu < 0 || !hooks_.download) return;
  std::string folder;
  int started = 0;
  for (const TAMusic& item : Tree().Group(group).menus[static_cast<std::size_t>(menu)]->Items()) {
    // Local items, missing files and names that are not bare file names are skipped.
    if (item.local || IsMissingFile(item) || !share::IsBareFileName(item.name)) continue;
    // The folder is asked at the first file to download; cancelling then stops before any download
    // starts.
    if (folder.empty()) {
      const auto chosen = hooks_.ask_download_folder ? hooks_.ask_download_folder(Q(item.name) + QStringLiteral("...等文件"))
                                                     : std::nullopt;
      if (!chosen || chosen->isEmpty()) return;
      folder = chosen->toStdString();
    }
    // The last argument is true only for the first five downloads (started 0 to 4) and false
    // after.
    hooks_.download(item, (std::filesystem::path(folder) / item.name).string(), started < 5);
    ++started;
  }
  // The transfers page is shown only when at least one download started.
  if (started > 0 && hooks_.show_page) hooks_.show_page("transfersPage");
}

void TMusicMenuPage::DropMenu(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
  if (!dragged || !target) return;
  const int group = dragged->data(0, kGroupRole).toInt();
  const int menu = dragged->data(0, kMenuRole).toInt();
  const int to_group = target->data(0, kGroupRole).toInt();
  const int before = target->data(0, kMenuRole).toInt();
  // Only a menu dropped onto a menu item moves, ahead of that menu in the target's group; drops
  // onto a group or the root, and menus in or into group 0, do nothing.
  if (menu < 0 || before < 0 || group <= 0 || to_group <= 0) return;
  Tree().MoveMenu(group, menu, to_group, before);
  RebuildTree();
}

// --- List ---

std::vector<int> TMusicMenuPage::SelectedRows() {
  EnsureBuilt();
  std::vector<int> rows;
  for (const QModelIndex& index : list_view_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Sorted ascending, so front() is the first selected row and DeleteUnselected can binary-search
  // it.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TMusicMenuPage::RefreshList() {
  PlayList& list = player_.List();
  const int focused = list.Focused();
  // The focused item is remembered by key, since copying the menu again can shift rows; focus
  // returns to that item wherever it lands and is dropped if it was removed.
  const std::string key = focused >= 0 ? list.Items()[static_cast<std::size_t>(focused)].Key() : std::string();
  list.SetItems(Shown().Items());
  rows_->Reload();
  if (!key.empty()) FocusKey(key);
  count_->setText(QString::number(Shown().Count()));
}

void TMusicMenuPage::FocusKey(const std::string& key) {
  // Focuses the first row with the key in both the list and the view; nothing happens when no row
  // matches.
  const std::vector<TAMusic>& items = player_.List().Items();
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    if (items[static_cast<std::size_t>(row)].Key() != key) continue;
    player_.List().Focus(row);
    const QModelIndex index = rows_->index(row, 0);
    list_view_->setCurrentIndex(index);
    list_view_->scrollTo(index);
    return;
  }
}

void TMusicMenuPage::WriteShown() { WriteMenuFile(Shown()); }

void TMusicMenuPage::StoreOrder() {
  std::vector<std::string> keys;
  // The list's current order is taken as keys, and the shown menu is reordered to match before it
  // is written.
  for (const TAMusic& item : player_.List().Items()) keys.push_back(item.Key());
  Shown().Reorder(keys);
  WriteShown();
}

void TMusicMenuPage::PlaySelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QModelIndex current = list_view_->currentIndex();
  // Focus goes to the view's current row if there is one, else to the first selected row.
  player_.List().Focus(current.isValid() ? current.row() : rows.front());
  player_.StepPlayList(0);
  rows_->PlayingChanged();
}

void TMusicMenuPage::DownloadSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // A copy of the items, so the rows stay valid while the hooks run.
  const std::vector<TAMusic> items = player_.List().Items();
  std::string folder;
  for (const int row : rows) {
    const TAMusic& item = items[static_cast<std::size_t>(row)];
    // Each local item gets its own notice and is skipped.
    if (item.local) {
      dialogs_.ShowMessage(this, QStringLiteral("文件已存在本地,不需要再下载.文件路径: ") + Q(item.path),
                           QStringLiteral("不需下载"), MessageIcon::kInformation);
      continue;
    }
    if (IsMissingFile(item) || !share::IsBareFileName(item.name) || !hooks_.download) continue;
    if (folder.empty()) {
      const auto chosen = hooks_.ask_download_folder ? hooks_.ask_download_folder(Q(item.name)) : std::nullopt;
      if (!chosen || chosen->isEmpty()) return;
      folder = chosen->toStdString();
      while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    }
    // Unlike DownloadMenuFiles, every download here passes true.
    hooks_.download(item, folder + "/" + item.name, true);
  }
  // Shown whenever the folder was not cancelled, even if every row was skipped.
  if (hooks_.show_page) hooks_.show_page("transfersPage");
}

bool TMusicMenuPage::AddLocalFile(const std::string& path, std::int64_t size) {
  // Returns false for a name IsPlayable rejects, for a file whose size cannot be read, or when Add
  // refuses the item.
  if (!IsPlayable(path)) return false;
  std::error_code error;
  // A negative size means unknown, as in the calls with only a path, and is read from the disk.
  if (size < 0) {
    const auto file_size = std::filesystem::file_size(path, error);
    if (error) return false;
    size = static_cast<std::int64_t>(file_size);
  }
  TAMusic item = LocalMusic(std::filesystem::path(path).filename().string(), size, path);
  RefreshLocal(item);
  if (!Shown().Add(std::move(item))) return false;
  WriteShown();
  RefreshList();
  return true;
}

void TMusicMenuPage::AddFiles() {
  if (!hooks_.choose_files) return;
  const QStringList files =
      hooks_.choose_files(QStringLiteral("增加文件"), QDir::homePath(), QString::fromUtf8(kMusicFilter));
  // Each file is added on its own, so the menu is written and the list reloaded once per file.
  for (const QString& file : files) AddLocalFile(file.toStdString());
}

void TMusicMenuPage::AddOnlineFile() {
  // The window is not modal: open() returns at once, the window deletes itself on close, and an
  // item is added only on accept.
  auto* window = new TFormAddOnlineMusic(dialogs_, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  connect(window, &QDialog::accepted, this, [this, window] {
    if (Shown().Add(NetworkMusic(window->Name(), window->Size()))) {
      WriteShown();
      RefreshList();
    }
  });
  window->open();
}

void TMusicMenuPage::AddFolder() {
  const QString folder = dialogs_.ChooseFolder(this, QStringLiteral("请选择播放路径"), QDir::homePath());
  if (folder.isEmpty()) return;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  // An error ends the walk without a message, and folders that deny access are skipped.
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder.toStdString(), std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && IsPlayable(it->path().string())) files.push_back(it->path());
  }
  // Files are sorted by full path before adding, so the order does not depend on the directory
  // walk.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) AddLocalFile(file.string());
}

void TMusicMenuPage::AddFromMenuFile() {
  const QString chosen =
      dialogs_.OpenFile(this, QStringLiteral("从音乐菜单增加文件"), Q(Shown().File().parent_path().string()));
  if (chosen.isEmpty()) return;
  // Only name and size are taken from the other menu, each as a network item.
  TAMusicList other(chosen.toStdString());
  if (!ReadMenuFile(other)) return;
  bool added = false;
  // Add is called before the ||, so every item is tried even after one succeeded; added is true
  // once any was accepted.
  for (const TAMusic& item : other.Items()) added = Shown().Add(NetworkMusic(item.name, item.size)) || added;
  if (!added) return;
  // RefreshAll runs over the whole shown menu, not only the new items.
  Shown().RefreshAll();
  WriteShown();
  RefreshList();
}

void TMusicMenuPage::RemoveRows(const std::vector<int>& rows) {
  const std::vector<TAMusic>& items = player_.List().Items();
  std::unordered_set<std::string> keys;
  // Rows become keys before anything is removed, since removing shifts the rows.
  for (const int row : rows) keys.insert(items[static_cast<std::size_t>(row)].Key());
  Shown().RemoveKeys(keys);
  WriteShown();
  RefreshList();
}

void TMusicMenuPage::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || !dialogs_.Ask(this, QStringLiteral("您是否要删除所有选择的项?"), QStringLiteral("删除"))) return;
  RemoveRows(rows);
}

void TMusicMenuPage::DeleteUnselected() {
  if (!dialogs_.Ask(this, QStringLiteral("您是否要删除所有没有选择的项?"), QStringLiteral("删除"))) return;
  // The selection is read after the question; every row not in it is removed.
  const std::vector<int> selected = SelectedRows();
  std::vector<int> rows;
  for (int row = 0; row < player_.List().Count(); ++row)
    if (!std::binary_search(selected.begin(), selected.end(), row)) rows.push_back(row);
  RemoveRows(rows);
}

void TMusicMenuPage::ClearAll() {
  if (!dialogs_.Ask(this, QStringLiteral("您是否要清空所有项?"), QStringLiteral("清空"))) return;
  Shown().Clear();
  WriteShown();
  RefreshList();
}

void TMusicMenuPage::LoadM3u() {
  const QString chosen = dialogs_.OpenFile(this, QStringLiteral("加载播放列表"), QDir::homePath());
  if (chosen.isEmpty()) return;
  if (!ImportM3u(chosen.toStdString(), Shown())) {
    dialogs_.ShowMessage(this, QStringLiteral("加载播放列表失败!"), QStringLiteral("失败"), MessageIcon::kWarning);
    return;
  }
  WriteShown();
  RefreshList();
  Inform(QStringLiteral("加载播放列表成功!"), QStringLiteral("成功"));
}

void TMusicMenuPage::SaveM3u() {
  QString file = dialogs_.SaveFile(this, QStringLiteral("保存播放列表"), Q(Shown().Name()) + QStringLiteral(".m3u"),
                                   QStringLiteral("MP3播放列表 (*.m3u)"));
  if (file.isEmpty()) return;
  // The suffix check ignores case, so "a.M3U" is kept as given.
  if (!file.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive)) file += QStringLiteral(".m3u");
  if (!ExportM3u(file.toStdString(), Shown())) {
    dialogs_.ShowMessage(this, QStringLiteral("保存播放列表失败!"), QStringLiteral("失败"), MessageIcon::kWarning);
    return;
  }
  Inform(QStringLiteral("保存播放列表成功!"), QStringLiteral("成功"));
}

void TMusicMenuPage::ToggleRandom() {
  // Each toggle flips one field and writes all options back; without both hooks nothing changes.
  if (!hooks_.play_options || !hooks_.set_play_options) return;
  PlayOptions options = hooks_.play_options();
  options.random_play = !options.random_play;
  hooks_.set_play_options(options);
}

void TMusicMenuPage::ToggleLock() {
  if (!hooks_.play_options || !hooks_.set_play_options) return;
  PlayOptions options = hooks_.play_options();
  options.play_only = !options.play_only;
  hooks_.set_play_options(options);
}

void TMusicMenuPage::RefreshSelected() {
  const std::vector<TAMusic>& items = player_.List().Items();
  // RefreshLocal is applied to the shown menu's entry for each selected key before the menu is
  // written.
  for (const int row : SelectedRows()) Shown().Update(items[static_cast<std::size_t>(row)].Key(), RefreshLocal);
  WriteShown();
  RefreshList();
}

void TMusicMenuPage::ShowFileInfo() {
  const QModelIndex current = list_view_->currentIndex();
  if (current.isValid()) player_.List().Focus(current.row());
  if (hooks_.show_music_info) hooks_.show_music_info();
}

// Swaps the current row with its neighbour; at the first or last row nothing moves.
void TMusicMenuPage::MoveFocused(int step) {
  EnsureBuilt();
  const QModelIndex current = list_view_->currentIndex();
  if (!current.isValid()) return;
  const int row = current.row();
  const int to = row + step;
  std::vector<TAMusic>& items = player_.List().Items();
  if (to < 0 || to >= static_cast<int>(items.size())) return;
  std::swap(items[static_cast<std::size_t>(row)], items[static_cast<std::size_t>(to)]);
  rows_->Reload();
  FocusKey(items[static_cast<std::size_t>(to)].Key());
  // The order is stored at once, unlike after SortBy.
  StoreOrder();
}

// Only the first selected row moves, whatever else is selected.
void TMusicMenuPage::DropRows(int before_row) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  std::vector<TAMusic>& items = player_.List().Items();
  const int from = rows.front();
  // Dropping just before or just after the row is a no-op: from 3, before 3 or before 4 does
  // nothing.
  if (before_row < 0 || before_row > static_cast<int>(items.size()) || before_row == from || before_row == from + 1)
    return;
  TAMusic moving = std::move(items[static_cast<std::size_t>(from)]);
  items.erase(items.begin() + from);
  // Moving down accounts for the erase: from 2 before 6 lands at 5.
  const int at = before_row > from ? before_row - 1 : before_row;
  const std::string key = moving.Key();
  items.insert(items.begin() + at, std::move(moving));
  rows_->Reload();
  FocusKey(key);
  StoreOrder();
}

void TMusicMenuPage::SortBy(int column) {
  EnsureBuilt();
  std::vector<TAMusic>& items = player_.List().Items();
  // Artist and album need tags, so they are read into every item first.
  if (column == TMusicRowsModel::kArtist || column == TMusicRowsModel::kAlbum)
    for (TAMusic& item : items) ReadTags(item);
  auto text = [column](const TAMusic& item) -> std::string {
    switch (column) {
      case TMusicRowsModel::kArtist: return item.artist;
      case TMusicRowsModel::kAlbum: return item.album;
      // Network items sort by empty text, ahead of local ones.
      case TMusicRowsModel::kPath: return item.local ? item.path : std::string();
      default: return app::AsciiLower(item.name);
    }
  };
  if (column == TMusicRowsModel::kSize) {
    // stable_sort keeps equal items in their earlier order; the order is saved later by the timer.
    std::stable_sort(items.begin(), items.end(), [](const TAMusic& a, const TAMusic& b) { return a.size < b.size; });
  } else {
    std::stable_sort(items.begin(), items.end(),
                     [&text](const TAMusic& a, const TAMusic& b) { return text(a) < text(b); });
  }
  rows_->Reload();
  save_order_timer_->start();
}

// --- Other pages ---

void TMusicMenuPage::AddToListenedMenu(const std::string& name, std::int64_t size, const std::string& target,
                                       const std::optional<MusicSource>& source) {
  // Refuses names that are not bare file names and sizes of zero or less.
  if (!share::IsBareFileName(name) || size <= 0) return;
  TAMusicList& listened = Tree().Listened();
  const std::string key = NetworkMusic(name, size).Key();
  // The item is added once; its target and source are replaced on every call.
  if (!listened.Find(key)) listened.Add(NetworkMusic(name, size));
  listened.Update(key, [&](TAMusic& item) {
    item.target = target;
    item.source = source;
  });
  WriteMenuFile(listened);
  // Selecting the listened menu copies it into the play list, so FocusKey can find the row.
  SelectMenu(listened);
  FocusKey(key);
  // An online-listen name plays at once; other names are looked up through find_shared and
  // otherwise downloaded into a folder the user picks.
  if (IsOnlineListen(name)) {
    player_.StepPlayList(0);
    rows_->PlayingChanged();
    if (hooks_.show_page) hooks_.show_page("musicPage");
    return;
  }
  if (const auto shared = hooks_.find_shared ? hooks_.find_shared(key) : std::nullopt) {
    Inform(QStringLiteral("您的共享目录里已存在此文件,不需要再下载!\r\n\r\n文件路径:") + Q(*shared), QStringLiteral("不需下载"));
    return;
  }
  const auto folder = hooks_.ask_download_folder ? hooks_.ask_download_folder(Q(name)) : std::nullopt;
  if (!folder || folder->isEmpty() || !hooks_.download) return;
  hooks_.download(*listened.Find(key), (std::filesystem::path(folder->toStdString()) / name).string(), true);
  if (hooks_.show_page) hooks_.show_page("transfersPage");
}

void TMusicMenuPage::OnDownloadFinished(const std::string& path, std::int64_t size, bool auto_add) {
  // Only downloads marked auto_add with a playable name are taken.
  if (!auto_add || !IsPlayable(path)) return;
  const std::string name = std::filesystem::path(path).filename().string();
  // The key is built as for a network item, so a network entry of the same name and size in the
  // shown menu gets the path; otherwise a new local item is added.
  const std::string key = NetworkMusic(name, size).Key();
  const bool known = Shown().Update(key, [&path](TAMusic& item) {
    item.path = path;
    RefreshLocal(item);
  });
  if (!known) {
    TAMusic item = LocalMusic(name, size, path);
    RefreshLocal(item);
    if (!Shown().Add(std::move(item))) return;
  }
  WriteShown();
  RefreshList();
}

void TMusicMenuPage::OnPlayListChanged() {
  // The list may carry new file locations; they are copied into the shown menu and written.
  Shown().TakeLocations(player_.List().Items());
  WriteShown();
  rows_->Reload();
}

// --- Details ---

void TMusicMenuPage::SaveDetails() {
  if (!OwnMenu()) return;
  MenuHeader& header = Shown().header;
  // max keeps -1, the index of an empty combo, out of the header.
  header.MenuType = std::max(0, menu_type_->currentIndex());
  header.MenuIntro = WithCrLf(intro_->toPlainText());
  header.MenuWebUrl = web_url_->text().trimmed().toStdString();
  WriteShown();
}

void TMusicMenuPage::SavePicture() {
  if (!OwnMenu()) {
    dialogs_.ShowMessage(this, QStringLiteral("不能修改别人的菜单列表!"), QStringLiteral("失败"), MessageIcon::kWarning);
    return;
  }
  SaveDetails();
  Inform(QStringLiteral("保存成功!"), QStringLiteral("成功"));
}

void TMusicMenuPage::UploadMenu() {
  // The user's own details are saved first; other menus are uploaded as they are.
  if (OwnMenu()) SaveDetails();
  if (hooks_.upload) hooks_.upload(Shown());
}

void TMusicMenuPage::OpenForum() {
  const QString address = web_url_->text().trimmed();
  if (!address.isEmpty() && hooks_.open_forum) hooks_.open_forum(address);
}

void TMusicMenuPage::CopyToPlayer(const std::vector<std::filesystem::path>& files) {
  // Without a player drive nothing is copied.
  const std::optional<std::filesystem::path> drive = FindPlayerDrive();
  if (!drive) {
    dialogs_.ShowMessage(this, QStringLiteral("未能检测到您机器上的\"MP3播放器盘符\",请确定\"MP3播放器\"是否插好!"),
                         QStringLiteral("检测错误"), MessageIcon::kWarning);
    return;
  }
  CopyToDriveHooks copy;
  copy.overwrite = [this](const std::filesystem::path& target) {
    return dialogs_.Ask(this, QStringLiteral("文件已存在,是否覆盖?\r\n\r\n路径:") + Q(target.string()),
                        QStringLiteral("文件已存在"));
  };
  copy.failed = [this](const std::filesystem::path& source) {
    dialogs_.ShowMessage(this, QStringLiteral("复制文件失败,可能磁盘未插好或原文件正在使用!\r\n\r\n路径:") + Q(source.string()),
                         QStringLiteral("复制失败"), MessageIcon::kWarning);
  };
  const CopyToDriveResult result = CopyToDrive(files, *drive, copy);
  // The full-disk warning comes first; the count follows in every case, 0 included.
  if (result.drive_full)
    dialogs_.ShowMessage(this, QStringLiteral("文件复制失败,MP3磁盘已满!"), QStringLiteral("复制失败"), MessageIcon::kWarning);
  Inform(QStringLiteral("共复制完成: ") + QString::number(result.copied) + QStringLiteral(" 个音乐文件到\"MP3播放器\"中!"),
         QStringLiteral("复制结果"));
}

bool TMusicMenuPage::eventFilter(QObject* watched, QEvent* event) {
  // Return and Enter play and Delete removes the selection; the key is consumed, so the view does
  // not act on it too.
  if (watched == list_view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      PlaySelected();
      return true;
    }
    if (key == Qt::Key_Delete) {
      DeleteSelected();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::media::ui
