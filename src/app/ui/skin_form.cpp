/*
 * Applies the interface font and clears input-method hints on a dialog's controls once, on the
 * first polish event, then forwards every event to QDialog.
 */
#include "app/ui/skin_form.h"

#include <QEvent>

#include "app/interface_font.h"
#include "app/ui/apply_font.h"

namespace corvane::app::ui {

TSkinForm::TSkinForm(QWidget* owner) : QDialog(owner) {}

bool TSkinForm::event(QEvent* event) {
  // skinned_ stops later polish events from applying the skin again and overwriting fonts set
  // since.
  if (event->type() == QEvent::Polish && !skinned_) {
    skinned_ = true;
    ApplySkin();
  }
  return QDialog::event(event);
}

void TSkinForm::ApplySkin() {
  const FontChoice font = InterfaceFont();
  ApplyFont(this, QString::fromStdString(font.name), font.size);
  // No control asks the input method for a particular mode.
  for (QWidget* child : findChildren<QWidget*>()) {
    // Only widgets that accept input-method input are touched.
    if (child->testAttribute(Qt::WA_InputMethodEnabled)) child->setInputMethodHints(Qt::ImhNone);
  }
}

}  // namespace corvane::app::ui
