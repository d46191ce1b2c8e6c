#pragma once
// Giving a window and every control in it one font.

#include <QString>

class QWidget;

namespace corvane::app::ui {

// Sets the font family and point size of `window` and of every widget inside it.
// An empty name gives the default CJK font, a size of 0 (or less) gives 8 points.
void ApplyFont(QWidget* window, const QString& name, int size);

}  // namespace corvane::app::ui
