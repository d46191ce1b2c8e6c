/*
 * Keeps a QTreeWidget of group and user nodes in step with TAllGroups. Each node stores its kind,
 * name and image index in item data roles; records are looked up by that name under the group
 * lock, and values are copied out before widgets change. Rebuild and RefreshGroup refill from
 * FillTree and FillNode and put the selection back by user name, while RefreshUser updates one
 * caption and image. Clicks, Enter, tool tips and drag and drop are handled here, every move going
 * through MoveUserTo; the pop-up menu and its actions are in friend_tree_menu.cpp.
 */
#include "contacts/ui/friend_tree.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolTip>

#include "app/status_names.h"
#include "app/ui/ui_resources.h"
#include "contacts/group_rules.h"
#include "contacts/tree_items.h"

namespace corvane::contacts::ui {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The shipped status picture, or the style's stand-in when none is installed.
QIcon StatusIcon(int status, QStyle::StandardPixmap fallback) {
  // A null image means the status picture could not be loaded, and the style's icon is used
  // instead.
  const QImage image = app::ui::ResourceImage(app::ui::StatusImageFile(status));
  return image.isNull() ? QApplication::style()->standardIcon(fallback) : QIcon(QPixmap::fromImage(image));
}

std::optional<QString> AskWithInputDialog(QWidget* parent, const QString& title, const QString& prompt,
                                          const QString& text) {
  bool ok = false;
  // Cancel gives none; OK with an empty text returns an empty string, which AskName answers by
  // asking again.
  const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

}  // namespace

TFriendTree::TFriendTree(Parts parts, QWidget* parent) : QTreeWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("tvwFriend"));
  setHeaderHidden(true);
  setColumnCount(1);
  // Without root decoration, groups open and close through a single click in OnItemClicked; a
  // double click is left to SendMessageToSelected.
  setRootIsDecorated(false);  // the group images show open and closed
  setExpandsOnDoubleClick(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setContextMenuPolicy(Qt::CustomContextMenu);
  images_[kGroupOpen] = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
  images_[kGroupClosed] = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
  // Status 1 and 0 pick the two pictures; user nodes later use only these two indices, whatever
  // their status value.
  images_[kUserOnline] = StatusIcon(1, QStyle::SP_DialogYesButton);
  images_[kUserOffline] = StatusIcon(0, QStyle::SP_DialogNoButton);
  // The default input box; SetTextInput can replace it with a function that answers without a
  // dialog.
  text_input_ = [this](const QString& title, const QString& prompt, const QString& text) {
    return AskWithInputDialog(this, title, prompt, text);
  };

  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnItemClicked(item); });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { SendMessageToSelected(); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { UpdateGroupImage(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { UpdateGroupImage(item); });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // A group node, or no node at all, emits an empty name so listeners clear.
    emit SelectedUserChanged(IsUser(item) ? Q(NameOf(item)) : QString());
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    // A right click first selects the node under the cursor, so PrepareMenu sees that node; on
    // empty space the old selection stays.
    if (QTreeWidgetItem* item = itemAt(position)) setCurrentItem(item);
    PrepareMenu();
    menu_->popup(viewport()->mapToGlobal(position));
  });
  BuildMenu();
}

bool TFriendTree::IsGroup(const QTreeWidgetItem* item) {
  return item != nullptr && item->data(0, kKindRole).toInt() == kGroupNode;
}

bool TFriendTree::IsUser(const QTreeWidgetItem* item) {
  return item != nullptr && item->data(0, kKindRole).toInt() == kUserNode;
}

std::string TFriendTree::NameOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kNameRole).toString().toStdString() : std::string();
}

std::string TFriendTree::SelectedUser() const {
  const QTreeWidgetItem* item = currentItem();
  return IsUser(item) ? NameOf(item) : std::string();
}

// Matches the name role, not the shown text, and returns the first root that matches.
QTreeWidgetItem* TFriendTree::GroupItem(const std::string& group_name) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (NameOf(topLevelItem(i)) == group_name) return topLevelItem(i);
  return nullptr;
}

// Only children of root nodes are searched; the first match wins.
QTreeWidgetItem* TFriendTree::UserItem(const std::string& user_name) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = topLevelItem(i);
    for (int j = 0; j < group->childCount(); ++j)
      if (NameOf(group->child(j)) == user_name) return group->child(j);
  }
  return nullptr;
}

// image must be an Image value, 0 to 3, since it indexes images_ directly.
void TFriendTree::SetImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  item->setIcon(0, images_[image]);
}

void TFriendTree::UpdateGroupImage(QTreeWidgetItem* group_node) {
  if (!IsGroup(group_node)) return;
  // An empty group always shows the open picture; a group with 3 collapsed children shows
  // kGroupClosed, and the same group expanded shows kGroupOpen.
  SetImage(group_node, group_node->childCount() == 0 || group_node->isExpanded() ? kGroupOpen : kGroupClosed);
}

