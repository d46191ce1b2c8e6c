#include "app/ui/apply_font.h"

#include <QFont>
#include <QWidget>

namespace corvane::app::ui {
namespace {

// The desktop's stand-in for the classic Chinese interface font, used when a
// caller passes no name.
constexpr const char* kDefaultFontName = "Noto Sans CJK SC";
constexpr int kDefaultFontSize = 8;

void SetFont(QWidget* widget, const QString& name, int size) {
  QFont font = widget->font();
  font.setFamily(name);
  font.setPointSize(size);
  widget->setFont(font);
}

}  // namespace

void ApplyFont(QWidget* window, const QString& name, int size) {
  if (window == nullptr) return;
  const QString family = name.isEmpty() ? QString(kDefaultFontName) : name;
  const int points = size <= 0 ? kDefaultFontSize : size;
  SetFont(window, family, points);
  for (QWidget* child : window->findChildren<QWidget*>()) SetFont(child, family, points);
}

}  // namespace corvane::app::ui
