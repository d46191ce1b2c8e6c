// TFriendTree's pop-up menu pmFriend and its actions.
#include <QAction>
#include <QFutureWatcher>
#include <QMenu>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/ui/form_corvane_msg.h"
#include "contacts/group_rules.h"
#include "contacts/ui/friend_tree.h"
#include "platform/shell_open.h"

namespace corvane::contacts::ui {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Group actions, user actions, and the rest, in menu order.
constexpr const char* kGroupActions[] = {"actNewGroup", "actRenameGroup", "actDeleteGroup"};
// PrepareMenu shows or hides the actions listed in these arrays; each name must match an action
// made in BuildMenu, because Action() is used without a null check.
constexpr const char* kUserActions[] = {"actUserInfo", "actSendMsg", "actDeleteLinkman", "actAddToShareList",
                                        "actSendMail", "N10"};
// Shown only for an online user; actOpenShareList gets no handler in BuildMenu.
constexpr const char* kOnlineUserActions[] = {"actOpenShareList", "actSendFile"};

}  // namespace

// Parented to the tree, so Action() finds it by object name; with a null slot nothing is connected
// here, and the caller attaches a lambda where one is needed.
QAction* TFriendTree::AddAction(const QString& name, const QString& caption, void (TFriendTree::*slot)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (slot) connect(action, &QAction::triggered, this, slot);
  return action;
}

void TFriendTree::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("pmFriend"));
  menu_->addAction(AddAction(QStringLiteral("actNewGroup"), QStringLiteral("添加组(&N)"), &TFriendTree::NewGroup));
  menu_->addAction(
      AddAction(QStringLiteral("actRenameGroup"), QStringLiteral("重命名组(&R)"), &TFriendTree::RenameGroup));
  menu_->addAction(
      AddAction(QStringLiteral("actDeleteGroup"), QStringLiteral("删除组(&D)"), &TFriendTree::DeleteGroup));
  // The separators are kept so PrepareMenu can hide each one with its block of actions.
  group_separator_ = menu_->addSeparator();
  menu_->addAction(
      AddAction(QStringLiteral("actUserInfo"), QStringLiteral("详细资料(&C)"), &TFriendTree::ShowSelectedProfile));
  menu_->addAction(
      AddAction(QStringLiteral("actSendMsg"), QStringLiteral("发送信息(&D)"), &TFriendTree::SendMessageToSelected));
  menu_->addAction(AddAction(QStringLiteral("actDeleteLinkman"), QStringLiteral("从该组删除(&D)"),
                             &TFriendTree::DeleteSelectedFriend));
  // Sharing with a chosen contact has no effect in this program.
  menu_->addAction(AddAction(QStringLiteral("actAddToShareList"), QStringLiteral("增加到共享文档的联系人(&F)"), nullptr));
  menu_->addAction(AddAction(QStringLiteral("actOpenShareList"), QStringLiteral("打开该联系人的共享文档(&O)"), nullptr));
  menu_->addAction(
      AddAction(QStringLiteral("actSendFile"), QStringLiteral("传送文件(&S)"), &TFriendTree::SendFileToSelected));
  menu_->addAction(
      AddAction(QStringLiteral("actSendMail"), QStringLiteral("发送邮件(&M)"), &TFriendTree::SendMailToSelected));
  // N10 passes the selected user to open_history, while actChatHis below passes an empty name so
  // no friend is preselected.
  QAction* history_of_friend = AddAction(QStringLiteral("N10"), QStringLiteral("查看此好友的聊天记录"), nullptr);
  connect(history_of_friend, &QAction::triggered, this, [this] {
    if (parts_.hooks.open_history && !SelectedUser().empty()) parts_.hooks.open_history(SelectedUser());
  });
  menu_->addAction(history_of_friend);
  user_separator_ = menu_->addSeparator();
  // The submenu's entries are rebuilt by each PrepareMenu.
  move_menu_ = menu_->addMenu(QStringLiteral("将聊系人移动到"));
  move_menu_->setObjectName(QStringLiteral("MnMoveAUser"));
  menu_->addSeparator();

  QAction* find = AddAction(QStringLiteral("actAddLinkman"), QStringLiteral("查找联系人(&A)"), nullptr);
  connect(find, &QAction::triggered, this, [this] {
    if (parts_.find_contact) parts_.find_contact();
  });
  menu_->addAction(find);
  QAction* history = AddAction(QStringLiteral("actChatHis"), QStringLiteral("查看聊天记录(&V)"), nullptr);
  connect(history, &QAction::triggered, this, [this] {
    if (parts_.hooks.open_history) parts_.hooks.open_history({});
  });
  menu_->addAction(history);
  QAction* only_online =
      AddAction(QStringLiteral("MMOnlyOnlineUser"), QStringLiteral("只显示在线好友"), &TFriendTree::ToggleOnlyOnline);
  // PrepareMenu sets the check from the option before each pop-up; triggering it calls
  // ToggleOnlyOnline.
  only_online->setCheckable(true);
  menu_->addAction(only_online);
}

