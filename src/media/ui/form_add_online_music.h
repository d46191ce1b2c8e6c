#pragma once
// TFormAddOnlineMusic "增加在线试听文件": a network item's file name and
// size, checked on "确定" before the window closes. UI thread only.

#include <QDialog>
#include <cstdint>
#include <string>

#include "app/ui/user_dialogs.h"

class QLineEdit;

namespace corvane::media::ui {

class TFormAddOnlineMusic final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAddOnlineMusic(app::ui::UserDialogs& dialogs, QWidget* parent = nullptr);

  QLineEdit& NameEdit() { return *name_; }
  QLineEdit& SizeEdit() { return *size_; }
  // "确定": accepted when the name and size pass the checks, else the message.
  void Confirm();
  // The name without folders, and the size, once accepted.
  std::string Name() const;
  std::int64_t Size() const;

 private:
  app::ui::UserDialogs& dialogs_;
  QLineEdit* name_ = nullptr;
  QLineEdit* size_ = nullptr;
};

}  // namespace corvane::media::ui
