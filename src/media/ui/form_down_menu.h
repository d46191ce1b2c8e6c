#pragma once
// TFormDownMenu: "下载音乐菜单", a menu met on a forum page: the page text,
// the page's address and the tree "音乐菜单" with the groups it may join
// (every group but "我的最爱"). "增加(&A)" is enabled on a group and chooses
// it; "取消" ends the download. Run modally. UI thread only.

#include <QDialog>

#include "media/menu_tree.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace corvane::media::ui {

class TFormDownMenu final : public QDialog {
  Q_OBJECT

 public:
  TFormDownMenu(MenuTree& tree, const QString& page_text, const QString& address, QWidget* parent = nullptr);

  QTreeWidget& Groups() { return *groups_; }
  QPushButton& AddButton() { return *add_; }
  // The chosen group (an index of the menu tree) once accepted; -1 before.
  int ChosenGroup() const { return chosen_; }

 private:
  int SelectedGroup() const;

  QPlainTextEdit* info_ = nullptr;
  QLineEdit* address_ = nullptr;
  QTreeWidget* groups_ = nullptr;
  QPushButton* add_ = nullptr;
  int chosen_ = -1;
};

}  // namespace corvane::media::ui
