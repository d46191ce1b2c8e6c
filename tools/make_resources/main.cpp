// corvane-make-resources FOLDER: draws the shipped pictures and writes the event
// sounds into FOLDER (the repository's resources/ folder; its output is
// committed). Exit 0 when every file was written, 1 when one failed, 2 on a
// usage error.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "faces.h"
#include "pictures.h"
#include "sounds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-make-resources FOLDER\n");
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  bool ok = corvane::resources::DrawPictures(QString::fromStdString(folder.string()));
  ok = corvane::resources::DrawFaces(QString::fromStdString(folder.string())) && ok;
  ok = corvane::resources::WriteEventSounds(folder / "Sound") && ok;
  if (!ok) {
    std::fprintf(stderr, "corvane-make-resources: could not write every file under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
