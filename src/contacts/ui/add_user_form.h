#pragma once
// TAddUserForm ("添加用户"): the find-and-add wizard. Page 0 chooses 20
// random online users or one account; page 1 lists the results (a virtual
// list over a history of at most 10 pages, sortable by the first three
// columns) and takes the text attached to requests; page 2 shows the outcome
// of adding each selected user. At most one exists; it frees itself when
// closed. Searches and adds wait for the server on a worker thread with the
// window disabled. UI thread only.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"
#include "contacts/friend_requests.h"
#include "contacts/retr_record.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;

namespace corvane::contacts::ui {

class TRetrRecordModel;

class TAddUserForm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  static constexpr int kMaxAttachedLength = 150;

  struct Actions {
    // Code 7 (waits; runs on a worker thread): empty account for 20 random
    // online users. None without an OK reply.
    std::function<std::optional<TRetrRecordClass>(const std::string& account)> search;
    // Code 8 for one found user (waits; worker thread).
    std::function<AddOutcome(const TRetrARecord& row, const std::string& text)> add;
    // True when the user is in any group.
    std::function<bool(const std::string& user_name)> in_group;
    std::function<void(const std::string& user_name)> open_profile;
  };

  // Shows the one window (made on first use). With an account, chooses
  // "自定义查找" for it and searches at once.
  static TAddUserForm* Open(Actions actions, app::ui::UserDialogs& dialogs, const QString& account = {});
  static TAddUserForm* Instance();

  int Page() const;
  void Next();      // "下一步(&N)" (or "完成(&F)" on page 2)
  void Previous();  // "上一步(&P)"
  void PreviousResults();  // "上页"
  void NextResults();      // "下页"
  void SortByColumn(int column);
  TRetrRecordClassGroup& History() { return history_; }
  bool Busy() const { return busy_; }

 signals:
  // A search or the adds finished (the page shows their outcome).
  void RequestFinished();

 private:
  TAddUserForm(Actions actions, app::ui::UserDialogs& dialogs);
  QWidget* BuildChoicePage();
  QWidget* BuildResultPage();
  QWidget* BuildOutcomePage();
  void ShowPage(int page);
  void StartSearch(bool custom, const std::string& account);
  void AddSelected();
  void SetBusy(bool busy);
  void RefreshResultButtons();
  void ShowSelectedProfile();

  Actions actions_;
  app::ui::UserDialogs& dialogs_;
  TRetrRecordClassGroup history_;
  // The last search, repeated by "下页" past the newest page.
  bool last_custom_ = false;
  std::string last_account_;
  bool busy_ = false;

  QStackedWidget* pages_;
  QRadioButton* random_;
  QRadioButton* custom_;
  QLineEdit* account_;
  TRetrRecordModel* model_;
  QTableView* list_;
  QLineEdit* attached_;
  QPushButton* previous_page_;
  QPushButton* next_page_;
  QLabel* outcome_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* cancel_;
};

}  // namespace corvane::contacts::ui
