// The main of every GUI test binary: one QApplication for all tests, on the
// offscreen platform unless the caller chose another (Xvfb runs), and a
// private session bus, so no test reaches the desktop's own and every test of
// a binary sees the same one (Qt keeps its first bus connection).

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include "support_private_bus.h"

// Read by the sanitizers' runtime in the sanitizer build only. The web
// engine is a library built without the sanitizers: it deletes some of its
// objects through a base of another size and leaves some memory to the end of
// the process, as do the font and device libraries it loads. Neither is ours
// to fix, and both would fail every test that shows a web page.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The web engine's sandbox cannot run as root (the suite's machines run
  // tests so); elsewhere it stays on. No graphics card is assumed.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  corvane::testing::UsePrivateBus();
  return RUN_ALL_TESTS();
}
