/*
 * Shows the radio tree in a tree widget beside a link to the radio web page, and turns popup
 * commands, drags and outside events into calls on the RadioTree model. The widget items are
 * disposable: each model change ends in Rebuild, which clears the view and creates one item per
 * node. Each item stores its node's address, and items_ maps nodes back to items, so the selection
 * is restored by node pointer. RefreshCommands asks the tree which commands the selected node
 * allows. Double-clicking the caption shows the hidden maintainer commands. A timer saves
 * favourites and history, and some edits also save at once.
 */
#include "media/ui/radio_page.h"

#include <QAction>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "media/ui/form_edit_radio.h"

namespace corvane::media::ui {
namespace {

using app::ui::MessageIcon;

QString Q(const std::string& text) { return QString::fromStdString(text); }

const char* const kExists = "电台已存在";
const char* const kSuccess = "成功";

// An item stores its node's address as an integer under UserRole, and a null item gives null. The
// address is only good while the node exists, which is why model changes are followed by Rebuild.
RadioNode* NodeOf(const QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : reinterpret_cast<RadioNode*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// Any image value not listed gets the directory icon.
QIcon IconFor(int image, const QStyle& style) {
  switch (image) {
    case kRadioHistoryImage: return style.standardIcon(QStyle::SP_FileDialogDetailedView);
    case kRadioHotImage: return style.standardIcon(QStyle::SP_DialogApplyButton);
    case kRadioWorldImage: return style.standardIcon(QStyle::SP_DriveNetIcon);
    case kRadioStationImage: return style.standardIcon(QStyle::SP_MediaVolume);
    default: return style.standardIcon(QStyle::SP_DirIcon);
  }
}

// The tree view: a drop moves the dragged node through the page, which
// decides whether it may go there; the view never moves items itself.
class RadioTreeView final : public QTreeWidget {
 public:
  RadioTreeView(std::function<bool(RadioNode*, RadioNode*)> drop, QWidget* parent)
      : QTreeWidget(parent), drop_(std::move(drop)) {}

 protected:
  // The view never moves anything itself. Setting the ignore action and accepting the event stops
  // Qt from moving or deleting the dragged item; the handler runs only when both nodes are found.
  void dropEvent(QDropEvent* event) override {
    RadioNode* target = NodeOf(itemAt(event->position().toPoint()));
    // The moving node is the current item; the drag data is not read.
    RadioNode* moving = NodeOf(currentItem());
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (moving != nullptr && target != nullptr) drop_(moving, target);
  }

 private:
  std::function<bool(RadioNode*, RadioNode*)> drop_;
};

}  // namespace

TRadioPage::TRadioPage(std::filesystem::path folder, QString radio_page_address, app::ui::UserDialogs& dialogs,
                       RadioPageHooks hooks, QWidget* parent)
    : QWidget(parent),
      folder_(std::move(folder)),
      radio_page_address_(std::move(radio_page_address)),
      dialogs_(dialogs),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("radioPageForm"));
  // Drops go through DropOn, so a drop takes effect only if the tree's MoveBefore accepts it.
  view_ = new RadioTreeView([this](RadioNode* node, RadioNode* target) { return DropOn(node, target); }, this);
  view_->setObjectName(QStringLiteral("tvwWebRadio"));
  view_->setHeaderHidden(true);
  view_->setDragEnabled(true);
  view_->setAcceptDrops(true);
  view_->setDropIndicatorShown(true);
  view_->setDragDropMode(QAbstractItemView::DragDrop);
  view_->setDefaultDropAction(Qt::MoveAction);
  // Editing starts off; ToggleMaintainer switches it on together with editable items.
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* web = new QWidget(this);
  web->setObjectName(QStringLiteral("PnlWebRadio"));
  caption_ = new QLabel(QStringLiteral("【网络电台】"), web);
  caption_->setObjectName(QStringLiteral("lbSelfCap"));
  // The filter catches double clicks on the caption, which toggle maintainer mode.
  caption_->installEventFilter(this);
  // The address is HTML-escaped before it goes into the link. A click passes the address to the
  // open_page hook instead of opening it here.
  auto* page_link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(radio_page_address_.toHtmlEscaped()), web);
  page_link->setObjectName(QStringLiteral("WebRadioBrowser"));
  page_link->setAlignment(Qt::AlignCenter);
  connect(page_link, &QLabel::linkActivated, this, [this](const QString& address) {
    if (hooks_.open_page) hooks_.open_page(address);
  });
  auto* web_layout = new QVBoxLayout(web);
  web_layout->setContentsMargins(4, 4, 4, 4);
  web_layout->addWidget(caption_);
  web_layout->addWidget(page_link, 1);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(view_);
  splitter->addWidget(web);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 400});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  BuildPopup();
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click on an item makes it current first, so the commands are enabled for it; a click
    // on empty space keeps the current selection.
    if (QTreeWidgetItem* item = view_->itemAt(at)) view_->setCurrentItem(item);
    RefreshCommands();
    popup_->popup(view_->viewport()->mapToGlobal(at));
  });
  connect(view_, &QTreeWidget::currentItemChanged, this, [this] { RefreshCommands(); });
  connect(view_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Only stations respond to a double click.
    if (NodeOf(item) != nullptr && NodeOf(item)->IsStation()) Listen();
  });
  connect(view_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // The expand state is written back to the node so Rebuild can restore it. Rebuild's own
    // setExpanded calls emit these signals, and they are ignored then.
    if (!rebuilding_) NodeOf(item)->expanded = true;
  });
  connect(view_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (!rebuilding_) NodeOf(item)->expanded = false;
  });
  // Renames come from in-place edits, which only maintainer mode allows. setText during Rebuild
  // also emits itemChanged and is skipped, and an unchanged text does nothing.
  connect(view_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (rebuilding_) return;
    const std::string text = item->text(0).toStdString();
    if (RadioNode* node = NodeOf(item); node != nullptr && node->text != text) tree_.Rename(*node, text);
  });

  save_timer_ = new QTimer(this);
  save_timer_->setObjectName(QStringLiteral("TimerSaveRadioInfo"));
  save_timer_->setInterval(kSaveIntervalMs);
  connect(save_timer_, &QTimer::timeout, this, &TRadioPage::Save);
  // Favourites and history are saved on every interval, whether or not anything changed.
  save_timer_->start();

  // The tree is loaded with today's text before the first Rebuild, and the history group starts
  // selected.
  tree_.Load(folder_, TodayText());
  Rebuild();
  Select(tree_.Find(RadioRole::kHistory));
}

