#pragma once
// TCorvaneClient: the windowed client from its global objects on: options,
// the command data module and its handlers, the login, the service threads
// and the main window, wired together. The refusals before it (ban marker,
// updater running, upgrade name) and the command-line hand-over belong to
// the entry point.
//
// Threads: the engines report on their own threads; every report is turned
// into a queued call onto the main window here, so nothing outside the UI
// thread touches a widget. Requests that wait run on worker threads.
// Lives on the UI thread.

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/global_option.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_hooks.h"
#include "app/ui/options_hooks.h"
#include "app/ui/user_dialogs.h"
#include "net/client_command_dm.h"
#include "net/client_command_handlers.h"
#include "net/dispatcher_events.h"
#include "net/hex_text_cipher.h"
#include "net/login_client.h"
#include "net/login_state.h"
#include "net/net_services.h"
#include "net/ui/client_attachment.h"
#include "platform/settings_store.h"

namespace corvane::app {
class SoundPlayer;
}

namespace corvane::net::ui {

class TLoginForm;
class TLoginRun;

struct ClientSetup {
  std::filesystem::path program_folder;  // per-user folders, placement file
  std::filesystem::path machine_folder;  // login file, shared options, registry
  std::filesystem::path system_folder;   // ban marker, registration file
  std::filesystem::path program_file;    // the executable (registry "Path", restart, autostart)
  int local_port = TXTcpUDP::kDefaultPort;
  int wait_reply_ms = TXTcpUDP::kDefaultWaitReplyMs;
  int login_attempts = 4;
  QString audio_output = QStringLiteral("auto");  // libmpv "ao"; "null" in tests
  // Ends the process (shutdown, abandoned login, ban); empty: KillOwnProcess.
  std::function<void()> terminate;
};

// Everything the client handed to the dispatcher, the service threads, the
// main window and the Options window, as it was when Open() finished.
struct ClientWiring {
  const DispatcherEvents& dispatcher_events;
  const DispatcherHooks& dispatcher_hooks;
  const NetServiceEvents& service_events;
  const NetServiceHooks& service_hooks;
  const app::ui::MainFormHooks& main_hooks;
  const app::ui::OptionsHooks& options_hooks;
};

class TCorvaneClient final : public QObject {
  Q_OBJECT

 public:
  // `dialogs` must outlive this object.
  TCorvaneClient(ClientSetup setup, app::ui::UserDialogs& dialogs, QObject* parent = nullptr);
  ~TCorvaneClient() override;

  // Joins a subsystem's windows to the client; call before Open.
  void Attach(std::unique_ptr<ClientAttachment> attachment);

  // Creates the command data module on the local port or the next free one
  // above it (the port in use becomes the local port) and registers the
  // handlers. Throws std::runtime_error when no port can be bound.
  void Open();
  // RunLogin; on success the steps after login run and the main window
  // shows. LoginFinished tells the outcome.
  void StartLogin();

  TClientCommandDM& Dm() { return *dm_; }
  app::ui::TMainForm& MainForm() { return *main_form_; }
  app::TGlobalOption& Options() { return options_; }
  LoginState& State() { return state_; }
  TLoginRun& LoginRun() { return *login_run_; }
  const TLoginClient& LoginClient() const { return *login_client_; }
  const app::ui::MainFormHooks& Hooks() const { return main_hooks_; }
  // After Open().
  ClientWiring Wiring() const {
    return {dispatcher_events_, dispatcher_hooks_, service_events_, service_hooks_, main_hooks_, options_hooks_};
  }
  app::ui::UserDialogs& Dialogs() { return dialogs_; }
  // The Options window on one of its pages (modal; saves on "确定").
  void OpenOptions(int page);
  app::SoundPlayer& Sounds() { return *sounds_; }
  const QString& AudioOutput() const { return setup_.audio_output; }
  // Made at the end of Open(), after the attachments have opened: they look
  // the service threads up when they use them, never while opening.
  TNetServices& Services() { return *services_; }
  const std::filesystem::path& ProgramFolder() const { return setup_.program_folder; }
  // The machine-wide folder (login file, shared options).
  const std::filesystem::path& MachineFolder() const { return setup_.machine_folder; }
  // The logged-in user's folder; empty before login.
  const std::filesystem::path& UserFolder() const { return user_folder_; }

 signals:
  void LoginFinished(bool logged_in);

 private:
  DispatcherEvents QueuedDispatcherEvents();
  NetServiceEvents QueuedServiceEvents();
  void BuildMainHooks();
  app::ui::OptionsHooks BuildOptionsHooks();
  void AfterLogin();
  void FirstShowSteps();
  void ShowPendingSystemMessage();
  void OpenRegistration(TLoginForm& form);
  void OpenRecovery(TLoginForm& form);
  void RegisterOwnDomain(const std::string& name);
  void OnNewVersion();
  void Terminate();

  ClientSetup setup_;
  app::ui::UserDialogs& dialogs_;
  HexTextCipher login_file_cipher_;
  app::TGlobalOption options_;
  platform::SettingsStore registry_;
  LoginState state_;
  std::unique_ptr<app::SoundPlayer> sounds_;
  std::unique_ptr<TClientCommandDM> dm_;
  std::unique_ptr<ClientCommandHandlers> handlers_;
  std::unique_ptr<TLoginClient> login_client_;
  std::unique_ptr<TNetServices> services_;
  DispatcherEvents dispatcher_events_;
  DispatcherHooks dispatcher_hooks_;
  NetServiceEvents service_events_;
  NetServiceHooks service_hooks_;
  app::ui::MainFormHooks main_hooks_;
  app::ui::OptionsHooks options_hooks_;
  std::unique_ptr<app::ui::TMainForm> main_form_;
  std::unique_ptr<TLoginRun> login_run_;
  std::filesystem::path user_folder_;
  std::vector<std::unique_ptr<ClientAttachment>> attachments_;
};

}  // namespace corvane::net::ui
