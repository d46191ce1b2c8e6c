/*
 * Builds the "好友共享" page: a splitter holding the friend tree and a panel of selectable labels
 * above the share area, and refreshes the panel whenever the tree's selected user changes.
 * ShowUser looks the user up by name under the group lock, fills or clears the labels from the
 * record, and calls browse_shares with the user's online state only after the lock is released.
 */
#include "contacts/ui/friend_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/status_names.h"
#include "contacts/tree_items.h"

namespace corvane::contacts::ui {
namespace {

QLabel* PanelLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// groups and hooks are references, so the page binds to the same objects the tree uses even though
// parts is moved into the tree.
TFriendPage::TFriendPage(TFriendTree::Parts parts, QWidget* parent)
    : QWidget(parent), groups_(parts.groups), hooks_(parts.hooks), tree_(new TFriendTree(std::move(parts))) {
  setObjectName(QStringLiteral("friendPage"));
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("friendSharePanel"));
  account_ = PanelLabel("lbFriendAccount", panel);
  nick_ = PanelLabel("lbFriendNick", panel);
  route_ = PanelLabel("lbFriendRoute", panel);
  network_ = PanelLabel("lbFriendNetwork", panel);
  diagnostic_ = PanelLabel("lbFriendDiagnostic", panel);
  auto* header = new QHBoxLayout;
  for (QLabel* label : {account_, nick_, route_, network_}) header->addWidget(label);
  header->addStretch(1);
  share_area_ = new QVBoxLayout;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(4, 4, 4, 4);
  column->addLayout(header);
  column->addWidget(diagnostic_);
  column->addLayout(share_area_, 1);

  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(tree_);
  split->addWidget(panel);
  split->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(tree_, &TFriendTree::SelectedUserChanged, this,
          [this](const QString& user) { ShowUser(user.toStdString()); });
}

void TFriendPage::ShowUser(const std::string& user_name) {
  bool online = false;
  {
    std::lock_guard guard(groups_.Lock());
    // An empty name, sent when a group or nothing is selected, skips the lookup so the panel
    // clears.
    const TAGroup* group = user_name.empty() ? nullptr : groups_.FindGroupOfUser(user_name);
    const TAUser* user = group ? group->FindUser(user_name) : nullptr;
    if (!user) {
      for (QLabel* label : {account_, nick_, route_, network_, diagnostic_}) label->clear();
    } else {
      // Any nonzero status counts as online; Direct equal to 1 shows as direct, any other value as
      // relayed.
      online = user->Status != 0;
      account_->setText(QStringLiteral("//") + QString::fromStdString(user->UserName));
      nick_->setText(QString::fromStdString(user->NickName));
      route_->setText(user->Direct == 1 ? QStringLiteral("直连") : QStringLiteral("中转"));
      network_->setText(QString::fromStdString(NetworkText(*user)));
      diagnostic_->setText(QStringLiteral("NAT:%1 - SedType:%2 - %3:%4")
                               .arg(QString::fromStdString(app::NatTypeLabel(user->NatType)))
                               .arg(user->Direct)
                               .arg(QString::fromStdString(user->Ip))
                               .arg(user->Port));
    }
  }
  // Called outside the lock; a user that was not found gives online false, so the share browser
  // clears.
  if (hooks_.browse_shares) hooks_.browse_shares(user_name, online);
}

}  // namespace corvane::contacts::ui