// The caption doubles as the action's object name, which Command uses to find it again, so
// captions must be unique.
QAction* TRadioPage::AddCommand(const QString& caption, void (TRadioPage::*command)()) {
  auto* action = popup_->addAction(caption, this, command);
  action->setObjectName(caption);
  return action;
}

void TRadioPage::BuildPopup() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopRadio"));
  AddCommand(QStringLiteral("收听此电台"), &TRadioPage::Listen);
  AddCommand(QStringLiteral("增加此电台到精品收藏"), &TRadioPage::AddFavourite);
  popup_->addSeparator();
  AddCommand(QStringLiteral("增加新电台"), &TRadioPage::AddNew);
  AddCommand(QStringLiteral("修改此电台"), &TRadioPage::EditStation);
  QAction* remove = AddCommand(QStringLiteral("删除此电台"), &TRadioPage::DeleteStation);
  remove->setShortcut(QKeySequence::Delete);
  AddCommand(QStringLiteral("查看电台信息"), &TRadioPage::ViewStation);
  popup_->addSeparator();
  AddCommand(QStringLiteral("查找电台"), &TRadioPage::FindStation);
  QAction* next = AddCommand(QStringLiteral("查找下一个"), &TRadioPage::FindNext);
  next->setShortcut(QKeySequence(Qt::Key_F3));
  popup_->addSeparator();
  AddCommand(QStringLiteral("更新\"全球电台\"列表"), &TRadioPage::UpdateWorldList);
  // The separator and the six maintainer commands start hidden; only ToggleMaintainer shows them.
  maintainer_actions_.append(popup_->addSeparator());
  maintainer_actions_.append(AddCommand(QStringLiteral("增加类别(特殊版)"), &TRadioPage::AddCategory));
  maintainer_actions_.append(AddCommand(QStringLiteral("增加一个电台(特殊版)"), &TRadioPage::AddStationSpecial));
  maintainer_actions_.append(AddCommand(QStringLiteral("修改此电台(特殊版)"), &TRadioPage::EditSpecial));
  maintainer_actions_.append(AddCommand(QStringLiteral("删除此项(特殊版)"), &TRadioPage::DeleteSpecial));
  maintainer_actions_.append(AddCommand(QStringLiteral("保存热门列表(特殊版)"), &TRadioPage::SaveHotList));
  maintainer_actions_.append(AddCommand(QStringLiteral("保存全球电台(特殊版)"), &TRadioPage::SaveWorldList));
  for (QAction* action : maintainer_actions_) action->setVisible(false);
  // The shortcuts work while the tree has the focus.
  for (QAction* action : {remove, next}) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(action);
  }
  // Commands are checked again each time the popup opens.
  connect(popup_, &QMenu::aboutToShow, this, &TRadioPage::RefreshCommands);
}

