#pragma once
// TFormMusicInfo: "音乐文件信息", a window of its own (freed on close) showing
// one play-list row: where it is kept, its file name and size, and for a
// local file its ID3v1 tag, which "修改(&E)" writes back. "上一首" and
// "下一首" walk the list (wrapping) and move its focus.
// UI thread only; the play list must outlive the window.

#include <QWidget>

#include "app/ui/user_dialogs.h"
#include "media/play_list.h"

class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::media::ui {

class TFormMusicInfo final : public QWidget {
  Q_OBJECT

 public:
  // Shows the list's focused row (row 0 when none has the focus).
  TFormMusicInfo(PlayList& list, app::ui::UserDialogs& dialogs, QWidget* parent = nullptr);

  void ShowRow(int row);
  int Row() const { return row_; }
  void Step(int offset);  // "上一首" / "下一首"
  void SaveTag();         // "修改(&E)"

 private:
  QLineEdit* NewField(const char* name, const QString& caption, int max_length);

  PlayList& list_;
  app::ui::UserDialogs& dialogs_;
  int row_ = -1;
  QLabel* kept_ = nullptr;
  QGroupBox* tag_group_ = nullptr;
  QPushButton* save_ = nullptr;
  QLineEdit* file_name_ = nullptr;
  QLineEdit* size_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* artist_ = nullptr;
  QLineEdit* album_ = nullptr;
  QLineEdit* year_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLineEdit* track_ = nullptr;
  QLineEdit* genre_ = nullptr;
  QFormLayout* tag_form_ = nullptr;
};

}  // namespace corvane::media::ui
