#pragma once
// Message boxes and folder picker that record what a window asked, and answer
// the folder picker with a set folder, without any modal loop.

#include <QString>
#include <vector>

#include "app/ui/user_dialogs.h"

namespace corvane::app::ui {

class RecordingDialogs final : public UserDialogs {
 public:
  struct Message {
    QString text;
    QString title;
    MessageIcon icon;
  };

  void ShowMessage(QWidget*, const QString& text, const QString& title, MessageIcon icon) override {
    messages.push_back({text, title, icon});
  }
  QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
    folder_title = title;
    folder_start = start;
    return folder_answer;
  }

  std::vector<Message> messages;
  QString folder_answer;  // what the picker "chooses"; empty is a cancel
  QString folder_title;
  QString folder_start;
};

}  // namespace corvane::app::ui
