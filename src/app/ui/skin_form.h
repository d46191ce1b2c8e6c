#pragma once
// The base of the program's dialogs: the interface font on every control and no
// input-method hints, applied once its subclass has built its controls.

#include <QDialog>

namespace corvane::app::ui {

class TSkinForm : public QDialog {
 public:
  // With an owner the dialog stays above it (and gets no taskbar button of its
  // own); without one it is a window of its own.
  explicit TSkinForm(QWidget* owner = nullptr);

 protected:
  // The font and hints are applied on the first polish, which comes before the
  // first show and after the subclass constructor. A control that needs another
  // font sets it later (on show) or it is overwritten here.
  bool event(QEvent* event) override;

 private:
  void ApplySkin();

  bool skinned_ = false;
};

}  // namespace corvane::app::ui
