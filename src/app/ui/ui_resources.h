#pragma once
// Pictures shipped under the resource folder (platform::ResourceFolder()): the
// names the windows load and tools/make_resources draws. UI thread only.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::app::ui {

// The tray icon's three image lists. kNormal is indexed by the own status number
// (0 offline, 1 online, 2 busy, 3 away, 4 custom); kMessage and kLogin are the
// frames cycled while windows wait and while logging in.
enum class TrayImages { kNormal, kMessage, kLogin };

enum class ButtonState { kNormal, kHover, kDown };

inline constexpr int kStatusCount = 5;
inline constexpr const char* kNoticeBackgroundFile = "Notice/notice_back.png";

// File names relative to the resource folder.
QStringList TrayImageFiles(TrayImages list);
// "Status/<name>.png" for a status number; empty outside 0..4.
QString StatusImageFile(int status);
// The picture buttons every window may use: "login", "register", "ok", "close",
// "minimise".
QStringList PictureButtonNames();
// "Buttons/<name>_normal.png", "_hover.png", "_down.png".
QString PictureButtonFile(const QString& name, ButtonState state);

// The chat faces, in the face table's order: "Faces/face00.png" ...
inline constexpr int kFaceImageCount = 24;
// Empty outside 0..kFaceImageCount-1.
QString FaceImageFile(int index);

// The picture at a relative name; a null image when missing or unreadable.
QImage ResourceImage(const QString& relative);
// A whole tray image list, in index order.
QList<QIcon> TrayImageList(TrayImages list);

}  // namespace corvane::app::ui
