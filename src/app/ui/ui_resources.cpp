/*
 * Turns picture names into file paths relative to the resource folder, and ResourceImage joins
 * them to platform::ResourceFolder() and loads them. kStatusNames serves both the kNormal tray
 * list and the status pictures, so in both places a status number is the index into the same
 * names. TrayImageList loads a whole list in file order.
 */
#include "app/ui/ui_resources.h"

#include <QPixmap>

#include "platform/paths.h"

namespace corvane::app::ui {
namespace {

// Ordered by status number: index 0 is offline, 4 is custom.
constexpr const char* kStatusNames[kStatusCount] = {"offline", "online", "busy", "away", "custom"};
constexpr int kMessageFrames = 2;
constexpr int kLoginFrames = 4;

QStringList Frames(const QString& stem, int count) {
  QStringList files;
  // Frames("login", 4) gives "Tray/login0.png" through "Tray/login3.png".
  for (int i = 0; i < count; ++i) files << QStringLiteral("Tray/%1%2.png").arg(stem).arg(i);
  return files;
}

}  // namespace

QStringList TrayImageFiles(TrayImages list) {
  switch (list) {
    case TrayImages::kNormal: {
      QStringList files;
      for (const char* name : kStatusNames) files << QStringLiteral("Tray/%1.png").arg(QLatin1String(name));
      return files;
    }
    case TrayImages::kMessage: return Frames(QStringLiteral("message"), kMessageFrames);
    case TrayImages::kLogin: return Frames(QStringLiteral("login"), kLoginFrames);
  }
  // Reached only for a value outside the enum.
  return {};
}

QString StatusImageFile(int status) {
  if (status < 0 || status >= kStatusCount) return {};
  return QStringLiteral("Status/%1.png").arg(QLatin1String(kStatusNames[status]));
}

QString FaceImageFile(int index) {
  if (index < 0 || index >= kFaceImageCount) return {};
  // Two digits with zero padding: index 7 gives "Faces/face07.png".
  return QStringLiteral("Faces/face%1.png").arg(index, 2, 10, QLatin1Char('0'));
}

QStringList PictureButtonNames() {
  return {QStringLiteral("login"), QStringLiteral("register"), QStringLiteral("ok"),
          QStringLiteral("close"), QStringLiteral("minimise")};
}

QString PictureButtonFile(const QString& name, ButtonState state) {
  // Kept as the suffix for a state outside the enum.
  const char* suffix = "normal";
  switch (state) {
    case ButtonState::kNormal: suffix = "normal"; break;
    case ButtonState::kHover: suffix = "hover"; break;
    case ButtonState::kDown: suffix = "down"; break;
  }
  return QStringLiteral("Buttons/%1_%2.png").arg(name, QLatin1String(suffix));
}

QImage ResourceImage(const QString& relative) {
  // The path is joined with std::filesystem; toStdString converts the name to UTF-8.
  const QString path = QString::fromStdString((platform::ResourceFolder() / relative.toStdString()).string());
  return QImage(path);
}

QList<QIcon> TrayImageList(TrayImages list) {
  QList<QIcon> icons;
  // Every file appends one icon, even one whose image failed to load, so the list's length always
  // matches the file count and index_ stays aligned.
  for (const QString& file : TrayImageFiles(list)) icons << QIcon(QPixmap::fromImage(ResourceImage(file)));
  return icons;
}

}  // namespace corvane::app::ui
