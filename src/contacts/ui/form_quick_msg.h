#pragma once
// TFormQuickMsg ("快速回复消息设置"): the quick-reply editor, the list one
// reply a line in a memo. "确定(&Y)" replaces the list and writes the file;
// "取消(&C)" closes. One editor for the program (Open). UI thread only.

#include <QWidget>
#include <filesystem>

class QPlainTextEdit;

namespace corvane::contacts::ui {

class TFormQuickMsg final : public QWidget {
  Q_OBJECT

 public:
  explicit TFormQuickMsg(std::filesystem::path file, QWidget* parent = nullptr);

  // Brings the one editor to the front, or creates it for `file`.
  static TFormQuickMsg* Open(const std::filesystem::path& file);

  QPlainTextEdit* Memo() const { return memo_; }
  // "确定(&Y)": false when the file could not be written (the window stays).
  bool Accept();

 private:
  std::filesystem::path file_;
  QPlainTextEdit* memo_;
};

}  // namespace corvane::contacts::ui
