#pragma once
// A one-spot picture button made of a shipped button's three pictures.

#include <QString>

class QWidget;

namespace corvane::app::ui {

class THotSpotImage;

// A THotSpotImage showing the picture button `name` (see PictureButtonNames),
// with one rectangle spot over the whole picture carrying `hint`.
THotSpotImage* NewPictureButton(const QString& name, const QString& hint, QWidget* parent);

}  // namespace corvane::app::ui