// Searches all descendants of the tree by object name; null when no action has that name.
QAction* TFriendTree::Action(const QString& name) const { return findChild<QAction*>(name); }

void TFriendTree::PrepareMenu() {
  const QTreeWidgetItem* item = currentItem();
  const bool group = IsGroup(item);
  const bool user = IsUser(item);
  // A user whose record is gone counts as offline, which hides the online-only actions.
  const bool online = user && UserOnline(NameOf(item));
  for (const char* name : kGroupActions) Action(QLatin1String(name))->setVisible(group);
  group_separator_->setVisible(group);
  for (const char* name : kUserActions) Action(QLatin1String(name))->setVisible(user);
  user_separator_->setVisible(user);
  move_menu_->menuAction()->setVisible(user);
  for (const char* name : kOnlineUserActions) Action(QLatin1String(name))->setVisible(online);
  Action(QStringLiteral("MMOnlyOnlineUser"))->setChecked(parts_.options.user.only_online_friends);

  // One item per root node other than the user's group; its tag is the root's index.
  move_menu_->clear();
  if (!user) return;
  const std::string user_name = NameOf(item);
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = topLevelItem(i);
    if (root == item->parent()) continue;
    QAction* pick = move_menu_->addAction(root->text(0));
    // The pick's data is the root's index; with roots A, B, C and the user in B, the picks are A
    // with 0 and C with 2.
    pick->setData(i);
    connect(pick, &QAction::triggered, this, [this, user_name, i] {
      // The index is resolved again when the pick fires, so the target is whichever root stands at
      // i then; past the end, topLevelItem gives null and nothing moves.
      if (QTreeWidgetItem* target = topLevelItem(i)) MoveUserTo(user_name, NameOf(target));
    });
  }
}

void TFriendTree::SendMessageToSelected() {
  const std::string user = SelectedUser();
  // A missing or offline user gets no chat, on the menu, double click and Enter paths alike.
  if (user.empty() || !UserOnline(user)) return;
  if (parts_.hooks.open_chat) parts_.hooks.open_chat(user);
}

