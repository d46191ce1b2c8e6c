#pragma once
// Bringing a top-level widget to the front.

#include <QPointer>
#include <QWidget>

#include "app/window_raiser.h"

namespace corvane::app::ui {

// Shows `window` (restoring it when minimised), raises it above the others and
// asks the desktop to give it the focus. UI thread only.
void BringToFront(QWidget* window);

// The raiser handed to code outside the ui layer for one window; does nothing
// once the window is gone.
class WidgetRaiser final : public WindowRaiser {
 public:
  explicit WidgetRaiser(QWidget* window) : window_(window) {}
  void BringToFront() override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace corvane::app::ui
