#pragma once
// TFormChatHis ("查看聊天记录"): the history viewer. A tree of the groups and
// users on the left; for the selected friend one history page at a time,
// with navigation, deleting a selection, a page or every page, exporting,
// backing up and importing pages. One viewer for the program (Open).
//
// UI thread only; everything it does runs there.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "contacts/all_groups.h"
#include "contacts/history_store.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::app::ui {
class UserDialogs;
}

namespace corvane::contacts::ui {

class ChatFileDialogs;

struct HistoryViewerContext {
  std::string own_account;               // the pages' header
  std::filesystem::path history_folder;  // <user folder>/history
  TAllGroups* groups = nullptr;          // the tree's source; required
  app::ui::UserDialogs* dialogs = nullptr;  // required
  ChatFileDialogs* files = nullptr;         // required
  std::function<void(const QString& text)> notice;  // unset: the notice pop-up
};

class TFormChatHis final : public QWidget {
  Q_OBJECT

 public:
  explicit TFormChatHis(HistoryViewerContext context, QWidget* parent = nullptr);

  // OpenHistory: brings the one viewer to the front without changing its
  // selection, or creates it (selecting `user_name` when given).
  static TFormChatHis* Open(const HistoryViewerContext& context,
                            const std::optional<std::string>& user_name = std::nullopt);

  // Selects the user's node (as a click would) and, once shown, loads it.
  bool SelectUser(const std::string& user_name);
  // Loads the selected friend afresh on its last page.
  void LoadFriend();
  void LoadPage(int page);

  int PageCount() const { return page_count_; }
  int CurrentPage() const { return current_; }
  QTextBrowser* View() const { return view_; }
  QLabel* FileLabel() const { return file_label_; }
  QLineEdit* GoToField() const { return goto_field_; }
  QAction* Action(const QString& name) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void FillFriendTree();
  void OnNodeClicked(QTreeWidgetItem* item);
  void UpdateButtons();
  void GoTo();
  void DeleteSelection();
  void DeletePage(bool ask);
  void DeleteAll();
  void ExportPage();
  void ExportAll();
  void BackupPage();
  void BackupAll();
  void Import();
  void Notice(const QString& text);
  std::optional<THistoryStore> Store() const;

  HistoryViewerContext context_;
  std::string friend_;
  int page_count_ = 0;
  int current_ = 0;
  bool shown_ = false;
  QTreeWidget* tree_;
  QLineEdit* nick_field_;
  QLineEdit* account_field_;
  QTextBrowser* view_;
  QLabel* file_label_;  // LbFId
  QLineEdit* goto_field_;
};

}  // namespace corvane::contacts::ui
