#pragma once
// The notice pop-up every part of the program uses for short texts: one window
// for the whole program, in the bottom-right corner, above other windows,
// closing itself 10 seconds after the latest text. UI thread only.

#include <QPoint>
#include <QString>

#include "app/ui/skin_form.h"

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace corvane::app::ui {

class TFormCorvaneMsg final : public TSkinForm {
  Q_OBJECT

 public:
  static constexpr int kWidth = 215;
  static constexpr int kHeight = 109;
  static constexpr int kCloseAfterMs = 10000;
  static constexpr int kSlideMs = 500;

  // The open pop-up, or nullptr (none was shown yet, or it closed: closing
  // frees it and the next notice makes a new one).
  static TFormCorvaneMsg* Instance();
  // The one pop-up, made on first use.
  static TFormCorvaneMsg* Acquire();

  // Shows `text` and restarts the close timer; slides in from a random side.
  void ShowText(const QString& text);

  // Where the pop-up rests: 20 pixels left of the screen's right edge, its
  // bottom 5 pixels below the work area's.
  static QPoint RestingPosition();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TFormCorvaneMsg();
  void SlideIn();

  QLabel* text_label_;
  QTimer* close_timer_;
  QPropertyAnimation* slide_;
};

// Shows a short notice; an empty text does nothing. The pop-up shows no
// title; a desktop notification raised beside it (when the user wants them)
// uses the caller's title, else the program's name.
void ShowNotice(const QString& text);
void ShowNotice(const QString& text, const QString& title);

}  // namespace corvane::app::ui
