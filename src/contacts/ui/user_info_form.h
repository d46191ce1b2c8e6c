#pragma once
// TUserInfoForm ("用户资料"): a user's public profile as the server keeps it,
// read-only, or the own profile for editing (nick name, personal data, the
// add-friend policy, the password, the password-protection question with its
// answer and the identity-card number). Each OpenProfile makes a new window
// that loads first (code 3, on a worker thread) and shows only when the load
// succeeded. "更新(&R)" sends the own update (code 5) after the checks of
// CheckProfileEdit, or reloads another user's profile. UI thread only; the
// window frees itself when closed.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"
#include "contacts/profile_client.h"
#include "contacts/profile_edit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace corvane::contacts::ui {

class TUserInfoForm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  // The grey of read-only controls (15329769 as a Windows colour value).
  static constexpr unsigned kReadOnlyColor = 0xE9E9E9;
  static constexpr int kMaxDescription = 200;

  struct Actions {
    // Code 3 (waits; worker thread). None without an OK reply.
    std::function<std::optional<LoadedProfile>(const std::string& account, const std::string& password)> load;
    // Code 5 after the checks (waits; worker thread).
    std::function<TProfileClient::Outcome(const ProfileEdit& edit, const std::string& nick_at_opening)> update;
    // The own record's password and identity-card number, for the checks.
    std::function<std::string()> own_password;
    std::function<std::string()> own_id_number;
    // An accepted own update: the saved login password follows a new one
    // (empty when unchanged); a changed nick name is pushed to the friends.
    std::function<void(const std::string& new_password, bool nick_changed)> updated;
    // Another user's profile loaded: the friend's node shows the loaded nick
    // name (and its group is refilled when the status changed).
    std::function<void(const std::string& account, bool status_changed)> loaded;
    // "访问": the personal site in the browser.
    std::function<void(const QString& address)> open_site;
    // The community site's domain after the personal site's name.
    QString site_domain;
  };

  // Creates a window and loads the profile; password non-empty for the own
  // profile. A failed load shows "向服务器读取用户数据出错!" and frees the
  // window unshown. Returns the window (which may already be gone when the
  // load fails; use the Shown/LoadFailed signals).
  static TUserInfoForm* OpenProfile(Actions actions, app::ui::UserDialogs& dialogs, const std::string& account,
                                    const std::string& password);

  bool OwnMode() const { return !password_.empty(); }
  bool Busy() const { return busy_; }
  void Update();  // "更新(&R)"
  // The edit as the controls hold it.
  ProfileEdit CurrentEdit() const;
  void Fill(const LoadedProfile& loaded);

 signals:
  void Loaded(bool ok);
  void UpdateFinished(bool accepted);

 private:
  TUserInfoForm(Actions actions, app::ui::UserDialogs& dialogs, const std::string& account,
                const std::string& password);
  QWidget* BuildBasicPage();
  QWidget* BuildSecurityPage();
  void ApplyMode();
  void Load(bool first);
  void FillProvinces();
  void FillCities();
  void OnProtectionToggled(bool on);
  void OnChangeIdToggled(bool on);
  void ShowRefusal(const ProfileRefusal& refusal);

  Actions actions_;
  app::ui::UserDialogs& dialogs_;
  std::string account_;
  std::string password_;  // empty for another user's profile
  std::string nick_at_opening_;
  std::int64_t picture_ = 0;
  bool busy_ = false;

  QTabWidget* tabs_;
  QWidget* security_page_;
  QLineEdit* user_name_;
  QLineEdit* nick_name_;
  QLineEdit* status_;
  QComboBox* country_;
  QLineEdit* age_;
  QComboBox* sex_;
  QComboBox* province_;
  QComboBox* city_;
  QLineEdit* true_name_;
  QLineEdit* mobile_;
  QLineEdit* email_;
  QLineEdit* address_;
  QPlainTextEdit* description_;
  QButtonGroup* policy_;
  QLineEdit* reg_date_;
  QLineEdit* web_name_;
  QPushButton* visit_;
  QCheckBox* change_password_;
  QLineEdit* old_password_;
  QLineEdit* new_password_;
  QLineEdit* confirm_password_;
  QCheckBox* change_protection_;
  QLineEdit* card_id_;
  QComboBox* question_;
  QLineEdit* answer_;
  QCheckBox* change_id_;
  QLineEdit* new_card_id_;
  QPushButton* update_;
};

}  // namespace corvane::contacts::ui