void TFriendTree::NewGroup() {
  for (;;) {
    const std::optional<QString> name =
        AskName(QStringLiteral("添加组"), QStringLiteral("输入新组名："), QStringLiteral("新组"));
    if (!name) return;
    // A name already taken ends the action after the notice, without asking again.
    if (RootCaptionTaken(*name, nullptr)) {
      app::ui::ShowNotice(QStringLiteral("组名重复，请重新输入!"));
      return;
    }
    {
      Guard guard(parts_.groups.Lock());
      // The record is added under the lock before the node exists; the node's name role is the
      // typed text, the same string as the new group name.
      parts_.groups.AddGroup(name->toStdString());
    }
    auto* node = new QTreeWidgetItem(this, QStringList{*name});
    node->setData(0, kKindRole, kGroupNode);
    node->setData(0, kNameRole, *name);
    node->setFlags((node->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled);
    UpdateGroupImage(node);
    return;
  }
}

void TFriendTree::RenameGroup() {
  QTreeWidgetItem* node = currentItem();
  if (!IsGroup(node)) return;
  const std::string old_name = NameOf(node);
  {
    Guard guard(parts_.groups.Lock());
    const TAGroup* group = parts_.groups.FindGroupByName(old_name);
    if (!group) return;
    // RenameGroupRefusal can veto renaming this group; its text is shown as given.
    if (const std::optional<std::string> refusal = RenameGroupRefusal(*group)) {
      app::ui::ShowNotice(Q(*refusal));
      return;
    }
  }
  const std::optional<QString> name =
      AskName(QStringLiteral("重命名组"), QStringLiteral("请输入重命名组的组名："), node->text(0));
  // Cancel, or the same name, changes nothing.
  if (!name || *name == node->text(0)) return;
  if (RootCaptionTaken(*name, node)) {
    app::ui::ShowNotice(QStringLiteral("组名重复，请重新输入!"));
    return;
  }
  {
    Guard guard(parts_.groups.Lock());
    TAGroup* group = parts_.groups.FindGroupByName(old_name);
    if (!group) return;
    // Only the record's name changes, its users stay; the node's text and name role follow after
    // the lock, so lookups by the node's name find the renamed group.
    group->GroupName = name->toStdString();
  }
  node->setText(0, *name);
  node->setData(0, kNameRole, *name);
}

void TFriendTree::DeleteGroup() {
  QTreeWidgetItem* node = currentItem();
  if (!IsGroup(node)) return;
  const std::string name = NameOf(node);
  // The lock is held through the check, the notice and the removal, so a worker cannot free the
  // group between CheckDeleteGroup and RemoveGroup.
  Guard guard(parts_.groups.Lock());
  const TAGroup* group = parts_.groups.FindGroupByName(name);
  if (!group) return;
  // The shown child count and the record's user count can differ when only online friends are
  // shown; CheckDeleteGroup gets both.
  const DeleteGroupCheck check =
      CheckDeleteGroup(name, node->childCount(), static_cast<int>(group->Users.size()));
  if (check != DeleteGroupCheck::kAllowed) {
    app::ui::ShowNotice(Q(DeleteGroupNotice(check)));
    return;
  }
  // group is not used after RemoveGroup; the node goes last.
  parts_.groups.RemoveGroup(group);
  delete node;
}

void TFriendTree::DeleteSelectedFriend() {
  QTreeWidgetItem* node = currentItem();
  if (!IsUser(node)) return;
  const std::string user_name = NameOf(node);
  std::string nick;
  {
    Guard guard(parts_.groups.Lock());
    const TAGroup* group = parts_.groups.FindGroupOfUser(user_name);
    const TAUser* user = group ? group->FindUser(user_name) : nullptr;
    if (!user) return;
    nick = user->NickName;
  }
  // The question uses the nick name copied out earlier, so no lock is held while the dialog runs.
  if (!parts_.dialogs.Ask(this, QStringLiteral("您是否要删除好友: ") + Q(nick) + QStringLiteral(" ？"),
                          QStringLiteral("删除好友")))
    return;
  QTreeWidgetItem* group_node = node->parent();
  // The node is removed before the server answers.
  delete node;
  // An emptied group is collapsed, and UpdateGroupImage then shows it open.
  if (group_node->childCount() == 0) group_node->setExpanded(false);
  UpdateGroupImage(group_node);
  if (!parts_.delete_friend) return;
  // The record leaves its group only when the server confirms; otherwise it
  // shows again at the next rebuild.
  auto* watcher = new QFutureWatcher<bool>(this);
  // The name is copied so the finish handler does not depend on the deleted node.
  const QString name = Q(user_name);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    emit FriendDeleteFinished(name, watcher->result());
  });
  // The function is copied so the worker does not read parts_ while the UI thread uses it.
  std::function<bool(const std::string&)> remove = parts_.delete_friend;
  watcher->setFuture(QtConcurrent::run([remove, user_name] { return remove(user_name); }));
}

void TFriendTree::ShowSelectedProfile() {
  const std::string user = SelectedUser();
  if (!user.empty() && parts_.open_profile) parts_.open_profile(user);
}

void TFriendTree::SendFileToSelected() {
  // A selected group gets a notice; with nothing selected nothing happens.
  if (IsGroup(currentItem())) {
    app::ui::ShowNotice(QStringLiteral("要发送文件,请选择一个好友"));
    return;
  }
  const std::string user = SelectedUser();
  if (!user.empty() && parts_.hooks.send_file) parts_.hooks.send_file(user);
}

void TFriendTree::ToggleOnlyOnline() {
  parts_.options.user.only_online_friends = !parts_.options.user.only_online_friends;
  // The option is flipped and the whole tree is rebuilt with the new filter.
  Rebuild();
}

void TFriendTree::SendMailToSelected() {
  const std::string user = SelectedUser();
  // The user name is appended to "MailTo:" and the result handed to platform::ShellOpen.
  if (!user.empty()) platform::ShellOpen("MailTo:" + user);
}

}  // namespace corvane::contacts::ui