// Gives null if no action has that caption; RefreshCommands uses the result without checking, so
// its captions must match those added in BuildPopup.
QAction* TRadioPage::Command(const QString& caption) const { return popup_->findChild<QAction*>(caption); }

RadioNode* TRadioPage::Selected() const { return NodeOf(view_->currentItem()); }

void TRadioPage::Select(const RadioNode* node) {
  // A node with no item, or a null node, clears the current item.
  QTreeWidgetItem* item = items_.value(node);
  view_->setCurrentItem(item);
  if (item != nullptr) view_->scrollToItem(item);
  RefreshCommands();
}

void TRadioPage::Rebuild() {
  // The selected node's address is taken before the clear. It is reused only if a walk over the
  // tree still finds that address, so a removed node is not selected again.
  const RadioNode* selected = Selected();
  bool selected_alive = false;
  tree_.ForEach([&](RadioNode& node) { selected_alive = selected_alive || &node == selected; });
  // rebuilding_ blocks the item signals and RefreshCommands while items may point at nodes that
  // are gone.
  rebuilding_ = true;
  view_->clear();
  items_.clear();
  for (const auto& top : tree_.Tops()) AddItems(nullptr, *top);
  rebuilding_ = false;
  // Otherwise the view is left with no current item for the caller to fill.
  if (selected_alive) Select(selected);
  RefreshCommands();
}

void TRadioPage::AddItems(QTreeWidgetItem* parent_item, RadioNode& node) {
  auto* item = parent_item != nullptr ? new QTreeWidgetItem(parent_item) : new QTreeWidgetItem(view_);
  item->setText(0, Q(node.text));
  item->setIcon(0, IconFor(node.image, *style()));
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  item->setFlags(item->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                 (maintainer_ ? Qt::ItemIsEditable : Qt::NoItemFlags));
  items_.insert(&node, item);
  for (const auto& child : node.children) AddItems(item, *child);
  // Expansion is set after the children exist. rebuilding_ keeps the signal this emits from
  // writing the state back to the node.
  item->setExpanded(node.expanded);
}

void TRadioPage::RefreshCommands() {
  // While the view is rebuilt its items may name nodes already gone.
  if (rebuilding_) return;
  // The tree decides which commands the selection allows, including when nothing is selected.
  const RadioCommands commands = tree_.Commands(Selected());
  const std::pair<const char*, bool> states[] = {
      {"收听此电台", commands.listen},   {"增加此电台到精品收藏", commands.add_favourite},
      {"查看电台信息", commands.view},   {"增加新电台", commands.add_new},
      {"修改此电台", commands.edit},     {"删除此电台", commands.remove}};
  // These six captions must match those added in BuildPopup, since Command's result is
  // dereferenced without a check.
  for (const auto& [caption, enabled] : states) Command(QString::fromUtf8(caption))->setEnabled(enabled);
}

