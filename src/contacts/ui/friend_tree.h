#pragma once
// TFriendTree (tvwFriend): the friend tree on the main window's page
// "好友共享". Root nodes are the groups, child nodes their users, in the order
// and with the captions of contacts::FillNode. It handles clicks, hints, drag
// and drop between groups, the pop-up menu pmFriend with its actions, and
// group management.
//
// Nodes carry names, never record pointers: records live under the group
// lock and may be freed by a worker (a merge, a delete), so every use looks
// the record up under TAllGroups::Lock(). Every change of the group lists is
// made under that lock. UI thread only; a friend's deletion at the server
// waits on a worker thread (QtConcurrent).

#include <QString>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/global_option.h"
#include "app/ui/user_dialogs.h"
#include "contacts/all_groups.h"
#include "contacts/ui/friend_tree_hooks.h"

class QAction;
class QMenu;

namespace corvane::contacts::ui {

class TFriendTree final : public QTreeWidget {
  Q_OBJECT

 public:
  // Images of the tree's image list.
  enum Image { kGroupOpen = 0, kGroupClosed = 1, kUserOnline = 2, kUserOffline = 3 };
  // Item data roles: what a node is, its group or user name, its image index.
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kNameRole = Qt::UserRole + 1;
  static constexpr int kImageRole = Qt::UserRole + 2;
  enum Kind { kGroupNode = 0, kUserNode = 1 };

  struct Parts {
    TAllGroups& groups;
    app::TGlobalOption& options;  // "OnlyShowOnlineUser"
    app::ui::UserDialogs& dialogs;
    const FriendTreeHooks& hooks;
    // Code 9 at the server; waits, so it runs on a worker thread. True on OK.
    std::function<bool(const std::string& user_name)> delete_friend;
    // Opens the profile window for a user.
    std::function<void(const std::string& user_name)> open_profile;
    // "查找联系人(&A)": the find-and-add window.
    std::function<void()> find_contact;
  };
  // The input box: the answer, or none when cancelled.
  using TextInput = std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                                         const QString& text)>;

  // Everything in `parts` must outlive the tree.
  explicit TFriendTree(Parts parts, QWidget* parent = nullptr);

  // FillTree: every root and child anew; collapsed, the first root expanded
  // when it has children.
  void Rebuild();
  // FillNode for one group's node (the group's order is refreshed too).
  void RefreshGroup(const std::string& group_name);
  // A user's caption, image and hint from the record.
  void RefreshUser(const std::string& user_name);

  QTreeWidgetItem* GroupItem(const std::string& group_name) const;
  QTreeWidgetItem* UserItem(const std::string& user_name) const;
  static bool IsGroup(const QTreeWidgetItem* item);
  static bool IsUser(const QTreeWidgetItem* item);
  static std::string NameOf(const QTreeWidgetItem* item);
  // The selected user's name, empty when a group or nothing is selected.
  std::string SelectedUser() const;
  // The hint a node shows (carriage returns as the texts have them).
  QString HintFor(const QTreeWidgetItem* item) const;

  // Drag over: only a user node, onto another group (a user target counts
  // as its group).
  bool CanMoveTo(const QTreeWidgetItem* user_item, const QTreeWidgetItem* target) const;
  // Drop, or a pick from "将聊系人移动到": the record and the node move to the
  // group; an online user's new group is refreshed. False when nothing moved.
  bool MoveUserTo(const std::string& user_name, const std::string& group_name);

  // pmFriend, made ready for the current selection as before it opens.
  QMenu* Menu() const { return menu_; }
  void PrepareMenu();
  QMenu* MoveMenu() const { return move_menu_; }
  // An action by its name (actNewGroup, actSendMsg, ..., N10, MMOnlyOnlineUser).
  QAction* Action(const QString& name) const;

  void SetTextInput(TextInput input) { text_input_ = std::move(input); }

  // The actions.
  void SendMessageToSelected();  // actSendMsg
  void NewGroup();               // actNewGroup
  void RenameGroup();            // actRenameGroup
  void DeleteGroup();            // actDeleteGroup
  void DeleteSelectedFriend();   // actDeleteLinkman
  void ShowSelectedProfile();    // actUserInfo
  void SendFileToSelected();     // actSendFile
  void ToggleOnlyOnline();       // ActOnlyOnline
  void SendMailToSelected();     // actSendMail

 signals:
  // The selected node changed; empty when it is no user.
  void SelectedUserChanged(const QString& user_name);
  // A friend deletion at the server finished.
  void FriendDeleteFinished(const QString& user_name, bool ok);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  QAction* AddAction(const QString& name, const QString& caption, void (TFriendTree::*slot)());
  QTreeWidgetItem* AddUserNode(QTreeWidgetItem* group_node, const std::string& user_name,
                               const std::string& caption, int status);
  void FillGroupNode(QTreeWidgetItem* group_node);
  void SetImage(QTreeWidgetItem* item, int image);
  void UpdateGroupImage(QTreeWidgetItem* group_node);
  void OnItemClicked(QTreeWidgetItem* item);
  bool GroupOrderStale(QTreeWidgetItem* group_node) const;
  bool RootCaptionTaken(const QString& caption, const QTreeWidgetItem* except) const;
  // Asks until the answer is not empty; none when cancelled.
  std::optional<QString> AskName(const QString& title, const QString& prompt, const QString& text);
  QTreeWidgetItem* DropTarget(const QPoint& position) const;
  QTreeWidgetItem* GroupNodeOf(QTreeWidgetItem* item) const;
  bool UserOnline(const std::string& user_name) const;

  Parts parts_;
  TextInput text_input_;
  QIcon images_[4];
  QMenu* menu_ = nullptr;
  QMenu* move_menu_ = nullptr;
  QAction* group_separator_ = nullptr;
  QAction* user_separator_ = nullptr;
};

}  // namespace corvane::contacts::ui
