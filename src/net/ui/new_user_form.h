#pragma once
// The registration wizard ("注册新用户 - " + the page): basic, contact and
// security information, the waiting page while the request runs and the
// result page. It fetches a verification code when it opens (and on "更新")
// on a worker thread and shows it in red bold underlined digits. "下一步"
// applies the checks in their fixed order (registration_rules.h), the local
// rate limits and a last confirmation, then registers on a worker thread
// while the waiting page shows. After a success the window closes with
// Registered(account, password). UI thread only.

#include <QString>
#include <filesystem>
#include <string>

#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"
#include "net/client_command_dm.h"
#include "net/registration.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace corvane::net::ui {

class TNewUserForm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  enum Page { kBasicPage = 0, kContactPage, kSecurityPage, kWaitingPage, kResultPage };

  // `dm` and `dialogs` must outlive the window. The machine registration file
  // lives in `system_folder`.
  TNewUserForm(TClientCommandDM& dm, std::filesystem::path system_folder, bool edition,
               app::ui::UserDialogs& dialogs, QWidget* owner = nullptr);
  ~TNewUserForm() override;

  int CurrentPage() const;
  // The code as received, "000000" while a new one is fetched.
  QString VerificationCode() const { return code_; }
  bool FetchingCode() const { return fetching_; }
  bool Registering() const { return registering_; }

  void Next();
  void Back();
  // "更新": blanks the code and fetches a new one.
  void RefreshCode();
  // "检测": whether the typed personal domain is free.
  void CheckDomain();

 signals:
  void Registered(const QString& account, const QString& password);

 protected:
  void done(int result) override;

 private:
  QWidget* BuildBasicPage();
  QWidget* BuildContactPage();
  QWidget* BuildSecurityPage();
  QWidget* BuildWaitingPage();
  QWidget* BuildResultPage();
  void ShowPage(int page);
  void FillCities();
  bool CheckBasicPage();
  bool CheckSecurityPage();
  void StartRegistration();
  void ShowResult(const RegisterOutcome& outcome);
  RegistrationForm FormValues() const;
  void Error(std::string_view text, std::string_view title);

  TClientCommandDM& dm_;
  std::filesystem::path system_folder_;
  bool edition_;
  app::ui::UserDialogs& dialogs_;

  QStackedWidget* pages_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  // Basic page.
  QLineEdit* nick_ = nullptr;
  QComboBox* country_ = nullptr;
  QLineEdit* age_ = nullptr;
  QComboBox* sex_ = nullptr;
  QComboBox* province_ = nullptr;
  QComboBox* city_ = nullptr;
  QLineEdit* domain_ = nullptr;
  QPushButton* check_domain_ = nullptr;
  // Contact page.
  QLineEdit* full_name_ = nullptr;
  QLineEdit* mobile_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* description_ = nullptr;
  QButtonGroup* policy_ = nullptr;
  // Security page.
  QLineEdit* password_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QLineEdit* typed_code_ = nullptr;
  QLabel* code_label_ = nullptr;
  QPushButton* refresh_code_ = nullptr;
  QLineEdit* id_card_ = nullptr;
  QComboBox* question_ = nullptr;
  QLineEdit* answer_ = nullptr;
  // Result page.
  QLabel* result_text_ = nullptr;
  QLabel* result_number_ = nullptr;
  QLabel* domain_result_ = nullptr;

  QString code_ = QStringLiteral("000000");
  int code_generation_ = 0;  // a late answer to an older fetch is dropped
  bool fetching_ = false;
  bool registering_ = false;
  bool succeeded_ = false;
  QString new_account_;
};

}  // namespace corvane::net::ui