void TRadioPage::SelectFirstTodayLater() {
  // Queued, so the selection happens after the current event has been handled. Today's group is
  // looked up again at that point, and nothing happens if it is missing or empty.
  QMetaObject::invokeMethod(this, [this] {
    const RadioNode* today = tree_.Find(RadioRole::kToday);
    if (today != nullptr && !today->children.empty()) Select(today->children.front().get());
  }, Qt::QueuedConnection);
}

void TRadioPage::Listen() {
  const RadioNode* node = Selected();
  if (node == nullptr || !node->IsStation()) return;
  // Copied before PutIntoHistory and Rebuild, so the address and title passed to play do not
  // depend on the node surviving them.
  const TARadio station = *node->station;
  tree_.PutIntoHistory(station, TodayText(), false);
  Rebuild();
  SelectFirstTodayLater();
  if (hooks_.play) hooks_.play(station.url, station.title);
}

void TRadioPage::WarnExisting(const QString& head, const RadioNode& existing) {
  // The existing station's title is added to the head text, and the existing node is selected so
  // it is in view.
  dialogs_.ShowMessage(this, head + Q(existing.station->title), QString::fromUtf8(kExists), MessageIcon::kWarning);
  Select(&existing);
}

void TRadioPage::AddFavourite() {
  const RadioNode* node = Selected();
  // The enabled-state rule is checked again here before node->station is used.
  if (!tree_.Commands(node).add_favourite) return;
  const RadioTree::Added added = tree_.AddFavourite(*node->station);
  // A null node means nothing was added. An existing node is warned about, and nothing is saved.
  if (added.node == nullptr) return;
  if (added.existed) {
    WarnExisting(QStringLiteral("精品收藏目录下已存在此网址的电台,不能再增加.\r\n\r\n电台标题:"), *added.node);
    return;
  }
  // Saved at once instead of waiting for the save timer.
  tree_.SaveFavouritesAndHistory(folder_);
  Rebuild();
  Select(added.node);
}

std::optional<TARadio> TRadioPage::RunStationWindow(const QString& caption, const TARadio* filled, bool show_time,
                                                     bool read_only) {
  // The window is modal and local: cancelling gives nullopt, and accepting gives the edited
  // station.
  TFormEditRadio window(dialogs_, hooks_.open_page, this);
  window.setWindowTitle(caption);
  if (filled != nullptr) window.SetStation(*filled, show_time);
  // read_only disables OK, so a view can only be cancelled.
  window.SetOkEnabled(!read_only);
  if (window.exec() != QDialog::Accepted) return std::nullopt;
  return window.Station();
}

void TRadioPage::AddNew() {
  // The new station goes into the history group of the selection; without such a group nothing
  // happens.
  RadioNode* group = tree_.HistoryGroupOf(Selected());
  if (!tree_.Commands(Selected()).add_new || group == nullptr) return;
  const std::optional<TARadio> station = RunStationWindow(QStringLiteral("增加新电台"), nullptr, false, false);
  if (!station) return;
  const RadioTree::Added added = tree_.AddToGroup(*group, *station, TodayText());
  if (added.existed) {
    WarnExisting(QStringLiteral("已存在此网址的电台,不能再增加.\r\n\r\n电台标题:"), *added.node);
    return;
  }
  Rebuild();
  Select(added.node);
}

void TRadioPage::EditStation() {
  RadioNode* node = Selected();
  if (!tree_.Commands(node).edit) return;
  // Uses the history group of the node without a null check, relying on edit being allowed only
  // for such nodes. Stations under favourites are edited without the time field.
  const bool favourite = tree_.HistoryGroupOf(node)->role == RadioRole::kFavourites;
  const std::optional<TARadio> station = RunStationWindow(QStringLiteral("修改电台"), &*node->station, !favourite, false);
  if (!station) return;
  tree_.UpdateStation(*node, *station);
  Rebuild();
}

