/*
 * Restores, shows, raises and activates a top-level widget, either directly or through a
 * WidgetRaiser that tracks it with a QPointer.
 */
#include "app/ui/widget_raiser.h"

namespace corvane::app::ui {

void BringToFront(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) {
    // Clears only the minimised bit, keeping any maximised or full-screen state.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

// data() is null once the widget is destroyed, and BringToFront then returns at once.
void WidgetRaiser::BringToFront() { ui::BringToFront(window_.data()); }

}  // namespace corvane::app::ui
