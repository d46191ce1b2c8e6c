#pragma once
// Message boxes, questions, folder picker and file dialogs that record what a window asked,
// and answer questions and the folder picker with set answers, without any
// modal loop.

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
  bool Ask(QWidget*, const QString& text, const QString& title) override {
    questions.push_back({text, title, MessageIcon::kInformation});
    return answer_yes;
  }
  QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
    folder_title = title;
    folder_start = start;
    return folder_answer;
  }

  std::optional<QString> InputText(QWidget*, const QString& title, const QString& label,
                                   const QString& preset) override {
    inputs.push_back({label, title, MessageIcon::kInformation});
    input_preset = preset;
    return input_answer;
  }

  QString OpenFile(QWidget*, const QString& title, const QString& start) override {
    file_titles.push_back(title);
    open_start = start;
    return open_answer;
  }
  QString SaveFile(QWidget*, const QString& title, const QString& proposed, const QString& filter) override {
    file_titles.push_back(title);
    save_proposed = proposed;
    save_filter = filter;
    return save_answer;
  }

  std::vector<Message> messages;
  std::vector<Message> questions;  // what Ask was asked
  bool answer_yes = true;          // what Ask answers
  QString folder_answer;  // what the picker "chooses"; empty is a cancel
  QString folder_title;
  QString folder_start;
  std::vector<Message> inputs;          // what InputText asked (text = label)
  std::optional<QString> input_answer;  // what it answers; nothing is a cancel
  QString input_preset;
  std::vector<QString> file_titles;  // every file dialog's title, in order
  QString open_answer;               // what the open-file dialog chooses; empty is a cancel
  QString open_start;
  QString save_answer;               // what the save dialog chooses; empty is a cancel
  QString save_proposed;
  QString save_filter;
};

}  // namespace corvane::app::ui
