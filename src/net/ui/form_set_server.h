#pragma once
// The server-address window ("设置服务器"): one editable list holding the
// current server; "确定(&Y)" stores a non-empty entry as the server host.
// UI thread only.

#include "app/global_option.h"
#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"

class QComboBox;

namespace corvane::net::ui {

class TFormSetServer final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  // `options` and `dialogs` must outlive the window.
  TFormSetServer(app::TGlobalOption& options, app::ui::UserDialogs& dialogs, QWidget* owner = nullptr);

  // "确定(&Y)": an empty entry is refused with a message and the window stays.
  void Confirm();

 private:
  app::TGlobalOption& options_;
  app::ui::UserDialogs& dialogs_;
  QComboBox* server_;
};

}  // namespace corvane::net::ui
