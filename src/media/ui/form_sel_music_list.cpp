/*
 * Lets the user pick one menu from a MenuTree, shown as a two-level tree with groups on top and
 * their menus underneath. Each node stores its group index and its menu index in item data, with
 * -1 as the menu index for a group. accept uses those indices to get a pointer into the tree and
 * refuses a group node or an empty selection. chosen_ is set only when accept succeeds.
 */
#include "media/ui/form_sel_music_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane::media::ui {
namespace {

// These are the item-data roles in column 0 that hold the group index and the menu index.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kMenuRole = Qt::UserRole + 1;

}  // namespace

TFormSelMusicList::TFormSelMusicList(MenuTree& tree, app::ui::UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tree_(tree), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormSelMusicList"));
  setWindowTitle(QStringLiteral("选择节目列表"));
  menus_ = new QTreeWidget(this);
  menus_->setObjectName(QStringLiteral("tvwMenus"));
  menus_->header()->hide();
  for (int group = 0; group < tree_.GroupCount(); ++group) {
    auto* group_node = new QTreeWidgetItem(menus_, {QString::fromStdString(tree_.Group(group).name)});
    group_node->setData(0, kGroupRole, group);
    // The -1 marks a group node, which accept refuses.
    group_node->setData(0, kMenuRole, -1);
    const auto& menus = tree_.Group(group).menus;
    for (int menu = 0; menu < static_cast<int>(menus.size()); ++menu) {
      auto* menu_node = new QTreeWidgetItem(group_node, {QString::fromStdString(menus[menu]->Name())});
      menu_node->setData(0, kGroupRole, group);
      menu_node->setData(0, kMenuRole, menu);
    }
  }
  menus_->expandAll();
  // A double-click runs the same check as OK, so double-clicking a group only shows the warning.
  connect(menus_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(ok, &QPushButton::clicked, this, &TFormSelMusicList::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(menus_, 1);
  layout->addLayout(buttons);
  resize(300, 360);
}

void TFormSelMusicList::accept() {
  const QTreeWidgetItem* node = menus_->currentItem();
  // Having no current item is treated the same as choosing a group.
  const int menu = node ? node->data(0, kMenuRole).toInt() : -1;
  if (menu < 0) {
    dialogs_.ShowMessage(this, QStringLiteral("请选择一个二级目录的\"节目列表\"进行添加文件!"), QStringLiteral("选择出错"),
                         app::ui::MessageIcon::kWarning);
    return;
  }
  // The indices are looked up in the live tree when accept runs. get() hands out a raw pointer
  // while the tree keeps ownership of the menu.
  chosen_ = tree_.Group(node->data(0, kGroupRole).toInt()).menus.at(static_cast<std::size_t>(menu)).get();
  QDialog::accept();
}

}  // namespace corvane::media::ui