void TRadioPage::DeleteStation() {
  RadioNode* node = Selected();
  if (!tree_.Commands(node).remove) return;
  const QString question = QStringLiteral("是否删除电台:") + Q(node->station->title) + QStringLiteral(" ?\r\n\r\n电台地址:") +
                           Q(node->station->url);
  if (!dialogs_.Ask(this, question, QStringLiteral("确认删除"))) return;
  // The parent is kept before Remove so it can be selected after the rebuild.
  RadioNode* parent = node->parent;
  tree_.Remove(*node);
  Rebuild();
  Select(parent);
}

void TRadioPage::ViewStation() {
  const RadioNode* node = Selected();
  if (node == nullptr || !node->IsStation()) return;
  // Opened read-only, so the result is ignored; the time field shows only when the station has a
  // time.
  RunStationWindow(QStringLiteral("修改电台"), &*node->station, !node->station->time.empty(), true);
}

void TRadioPage::FindStation() {
  const std::optional<QString> keyword =
      dialogs_.InputText(this, QStringLiteral("查找电台"), QStringLiteral("请输入要查找的电台关键字"), QString());
  // A cancelled or blank keyword leaves the previous keyword in place for FindNext.
  if (!keyword || keyword->trimmed().isEmpty()) return;
  keyword_ = keyword->trimmed().toStdString();
  SearchFromSelected();
}

void TRadioPage::FindNext() {
  if (!keyword_.empty()) SearchFromSelected();
}

void TRadioPage::SearchFromSelected() {
  // The search starts from the current selection, so repeating it moves forward. If nothing
  // matches, the selection stays.
  if (const RadioNode* found = tree_.Search(Selected(), keyword_)) Select(found);
}

void TRadioPage::UpdateWorldList() {
  // An update already running is refused with a warning; with no list_busy hook the list counts as
  // idle.
  if (hooks_.list_busy && hooks_.list_busy()) {
    dialogs_.ShowMessage(this, QStringLiteral("全球电台正在后台更新,请稍后再更新!"), QStringLiteral("正在更新"),
                         MessageIcon::kWarning);
    return;
  }
  if (!dialogs_.Ask(this, QStringLiteral("是否要更新\"全球电台列表\"?"), QStringLiteral("确认更新"))) return;
  // Only starts the download; the tree changes later, when OnListReady is called.
  if (hooks_.start_list_download) hooks_.start_list_download(true);
}

void TRadioPage::ToggleMaintainer() {
  maintainer_ = !maintainer_;
  for (QAction* action : maintainer_actions_) action->setVisible(maintainer_);
  // Rebuild is needed because editability is set per item in AddItems.
  view_->setEditTriggers(maintainer_ ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                     : QAbstractItemView::NoEditTriggers);
  Rebuild();
}

void TRadioPage::AddCategory() {
  RadioNode* parent = Selected();
  if (parent == nullptr) return;
  const std::optional<QString> name =
      dialogs_.InputText(this, QStringLiteral("新增分类"), QStringLiteral("请输入新增的分类名称:"), QString());
  if (!name || name->trimmed().isEmpty()) return;
  // The new folder goes under the selected node, which is marked expanded so the folder shows.
  RadioNode* folder = tree_.AddFolder(*parent, name->trimmed().toStdString());
  parent->expanded = true;
  Rebuild();
  Select(folder);
}

void TRadioPage::AddStationSpecial() {
  RadioNode* parent = Selected();
  if (parent == nullptr) return;
  std::optional<TARadio> station = RunStationWindow(QStringLiteral("增加新电台"), nullptr, false, false);
  if (!station) return;
  // The station is stamped with today's text and added as the selection's first child.
  station->time = TodayText();
  RadioNode* node = tree_.AddStationFirst(*parent, *station);
  parent->expanded = true;
  Rebuild();
  Select(node);
}

void TRadioPage::EditSpecial() {
  RadioNode* node = Selected();
  if (node == nullptr || !node->IsStation()) return;
  const std::optional<TARadio> station =
      RunStationWindow(QStringLiteral("修改电台"), &*node->station, !node->station->time.empty(), false);
  if (!station) return;
  tree_.UpdateStation(*node, *station);
  Rebuild();
}

