// The windowed client: refusals before anything starts, the single-instance
// and hand-over locks, then the client itself (login, main window) with the
// subsystems' windows attached.

#include <QApplication>
#include <QObject>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/interface_font.h"
#include "app/process.h"
#include "app/text_list.h"
#include "app/ui/qt_user_dialogs.h"
#include "app/ui/tray_icon.h"
#include "client/ui/compose_client.h"
#include "net/account_texts.h"
#include "net/ban_marker.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "net/ui/ui_text.h"
#include "net/wire_text.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "updater/hand_over.h"

namespace {
using namespace corvane;

// Held by the updater while it runs.
constexpr const char* kUpdaterLock = "{E4DC78B4-7619-4B08-9FC1-58E451193D92}";
// Held by the running client.
constexpr const char* kRunningLock = "{DDB322A3-3413-443A-9105-2FC4E1483779}";
// Held by the client that takes texts from later copies.
constexpr const char* kHandOverLock = "{1AC4E5CC-4D26-4B82-BC8A-1E57DC5D5C40}";
constexpr const char* kUpgradeProgramName = "newupcorvane";
constexpr std::int32_t kOpenTextCode = 43;
constexpr int kFirstInstancePort = 9000;

// Running under the upgrade name: this is the new program in the update
// folder, started by the old client at its exit; it installs itself.
int HandOverUpgrade(const std::filesystem::path& program_file, app::ui::UserDialogs& dialogs) {
  updater::HandOverHooks hooks;
  hooks.old_client_running = [] { return platform::NamedLock::IsHeld(kRunningLock); };
  hooks.ask_to_close_old_client = [&dialogs] {
    dialogs.ShowMessage(nullptr, QStringLiteral("岚川正在升级,请把打开的岚川关闭!"), QStringLiteral("岚川升级"),
                        app::ui::MessageIcon::kWarning);
  };
  hooks.start = [](const std::filesystem::path& client) { return platform::StartProgram(client, {}); };
  return updater::HandOverUpgrade(program_file, hooks) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The web page's engine shares the window's graphics contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  app::ui::QtUserDialogs dialogs;

  // The hand-over comes first: it only puts files in place and starts the
  // installed client, which makes the other checks itself.
  const std::filesystem::path program_file = platform::ExecutableFolder() / std::filesystem::path(argv[0]).filename();
  if (app::AsciiLower(program_file.filename().string()) == kUpgradeProgramName) return HandOverUpgrade(program_file, dialogs);
  if (net::BanMarkerExists(platform::SystemFolder())) {
    dialogs.ShowMessage(nullptr, net::ui::Q(net::texts::kBannedAtStart), net::ui::Q(net::texts::kBannedTitle),
                        app::ui::MessageIcon::kError);
    return 0;
  }
  if (platform::NamedLock::IsHeld(kUpdaterLock)) return 0;

  app::DetectInterfaceFont();
  // Another running client keeps the lock; this copy goes on without it.
  const std::optional<platform::NamedLock> running = platform::NamedLock::TryAcquire(kRunningLock);

  net::ui::ClientSetup setup;
  setup.program_folder = platform::ProgramFolder();
  setup.machine_folder = platform::MachineFolder();
  setup.system_folder = platform::SystemFolder();
  setup.program_file = program_file;
  net::ui::TCorvaneClient client(setup, dialogs);
  client::ui::ComposeClient(client);
  try {
    client.Open();
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "corvane: %s\n", error.what());
    return 3;
  }

  // A later copy started with an argument hands it to the running one and ends.
  std::optional<platform::NamedLock> hand_over = platform::NamedLock::TryAcquire(kHandOverLock);
  if (argc > 1 && !hand_over) {
    const net::Bytes record = net::RecordBuilder(kOpenTextCode).Add(197, net::ToWireText(argv[1])).Take();
    client.Dm().SendCommand("127.0.0.1", kFirstInstancePort, record, false);
    return 0;
  }

  // The first copy started with an address (as the desktop's browser) shows
  // it in the web page once logged in.
  const QString address = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  QObject::connect(&client, &net::ui::TCorvaneClient::LoginFinished, [&client, address](bool logged_in) {
    if (logged_in) {
      if (!address.isEmpty()) client.MainForm().OnOpenText(address);
      return;
    }
    client.MainForm().Tray().SetVisible(false);
    app::KillOwnProcess();
  });
  client.StartLogin();
  return application.exec();
}
