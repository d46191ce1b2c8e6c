#pragma once
// TFormEditRadio: the station window (title, address, programme page, and
// for stations of the history the date they were added). "确 定" needs a
// title and an address; "访问" opens the programme page. Run modally.
// UI thread only.

#include <QDialog>
#include <functional>

#include "app/ui/user_dialogs.h"
#include "media/a_radio.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::media::ui {

class TFormEditRadio final : public QDialog {
  Q_OBJECT

 public:
  // `open_page` shows a programme page.
  TFormEditRadio(app::ui::UserDialogs& dialogs, std::function<void(const QString& address)> open_page,
                 QWidget* parent = nullptr);

  // Fills the fields; `show_time` shows the added date.
  void SetStation(const TARadio& station, bool show_time);
  // The fields as a station (title, address, programme page).
  TARadio Station() const;
  void SetOkEnabled(bool enabled);

  void accept() override;  // "确 定"

 private:
  app::ui::UserDialogs& dialogs_;
  QLineEdit* title_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLineEdit* menu_ = nullptr;
  QLabel* time_caption_ = nullptr;
  QLabel* time_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace corvane::media::ui