void TRadioPage::DeleteSpecial() {
  RadioNode* node = Selected();
  if (node == nullptr) return;
  RadioNode* parent = node->parent;
  tree_.Remove(*node);
  Rebuild();
  // With no parent, the first top node is selected, or nothing if the tree is empty.
  Select(parent != nullptr ? parent : (tree_.Tops().empty() ? nullptr : tree_.Tops().front().get()));
}

void TRadioPage::SaveHotList() {
  // Only success is reported; a failed save shows nothing.
  if (tree_.SaveHot(folder_))
    dialogs_.ShowMessage(this, QStringLiteral("热门电台列表保存成功!"), QString::fromUtf8(kSuccess),
                         MessageIcon::kInformation);
}

void TRadioPage::SaveWorldList() {
  if (tree_.SaveWorld(folder_))
    dialogs_.ShowMessage(this, QStringLiteral("全球电台列表保存成功!"), QString::fromUtf8(kSuccess),
                         MessageIcon::kInformation);
}

bool TRadioPage::DropOn(RadioNode* node, RadioNode* target) {
  // maintainer_ is passed to the tree, which decides which moves to allow. A refused move leaves
  // the view unchanged, since the drop event already told Qt not to move the item.
  if (node == nullptr || target == nullptr || !tree_.MoveBefore(*node, *target, maintainer_)) return false;
  Rebuild();
  Select(node);
  return true;
}

void TRadioPage::StepStation(int offset) {
  // Steps through today's entries from the selection by offset; if the tree gives no node, nothing
  // changes and nothing plays.
  const RadioNode* node = tree_.StepToday(Selected(), offset);
  if (node == nullptr) return;
  Select(node);
  if (hooks_.play) hooks_.play(node->station->url, node->station->title);
}

void TRadioPage::OnWebStation(WebStationText kind, const QString& text) {
  // Text that does not parse into a station is ignored.
  const std::optional<TARadio> station = ParseWebStation(kind, text.toStdString());
  if (!station) return;
  if (hooks_.show_page) hooks_.show_page();
  const RadioNode* entry = tree_.PutIntoHistory(*station, TodayText(), true);
  Rebuild();
  SelectFirstTodayLater();
  // When the history returns an entry, that entry's station is played; otherwise the parsed one
  // is.
  const TARadio& playing = entry != nullptr ? *entry->station : *station;
  if (hooks_.play) hooks_.play(playing.url, playing.title);
}

void TRadioPage::OnListReady(bool old_list) {
  // The selection may lie in the group that is about to be replaced.
  const RadioNode* group = tree_.Find(old_list ? RadioRole::kWorld : RadioRole::kHot);
  // Walks up from the selection. If a strict ancestor is the group about to be replaced, the group
  // itself becomes the selection before its contents are reloaded.
  for (const RadioNode* at = Selected(); at != nullptr; at = at->parent) {
    if (at == group && at != Selected()) {
      Select(group);
      break;
    }
  }
  // old_list true reloads the world group and false the hot group; only the world reload is
  // announced.
  if (old_list) {
    tree_.ReloadWorld(folder_);
  } else {
    tree_.ReloadHot(folder_);
  }
  Rebuild();
  if (old_list)
    dialogs_.ShowMessage(this, QStringLiteral("全球电台更新成功,您的全球电台列表此时已是全新版本!"),
                         QStringLiteral("更新成功"), MessageIcon::kInformation);
}

void TRadioPage::StationTitled(const std::string& address, const std::string& title) {
  // Rebuilt so that a renamed history entry shows its new title.
  tree_.RenameStarTitled(address, title);
  Rebuild();
}

// Run by the save timer on each interval.
void TRadioPage::Save() { tree_.SaveFavouritesAndHistory(folder_); }

bool TRadioPage::eventFilter(QObject* watched, QEvent* event) {
  // A double click on the caption toggles maintainer mode, and the event is still passed on.
  if (watched == caption_ && event->type() == QEvent::MouseButtonDblClick) ToggleMaintainer();
  return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::media::ui
