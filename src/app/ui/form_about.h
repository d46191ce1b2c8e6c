#pragma once
// The About window ("关于..."): product name, version, rights holder and the
// community home page. One at a time, with its own taskbar button; it can be
// dragged by any point, and a right click on its button panel closes it.
// UI thread only.

#include <QString>
#include <functional>

#include "app/ui/skin_form.h"

namespace corvane::app::ui {

class TFormAbout final : public TSkinForm {
  Q_OBJECT

 public:
  static constexpr const char* kVersionText = "1.002(Build 2005.1.28)";

  // Shows the one About window (making it when none is open) and brings it to
  // the front. `open_home_page` opens the address in the browser page.
  static TFormAbout* ShowAbout(const QString& home_page, std::function<void()> open_home_page);
  static TFormAbout* Instance();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFormAbout(const QString& home_page, std::function<void()> open_home_page);

  std::function<void()> open_home_page_;
  QWidget* button_panel_ = nullptr;
  QPoint drag_offset_;
};

}  // namespace corvane::app::ui
