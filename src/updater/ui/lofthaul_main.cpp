// lofthaul: downloads the newest release from the community site, installs it
// into its own folder when it carries the trusted signature, and starts the
// client again. One copy at a time; the client does not start while it runs.
//
//   lofthaul                 the window with its progress bar and messages
//   lofthaul --unattended    no window and no questions: messages on stderr,
//                            exit 0 updated, 1 release refused, 3 download failed

#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/ui/qt_user_dialogs.h"
#include "platform/instance_lock.h"
#include "updater/release_update.h"
#include "updater/ui/form_main.h"
#include "updater/ui/stderr_dialogs.h"

int main(int argc, char** argv) {
  using namespace corvane;
  const bool unattended = argc == 2 && std::string_view(argv[1]) == "--unattended";
  if (argc > 1 && !unattended) {
    std::fprintf(stderr, "usage: lofthaul [--unattended]\n");
    return 2;
  }
  // A second copy ends at once, without a word.
  const std::optional<platform::NamedLock> lock = platform::NamedLock::TryAcquire(updater::kUpdaterLockName);
  if (!lock) return 0;

  if (unattended) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  app::ui::QtUserDialogs desktop;
  updater::ui::StderrDialogs quiet;
  app::ui::UserDialogs& dialogs = unattended ? static_cast<app::ui::UserDialogs&>(quiet) : desktop;
  updater::ui::TFormMain form(updater::DefaultLofthaulSetup(), dialogs);
  QObject::connect(&form, &updater::ui::TFormMain::Finished, &application,
                   [](int outcome) { QApplication::exit(outcome); });
  if (!unattended) form.show();
  return application.exec();
}
