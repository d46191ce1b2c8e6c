#pragma once
// TFormSelUpType ("选择上传类型"): asks the type of the song being uploaded
// and its lyric (at most 4000 characters typed). UI thread only.

#include <QDialog>

class QPlainTextEdit;
class QRadioButton;

namespace corvane::upload::ui {

class TFormSelUpType final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSelUpType(const QString& file_name, QWidget* parent = nullptr);

  int SongType() const;       // 0 liked song or own work, 1 cover song
  QString Lyric() const;      // as typed

 private:
  QRadioButton* liked_;
  QRadioButton* cover_;
  QPlainTextEdit* lyric_;
};

}  // namespace corvane::upload::ui
