#pragma once
// The system message window ("系统消息"): a message from the community's
// administrators, stored as a run of fields (86 date text, 88 font
// description "name,colour,style,size", 89 the text). It shows "来自："
// "系统公告", "呢称：" "系统管理员" and the text read-only in the message's font,
// with the date at the right. It frees itself when closed. UI thread only.

#include <QString>
#include <string_view>

#include "app/ui/skin_form.h"

class QLabel;
class QTextEdit;

namespace corvane::net::ui {

struct SystemMessage {
  QString date;  // 86
  QString font;  // 88
  QString text;  // 89
};

// Reads the stored run of fields; missing fields stay empty.
SystemMessage ParseSystemMessage(std::string_view fields);

class TSystemInfoForm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  // Font parts missing from the message take `fallback_font` ("name,colour,
  // style,size", the own chat font options).
  TSystemInfoForm(const SystemMessage& message, const QString& fallback_font);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTextEdit* memo_;
  QFont font_;
  QColor colour_;
};

}  // namespace corvane::net::ui