QTreeWidgetItem* TFriendTree::AddUserNode(QTreeWidgetItem* group_node, const std::string& user_name,
                                          const std::string& caption, int status) {
  auto* node = new QTreeWidgetItem(group_node, QStringList{Q(caption)});
  node->setData(0, kKindRole, kUserNode);
  node->setData(0, kNameRole, Q(user_name));
  node->setFlags((node->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
  SetImage(node, status != 0 ? kUserOnline : kUserOffline);
  return node;
}

void TFriendTree::FillGroupNode(QTreeWidgetItem* group_node) {
  std::vector<TreeUserItem> users;
  {
    // The users are copied out under the lock and the nodes replaced after it is released, so no
    // record pointer is used outside the lock.
    Guard guard(parts_.groups.Lock());
    TAGroup* group = parts_.groups.FindGroupByName(NameOf(group_node));
    if (group) users = FillNode(*group, parts_.options.user.only_online_friends);
  }
  // An unknown group name leaves users empty, so the node ends with no children.
  qDeleteAll(group_node->takeChildren());
  for (const TreeUserItem& user : users) AddUserNode(group_node, user.user_name, user.caption, user.status);
  UpdateGroupImage(group_node);
}

void TFriendTree::Rebuild() {
  // The selection is saved by name because clear() destroys every node.
  const std::string selected = SelectedUser();
  const std::vector<TreeGroupItem> tree = FillTree(parts_.groups, parts_.options.user.only_online_friends);
  // Updates stay off while the tree is refilled, so the view paints once at the end.
  setUpdatesEnabled(false);
  clear();
  for (const TreeGroupItem& group : tree) {
    auto* node = new QTreeWidgetItem(this, QStringList{Q(group.caption)});
    node->setData(0, kKindRole, kGroupNode);
    // A group node's name role is its caption, which GroupItem and FindGroupByName later treat as
    // the group name.
    node->setData(0, kNameRole, Q(group.caption));
    node->setFlags((node->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled);
    for (const TreeUserItem& user : group.users) AddUserNode(node, user.user_name, user.caption, user.status);
  }
  collapseAll();
  // Only the first root is opened, and only when it has users.
  if (QTreeWidgetItem* first = topLevelItem(0); first && first->childCount() > 0) first->setExpanded(true);
  for (int i = 0; i < topLevelItemCount(); ++i) UpdateGroupImage(topLevelItem(i));
  // A user that is no longer shown, for example offline while only online friends are shown,
  // leaves no selection.
  if (QTreeWidgetItem* again = UserItem(selected)) setCurrentItem(again);
  setUpdatesEnabled(true);
}

void TFriendTree::RefreshGroup(const std::string& group_name) {
  QTreeWidgetItem* node = GroupItem(group_name);
  if (!node) return;
  const std::string selected = SelectedUser();
  const bool expanded = node->isExpanded();
  setUpdatesEnabled(false);
  FillGroupNode(node);
  // A group refilled with no children stays collapsed even if it was open.
  node->setExpanded(expanded && node->childCount() > 0);
  UpdateGroupImage(node);
  if (QTreeWidgetItem* again = UserItem(selected)) setCurrentItem(again);
  setUpdatesEnabled(true);
}

void TFriendTree::RefreshUser(const std::string& user_name) {
  QTreeWidgetItem* node = UserItem(user_name);
  if (!node) return;
  // The lock is held through the widget calls because user points into the record.
  Guard guard(parts_.groups.Lock());
  const TAGroup* group = parts_.groups.FindGroupOfUser(user_name);
  const TAUser* user = group ? group->FindUser(user_name) : nullptr;
  if (!user) return;
  // The caption is the display name followed by the status text in parentheses.
  node->setText(0, Q(user->DisplayName() + "(" + app::StatusDisplayText(user->Status) + ")"));
  SetImage(node, user->Status != 0 ? kUserOnline : kUserOffline);
}

QString TFriendTree::HintFor(const QTreeWidgetItem* item) const {
  if (IsGroup(item)) return Q(GroupHint(NameOf(item), item->childCount()));
  if (!IsUser(item)) return {};
  Guard guard(parts_.groups.Lock());
  const TAGroup* group = parts_.groups.FindGroupOfUser(NameOf(item));
  const TAUser* user = group ? group->FindUser(NameOf(item)) : nullptr;
  // A record that no longer exists gives an empty hint, which hides the tool tip.
  return user ? Q(UserHint(user->NickName, user->UserName)) : QString();
}

bool TFriendTree::viewportEvent(QEvent* event) {
  // Tool tip events are handled for every node: returning true keeps the default tool tip away,
  // and an empty hint hides any open one.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = HintFor(itemAt(help->pos()));
    if (hint.isEmpty()) {
      QToolTip::hideText();
    } else {
      // The hints break lines with carriage returns; a tool tip breaks at line feeds.
      QString shown = hint;
      QToolTip::showText(help->globalPos(), shown.replace(QLatin1Char('\r'), QLatin1Char('\n')), viewport());
    }
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

bool TFriendTree::UserOnline(const std::string& user_name) const {
  Guard guard(parts_.groups.Lock());
  const TAGroup* group = parts_.groups.FindGroupOfUser(user_name);
  const TAUser* user = group ? group->FindUser(user_name) : nullptr;
  return user != nullptr && user->Status != 0;
}

bool TFriendTree::GroupOrderStale(QTreeWidgetItem* group_node) const {
  std::vector<int> statuses;
  {
    Guard guard(parts_.groups.Lock());
    const TAGroup* group = parts_.groups.FindGroupByName(NameOf(group_node));
    if (!group) return false;
    for (int i = 0; i < group_node->childCount(); ++i) {
      const TAUser* user = group->FindUser(NameOf(group_node->child(i)));
      // A child whose record is gone counts as status 0.
      statuses.push_back(user ? user->Status : 0);
    }
  }
  // The statuses are in node order; IsOrderStale decides from them and the only-online option
  // whether the shown order is out of date.
  return IsOrderStale(statuses, parts_.options.user.only_online_friends);
}

// A click toggles a group; opening it first refills the group when its order is stale, so the
// current order shows as it expands.
void TFriendTree::OnItemClicked(QTreeWidgetItem* item) {
  if (!IsGroup(item)) return;
  if (item->isExpanded()) {
    item->setExpanded(false);
    return;
  }
  if (GroupOrderStale(item)) RefreshGroup(NameOf(item));
  item->setExpanded(true);
  UpdateGroupImage(item);
}

void TFriendTree::keyPressEvent(QKeyEvent* event) {
  // Return and Enter open the chat with the selected friend instead of the view's default key
  // handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    SendMessageToSelected();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

QTreeWidgetItem* TFriendTree::GroupNodeOf(QTreeWidgetItem* item) const {
  if (IsUser(item)) return item->parent();
  return IsGroup(item) ? item : nullptr;
}

bool TFriendTree::CanMoveTo(const QTreeWidgetItem* user_item, const QTreeWidgetItem* target) const {
  if (!IsUser(user_item) || target == nullptr) return false;
  // A user target stands for its parent group; a drop into the user's own group is refused.
  const QTreeWidgetItem* group = IsUser(target) ? target->parent() : target;
  return IsGroup(group) && group != user_item->parent();
}

QTreeWidgetItem* TFriendTree::DropTarget(const QPoint& position) const { return itemAt(position); }

void TFriendTree::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags started inside this tree with a user selected are accepted; the dragged node is
  // taken to be currentItem.
  if (event->source() == this && IsUser(currentItem())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFriendTree::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this && CanMoveTo(currentItem(), DropTarget(event->position().toPoint()))) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFriendTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* dragged = currentItem();
  QTreeWidgetItem* target = DropTarget(event->position().toPoint());
  if (event->source() == this && CanMoveTo(dragged, target)) {
    // When the target is a user, its parent group's name is used.
    MoveUserTo(NameOf(dragged), NameOf(IsUser(target) ? target->parent() : target));
  }
  // The node has moved already; the view must not remove the dragged row.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
}

bool TFriendTree::MoveUserTo(const std::string& user_name, const std::string& group_name) {
  QTreeWidgetItem* node = UserItem(user_name);
  QTreeWidgetItem* target = GroupItem(group_name);
  // Unknown names and a move into the same group are refused before the records change; when
  // TAllGroups::MoveUser fails, the tree stays as it was.
  if (!node || !target || node->parent() == target) return false;
  if (!parts_.groups.MoveUser(user_name, group_name)) return false;
  QTreeWidgetItem* old_group = node->parent();
  old_group->removeChild(node);
  target->addChild(node);
  UpdateGroupImage(old_group);
  UpdateGroupImage(target);
  // An online user's new group is refilled so the user takes its place in the group's order; the
  // refill replaces the child nodes, so node is no longer valid and the user is looked up again to
  // reselect.
  if (UserOnline(user_name)) RefreshGroup(group_name);
  if (QTreeWidgetItem* again = UserItem(user_name)) setCurrentItem(again);
  return true;
}

std::optional<QString> TFriendTree::AskName(const QString& title, const QString& prompt, const QString& text) {
  // Asks until the answer is not empty or the box is cancelled, offering the same starting text
  // each time.
  for (;;) {
    std::optional<QString> answer = text_input_(title, prompt, text);
    if (!answer) return std::nullopt;
    if (!answer->isEmpty()) return answer;
  }
}

// Compares shown captions; except is skipped so a node is not matched against itself.
bool TFriendTree::RootCaptionTaken(const QString& caption, const QTreeWidgetItem* except) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i) != except && topLevelItem(i)->text(0) == caption) return true;
  return false;
}

}  // namespace corvane::contacts::ui
