#include "app/ui/show_options.h"

#include "app/ui/options_form.h"

namespace corvane::app::ui {

bool ShowOptions(int page, TGlobalOption& options, const std::string& own_domain, const OptionsHooks& hooks,
                 UserDialogs& dialogs) {
  // No owner: the window has its own taskbar button.
  TOptionsForm form(options, own_domain, hooks, dialogs);
  form.LoadSettings();
  form.SelectPage(page);
  const bool confirmed = form.exec() == QDialog::Accepted;
  if (confirmed) form.TakeSettings();
  options.SaveUserOptions();
  options.SaveLoginOptions();
  return confirmed;
}

}  // namespace corvane::app::ui
