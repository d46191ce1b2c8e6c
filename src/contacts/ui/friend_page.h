#pragma once
// The main window's page "好友共享": the friend tree on the left, and on the
// right the friend-share panel: the selected user's account, nick name, how
// the user is reached and its network, a diagnostic line, and the area where
// the share browser (a later part) lists the user's folders. UI thread only.

#include <QWidget>

#include "contacts/ui/friend_tree.h"

class QLabel;
class QVBoxLayout;

namespace corvane::contacts::ui {

class TFriendPage final : public QWidget {
  Q_OBJECT

 public:
  // `groups` and `hooks` must outlive the page.
  TFriendPage(TFriendTree::Parts parts, QWidget* parent = nullptr);

  TFriendTree& Tree() { return *tree_; }
  // Where the share browser puts its views.
  QVBoxLayout* ShareArea() { return share_area_; }
  // Shows the user's values in the panel (empty: clears it) and asks the
  // share browser to load or clear.
  void ShowUser(const std::string& user_name);

 private:
  TAllGroups& groups_;
  const FriendTreeHooks& hooks_;
  TFriendTree* tree_;
  QLabel* account_;
  QLabel* nick_;
  QLabel* route_;
  QLabel* network_;
  QLabel* diagnostic_;
  QVBoxLayout* share_area_;
};

}  // namespace corvane::contacts::ui
