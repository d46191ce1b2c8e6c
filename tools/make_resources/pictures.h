#pragma once
// The shipped pictures: tray image lists, status images, picture buttons and the
// notice pop-up's background, drawn with QPainter (needs a QGuiApplication).

#include <QString>

namespace corvane::resources {

// Draws every picture named in app/ui/ui_resources.h into `folder`, creating its
// subfolders. False when a file cannot be written.
bool DrawPictures(const QString& folder);

}  // namespace corvane::resources
