#pragma once
// TFormSelMusicList: "选择节目列表", the groups of music menus with their
// menus, for adding a network file to one of them. "确定" needs a menu (a
// node of the second level). Run modally. UI thread only.

#include <QDialog>

#include "app/ui/user_dialogs.h"
#include "media/menu_tree.h"

class QTreeWidget;

namespace corvane::media::ui {

class TFormSelMusicList final : public QDialog {
  Q_OBJECT

 public:
  TFormSelMusicList(MenuTree& tree, app::ui::UserDialogs& dialogs, QWidget* parent = nullptr);

  QTreeWidget& Menus() { return *menus_; }
  // The chosen menu once accepted; null before.
  TAMusicList* Chosen() const { return chosen_; }

  void accept() override;  // "确定"

 private:
  MenuTree& tree_;
  app::ui::UserDialogs& dialogs_;
  QTreeWidget* menus_ = nullptr;
  TAMusicList* chosen_ = nullptr;
};

}  // namespace corvane::media::ui
