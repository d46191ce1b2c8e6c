#pragma once
// The Options window ("选项"): login, customise, download, network and personal
// domain pages. It edits copies of the settings; the caller copies them in with
// LoadSettings and takes them back with TakeSettings after "确定" (ShowOptions
// does both). The two "应用" buttons and the autorun box act at once. UI thread.

#include <map>
#include <string>

#include "app/global_option.h"
#include "app/ui/options_hooks.h"
#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace corvane::app::ui {

class TOptionsForm final : public TSkinForm {
  Q_OBJECT

 public:
  enum Page { kLoginPage = 0, kCustomisePage, kDownloadPage, kNetworkPage, kDomainPage };

  // `own_domain` is the personal domain from the login reply, empty when none.
  // `options`, `hooks` and `dialogs` must outlive the window.
  TOptionsForm(TGlobalOption& options, std::string own_domain, const OptionsHooks& hooks,
               UserDialogs& dialogs, QWidget* owner = nullptr);

  // Copies the stored settings (and the autostart entry's presence) into the
  // controls.
  void LoadSettings();
  // Stores the controls' values after "确定": numbers below their minimum are
  // raised, a changed download folder is reported to the hooks, and the transfer
  // settings are pushed.
  void TakeSettings();
  // Shows a page (Page); out-of-range numbers show the first.
  void SelectPage(int page);

 private:
  QWidget* BuildLoginPage();
  QWidget* BuildCustomisePage();
  QWidget* BuildDownloadPage();
  QWidget* BuildNetworkPage();
  QWidget* BuildDomainPage();
  QCheckBox* NewCheck(const char* object_name, const QString& caption);
  // A check box bound to a per-user option, registered in user_checks_.
  QCheckBox* NewUserCheck(const char* object_name);

  void SetAllDefaults();
  void ApplyBandwidth();
  void ApplyChannels();
  void ChooseFolder();
  void UpdateFolderControls();
  void ChangeAutoRun(bool checked);
  void RecheckNetworkType();
  void Confirm();
  void PushTransferSettings();

  TGlobalOption& options_;
  const std::string own_domain_;
  const OptionsHooks& hooks_;
  UserDialogs& dialogs_;

  QTabWidget* pages_ = nullptr;
  QLineEdit* account_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* server_ = nullptr;
  QCheckBox* auto_login_ = nullptr;
  QCheckBox* auto_run_ = nullptr;
  std::map<std::string, QCheckBox*> user_checks_;  // by object name
  QComboBox* bandwidth_ = nullptr;
  QLineEdit* channels_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* recheck_ = nullptr;
  QLineEdit* domain_ = nullptr;
  QPushButton* register_ = nullptr;
};

}  // namespace corvane::app::ui
