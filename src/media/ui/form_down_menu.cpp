/*
 * Builds the modal dialog for a menu met on a forum page. The page text and address are shown
 * read-only, above a tree of the menu tree's groups under one root item. Each group item stores
 * its group index under kGroupRole and the root stores -1. SelectedGroup therefore yields -1 for
 * the root or no selection. The add button is enabled, and accepts, only for a real group, which
 * it records in chosen_.
 */
#include "media/ui/form_down_menu.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::media::ui {
namespace {

constexpr int kGroupRole = Qt::UserRole;

}  // namespace

TFormDownMenu::TFormDownMenu(MenuTree& tree, const QString& page_text, const QString& address, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormDownMenu"));
  setWindowTitle(QStringLiteral("下载音乐菜单"));
  info_ = new QPlainTextEdit(page_text, this);
  info_->setObjectName(QStringLiteral("MmMenuInfo"));
  info_->setReadOnly(true);
  address_ = new QLineEdit(address, this);
  address_->setObjectName(QStringLiteral("EdtMenuWebUrl"));
  address_->setReadOnly(true);
  groups_ = new QTreeWidget(this);
  groups_->setObjectName(QStringLiteral("tvwMenuGroups"));
  groups_->header()->hide();
  auto* root = new QTreeWidgetItem(groups_, {QStringLiteral("音乐菜单")});
  // The -1 marks the root as no group, so selecting it keeps the add button disabled.
  root->setData(0, kGroupRole, -1);
  for (int group = 0; group < tree.GroupCount(); ++group) {
    // System groups are not offered. Stored indexes stay the menu tree's own, so a skipped group
    // leaves a gap.
    if (MenuTree::IsSystemGroup(group)) continue;
    auto* node = new QTreeWidgetItem(root, {QString::fromStdString(tree.Group(group).name)});
    node->setData(0, kGroupRole, group);
  }
  groups_->expandAll();

  add_ = new QPushButton(QStringLiteral("增加(&A)"), this);
  add_->setObjectName(QStringLiteral("btnAdd"));
  add_->setEnabled(false);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  // Checked again on every change of the current item, so moving from a group back to the root
  // disables the button again.
  connect(groups_, &QTreeWidget::currentItemChanged, this, [this] { add_->setEnabled(SelectedGroup() >= 0); });
  connect(add_, &QPushButton::clicked, this, [this] {
    chosen_ = SelectedGroup();
    // Checked once more so a click never accepts with chosen_ at -1.
    if (chosen_ >= 0) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(add_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(info_, 2);
  auto* address_row = new QHBoxLayout;
  address_row->addWidget(new QLabel(QStringLiteral("论坛网址："), this));
  address_row->addWidget(address_, 1);
  layout->addLayout(address_row);
  layout->addWidget(new QLabel(QStringLiteral("请选择音乐菜单的分类："), this));
  layout->addWidget(groups_, 1);
  layout->addLayout(buttons);
  resize(460, 520);
}

int TFormDownMenu::SelectedGroup() const {
  const QTreeWidgetItem* node = groups_->currentItem();
  // Having no current item also gives -1.
  return node ? node->data(0, kGroupRole).toInt() : -1;
}

}  // namespace corvane::media::ui
