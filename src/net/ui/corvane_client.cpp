/*
 * Builds the windowed client and carries it from start-up through login to shutdown. The
 * constructor makes the options, the registry, the sound player, the main-window hooks and the
 * main form. Open() then makes the command data module, lets each attachment read and extend the
 * shared hook and event tables, and makes the handlers, the login client, the service threads and
 * the login run. StartLogin() runs the login, and on success AfterLogin() fills and shows the main
 * window. Reports from engine threads become queued calls guarded by QPointer. The destructor
 * stops the network side before closing the data module.
 */
#include "net/ui/corvane_client.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <fstream>
#include <system_error>

#include "app/event_sound.h"
#include "app/file_paths.h"
#include "app/interface_font.h"
#include "app/net_address.h"
#include "app/process.h"
#include "app/shared_options.h"
#include "app/ui/desktop_notification.h"
#include "app/ui/form_about.h"
#include "app/ui/mpv_sound_player.h"
#include "app/ui/show_options.h"
#include "app/ui/status_strip.h"
#include "app/ui/tray_icon.h"
#include "app/window_geometry.h"
#include "net/account_texts.h"
#include "net/cipher_keys.h"
#include "net/domain_name.h"
#include "net/heartbeat.h"
#include "net/keep_alive.h"
#include "net/machine_registration_file.h"
#include "net/nat_recheck.h"
#include "net/personal_domain.h"
#include "net/ui/community_site.h"
#include "net/ui/form_set_new_pas.h"
#include "net/ui/login_form.h"
#include "net/ui/login_run.h"
#include "net/ui/new_user_form.h"
#include "net/ui/system_info_form.h"
#include "net/ui/ui_text.h"
#include "net/wire_text.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/shell_open.h"

namespace corvane::net::ui {
namespace fs = std::filesystem;
using app::ui::MessageIcon;
using app::ui::TMainForm;

// setup_ is declared first, so the later initialisers read setup_ and not the moved-from
// parameter. login_file_cipher_ is declared before options_, so the cipher is already built when
// options_ receives it.
TCorvaneClient::TCorvaneClient(ClientSetup setup, app::ui::UserDialogs& dialogs, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      dialogs_(dialogs),
      login_file_cipher_(LoginFileKey()),
      options_(setup_.machine_folder, login_file_cipher_),
      registry_(setup_.machine_folder / "registry.ini") {
  sounds_ = std::make_unique<app::ui::MpvSoundPlayer>(setup_.audio_output);
  // The hooks are filled before the main form is made, so the form receives a complete hook table.
  BuildMainHooks();
  options_hooks_ = BuildOptionsHooks();
  main_form_ = std::make_unique<TMainForm>(options_, main_hooks_, dialogs_);
  main_form_->SetGeometryFile(
      app::TWindowGeometry::FileFor(setup_.program_folder, setup_.program_file.filename().string()));
  // The check reads the live user option each time it runs. It captures this, which is why the
  // destructor clears it first.
  app::ui::SetDesktopNotificationsWanted([this] { return options_.user.desktop_notifications; });
}

// Teardown runs from the outside in. Marking the session as terminating lets pending waits give
// up, and the login run and the service threads go next. Worker threads may still hold a reference
// to the data module, so the pool is drained before the handlers are dropped and the module is
// closed.
TCorvaneClient::~TCorvaneClient() {
  app::ui::SetDesktopNotificationsWanted(nullptr);
  if (dm_) dm_->Session().SetTerminating(true);
  login_run_.reset();
  if (services_) services_->Stop();
  // Requests still running on worker threads end within their time-outs.
  QThreadPool::globalInstance()->waitForDone();
  handlers_.reset();
  if (dm_) dm_->Close();
  attachments_.clear();
}

void TCorvaneClient::Attach(std::unique_ptr<ClientAttachment> attachment) {
  attachments_.push_back(std::move(attachment));
}

void TCorvaneClient::Open() {
  ClientCommandConfig config;
  config.local_port = setup_.local_port;
  config.server_option = options_.login.server;
  config.wait_reply_ms = setup_.wait_reply_ms;
  dm_ = std::make_unique<TClientCommandDM>(config);
  dm_->Open();
  // The data module may bind a higher port than asked for, and the port it actually bound is kept
  // as the local port.
  setup_.local_port = dm_->Port();
  // Service events are set before the attachments open, so attachments can add their own entries
  // on top of these.
  service_events_ = QueuedServiceEvents();
  for (const auto& attachment : attachments_)
    attachment->Opened(*this, AttachPoints{dispatcher_hooks_, service_hooks_, main_hooks_, options_hooks_,
                                           service_events_, dispatcher_events_});
  // Dispatcher events are built after the attachments open. QueuedDispatcherEvents copies what the
  // attachments set and then overwrites its own seven entries.
  dispatcher_events_ = QueuedDispatcherEvents();
  // The handlers receive the dispatcher tables only once every attachment has had its turn.
  handlers_ = std::make_unique<ClientCommandHandlers>(
      *dm_, dispatcher_events_, dispatcher_hooks_, CommandHandlerFolders{setup_.system_folder, setup_.machine_folder});

  LoginSetup login;
  login.program_folder = setup_.program_folder;
  login.machine_folder = setup_.machine_folder;
  login.program_file = setup_.program_file.string();
  login.local_ip = app::LocalAddress();
  login.attempts = setup_.login_attempts;
  // The login client shares state_ and registry_ with this object, which later reads the logged-in
  // user and the FirstRun marker from them.
  login_client_ = std::make_unique<TLoginClient>(*dm_, state_, registry_, login);
  // The service threads are made last, after the attachments have opened.
  services_ = std::make_unique<TNetServices>(*dm_, state_, NetServiceSettings{setup_.program_folder, {}},
                                             service_events_, service_hooks_);

  login_run_ = std::make_unique<TLoginRun>(TLoginRun::Parts{
      *dm_, *login_client_, options_, *main_form_, dialogs_, setup_.machine_folder,
      [this] { services_->StartVersionCheck(); }, [this](TLoginForm& form) { OpenRegistration(form); },
      [this](TLoginForm& form) { OpenRecovery(form); }});
  // AfterLogin runs before LoginFinished is emitted, so listeners see the main window already
  // filled and shown.
  connect(login_run_.get(), &TLoginRun::Finished, this, [this](bool logged_in) {
    if (logged_in) AfterLogin();
    emit LoginFinished(logged_in);
  });
}

// Open() must have run first, because login_run_ is made there.
void TCorvaneClient::StartLogin() { login_run_->Start(); }

DispatcherEvents TCorvaneClient::QueuedDispatcherEvents() {
  // Each report only queues a call onto the main window; the window may be
  // gone by the time it runs, which QPointer notices.
  QPointer<TMainForm> main = main_form_.get();
  // The main window is the context object, so each call runs on the main window's thread. The
  // QPointer is checked again inside the call.
  auto queue = [main](auto call) {
    QMetaObject::invokeMethod(main, [main, call] {
      if (main) call(*main);
    }, Qt::QueuedConnection);
  };
  DispatcherEvents events = dispatcher_events_;  // what the attachments answer
  events.duplicate_login = [queue] { queue([](TMainForm& m) { m.OnDuplicateLogin(); }); };
  events.maintenance = [queue] { queue([](TMainForm& m) { m.OnMaintenance(); }); };
  events.system_message = [queue] { queue([](TMainForm& m) { m.OnSystemMessage(); }); };
  events.nat_type_changed = [queue](int type) { queue([type](TMainForm& m) { m.OnNatTypeChanged(type); }); };
  events.open_text = [queue](const std::string& text) {
    // Wire text is converted on the reporting thread, so the queued call carries only a QString.
    queue([text = QString::fromStdString(FromWireText(text))](TMainForm& m) { m.OnOpenText(text); });
  };
  events.ui_command = [queue](int kind, const std::string& text) {
    queue([kind, text = QString::fromStdString(FromWireText(text))](TMainForm& m) { m.OnUiCommand(kind, text); });
  };
  // The ban message is shown first and the process ends after it returns.
  events.banned = [this, queue] {
    queue([this](TMainForm& m) {
      dialogs_.ShowMessage(&m, Q(texts::kBannedNow), Q(texts::kBannedTitle), MessageIcon::kError);
      Terminate();
    });
  };
  return events;
}

NetServiceEvents TCorvaneClient::QueuedServiceEvents() {
  QPointer<TMainForm> main = main_form_.get();
  // Starts from an empty table, unlike the dispatcher events, and is assigned before the
  // attachments see it.
  NetServiceEvents events;
  events.online_counters = [main](const OnlineCounters& c) {
    QMetaObject::invokeMethod(main, [main, c] {
      if (main) main->OnOnlineCounters(c.users, c.files);
    }, Qt::QueuedConnection);
  };
  events.points_changed = [main](std::int64_t total) {
    QMetaObject::invokeMethod(main, [main, total] {
      if (main) main->OnPointsChanged(total);
    }, Qt::QueuedConnection);
  };
  // The new-version notice goes to this object rather than the main window, because OnNewVersion
  // picks between the login window and the main window.
  events.newer_version = [this] { QMetaObject::invokeMethod(this, &TCorvaneClient::OnNewVersion, Qt::QueuedConnection); };
  return events;
}

void TCorvaneClient::BuildMainHooks() {
  // The return value of SendStatus is passed back to the main window.
  main_hooks_.request_status = [this](int status) { return login_client_->SendStatus(status, false); };
  // Going offline is status 0. The quitting flag is passed through.
  main_hooks_.send_offline = [this](bool quitting) { login_client_->SendStatus(0, quitting); };
  main_hooks_.heartbeat_period_ms = [](int nat_type) { return HeartbeatPeriodMs(nat_type); };
  main_hooks_.start_heartbeat = [this] { services_->StartHeartbeat(); };
  main_hooks_.start_keep_alive = [this] { services_->StartKeepAlive(KeepAliveMode::kPeriodic); };
  // Points count both toward the amount still to report and toward the running total.
  main_hooks_.add_points_to_report = [this](long long points) {
    state_.AddPointsToReport(points);
    state_.AddPointsTotal(points);
  };
  main_hooks_.first_show = [this] { FirstShowSteps(); };
  main_hooks_.show_system_message = [this] { ShowPendingSystemMessage(); };
  main_hooks_.new_version = [this] { OnNewVersion(); };
  main_hooks_.open_home_page = [this] {
    // No site option is given, so the address comes from the setting or from the main server host,
    // as community_site.h describes.
    platform::ShellOpen(CommunityHomePage({}, dm_->Servers().Main().host).toStdString());
  };
  main_hooks_.open_options = [this] { OpenOptions(0); };
  main_hooks_.show_about = [this] {
    // The About box gets the same address, and the home-page hook as the action for its link.
    app::ui::TFormAbout::ShowAbout(CommunityHomePage({}, dm_->Servers().Main().host), main_hooks_.open_home_page);
  };
  // Closing never waits for the service threads: one may be waiting on a
  // silent server. They end with the process (or this object).
  main_hooks_.close_transport = [this] {
    dm_->Session().SetTerminating(true);
    dm_->Close();
  };
  // User options are saved first, then login options, then each attachment's own state in the
  // order they were attached.
  main_hooks_.save_state = [this] {
    options_.SaveUserOptions();
    options_.SaveLoginOptions();
    for (const auto& attachment : attachments_) attachment->SaveState(*this);
  };
  // Starts a new copy of the program and does not end this one.
  main_hooks_.restart_program = [this] { platform::StartProgram(setup_.program_file, {}); };
  main_hooks_.terminate = [this] { Terminate(); };
}

app::ui::OptionsHooks TCorvaneClient::BuildOptionsHooks() {
  app::ui::OptionsHooks hooks;
  // The recheck uses the logged-in user's local address from the shared state.
  hooks.recheck_network_type = [this] { RecheckNatType(*dm_, state_, state_.Me().local_ip); };
  hooks.show_download_folder = [this](const fs::path& folder) {
    main_form_->Strip().SetDownloadFolder(QString::fromStdString(folder.string()));
  };
  hooks.register_domain = [this](const std::string& name) { RegisterOwnDomain(name); };
  return hooks;
}

void TCorvaneClient::AfterLogin() {
  // Copies are taken, so the rest of the method sees one consistent snapshot.
  const OwnUser me = state_.Me();
  const LoginValues values = state_.Values();
  user_folder_ = platform::UserFolder(me.account);
  const app::FontChoice font = app::InterfaceFont();
  options_.LoadUserOptions(user_folder_, font.name, font.size);
  std::error_code ignored;
  // A failure to create the Friends folder is ignored.
  fs::create_directories(user_folder_ / "Friends", ignored);

  TMainForm& main = *main_form_;
  main.SetLoggedIn(true);
  main.SetOwnIdentity(QString::fromStdString(me.account), QString::fromStdString(me.nickname));
  main.SetOwnStatus(me.status);
  main.OnNatTypeChanged(dm_->Session().NatType());
  main.SetDomainAddress(DomainAddress(values.domain));
  main.SetPoints(state_.PointsTotal());
  main.Strip().SetDownloadFolder(QString::fromStdString(options_.DownloadFolder().string()));
  main.OnOnlineCounters(values.online_users, values.shared_files);
  main.Tray().SetImageList(app::ui::TrayImages::kNormal);
  main.Tray().SetCycling(false);
  main.Tray().SetVisible(true);
  main.Tray().SetIndex(1);
  services_->LoadKeywordLists();
  // Attachments act on the filled main window before it becomes visible.
  for (const auto& attachment : attachments_) attachment->LoggedIn(*this);
  main.show();
}

void TCorvaneClient::FirstShowSteps() {
  // Attachments run before the client's own first-show steps.
  for (const auto& attachment : attachments_) attachment->FirstShown(*this);
  const std::string account = state_.Me().account;
  app::TSharedOptions(setup_.machine_folder).SetLastUserId(account);
  // Clears the user's Send folder tree.
  app::DeleteFolderTree((user_folder_ / "Send").string());
  app::PlayEventSound(*sounds_, app::kLogin, options_.user.play_sound, main_form_->StartupComplete());
  // The very first run for this desktop user starts the program with the session.
  if (!registry_.ValueExists(TLoginClient::kRegistryKey, "FirstRun")) {
    registry_.WriteString(TLoginClient::kRegistryKey, "FirstRun", "1");
    platform::SetAutoRun("Corvane", setup_.program_file);
  }
  // The first login of this account asks for a folder to share.
  const fs::path info = user_folder_ / "Info.ini";
  std::error_code ec;
  // If the check itself fails, ec is set and exists returns false, so the file is treated as
  // missing and the first-login question is asked.
  if (!fs::exists(info, ec)) {
    // The marker is written before the question, so the question comes once per account.
    std::ofstream(info) << "[FirstLogin]\nLogin=Login\n";
    dialogs_.ShowMessage(main_form_.get(), QStringLiteral("请您选择存放音乐最多的一个文件夹,做为大家一同分享的音乐文件夹!"),
                         QStringLiteral("岚川共享"), MessageIcon::kInformation);
    // The hook is optional. BuildMainHooks does not set it, so nothing happens unless something
    // else filled it.
    if (main_hooks_.add_share_folder) main_hooks_.add_share_folder();
  }
}

void TCorvaneClient::ShowPendingSystemMessage() {
  const std::string pending = dm_->Session().TakePendingSystemMessage();
  // No pending message means no window and no sound.
  if (pending.empty()) return;
  const app::UserOptions& own = options_.user;
  // Builds "name,colour,style,size". For example, name "Tahoma", colour "0", empty style and size
  // 9 give "Tahoma,0,,9". The three strings fill %1 to %3 and the integer fills %4.
  const QString own_font = QStringLiteral("%1,%2,%3,%4")
                               .arg(QString::fromStdString(own.msg_font_name), QString::fromStdString(own.msg_font_color),
                                    QString::fromStdString(own.msg_font_style))
                               .arg(own.msg_font_size);
  // The window is made without a parent and handed to the main form, which shows it through a
  // queued call.
  auto* window = new TSystemInfoForm(ParseSystemMessage(pending), own_font);
  main_form_->ShowMessageWindowQueued(window);
  app::PlayEventSound(*sounds_, app::kSystem, options_.user.play_sound, main_form_->StartupComplete());
}

void TCorvaneClient::OpenRegistration(TLoginForm& form) {
  // The wizard may report after the login window is gone, and the QPointer turns that report into
  // a no-op.
  QPointer<TLoginForm> login = &form;
  auto* wizard = new TNewUserForm(*dm_, setup_.system_folder, EditionFlag(setup_.program_folder), dialogs_, &form);
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  connect(wizard, &TNewUserForm::Registered, this, [login](const QString& account, const QString& password) {
    if (!login) return;
    // A newly registered account is filled in with auto-login on and logged in at once.
    login->SetLogin(account, password, true);
    login->TryLogin();
  });
  wizard->open();
}

void TCorvaneClient::OpenRecovery(TLoginForm& form) {
  QPointer<TLoginForm> login = &form;
  auto* window = new TFormSetNewPas(*dm_, dialogs_, &form);
  window->setAttribute(Qt::WA_DeleteOnClose);
  connect(window, &TFormSetNewPas::PasswordChanged, this, [login](const QString& account, const QString& password) {
    // The login window's own auto-login choice is kept.
    if (login) login->SetLogin(account, password, login->AutoLogin());
  });
  window->open();
}

void TCorvaneClient::OpenOptions(int page) {
  app::ui::ShowOptions(page, options_, state_.Values().domain, options_hooks_, dialogs_);
}

void TCorvaneClient::RegisterOwnDomain(const std::string& name) {
  // The watcher is owned by this object. Its finished handler runs on the UI thread and schedules
  // the watcher's deletion.
  auto* watcher = new QFutureWatcher<DomainOutcome>(this);
  connect(watcher, &QFutureWatcher<DomainOutcome>::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    // Used only by the default case below.
    const QString address = Q(texts::kDomainAddressHead) + DomainAddress(name);
    switch (watcher->result()) {
      case DomainOutcome::kTooMany:
        dialogs_.ShowMessage(nullptr, Q(texts::kTooManyDomains), Q(texts::kTooManyDomainsTitle), MessageIcon::kError);
        break;
      case DomainOutcome::kInvalid:
        dialogs_.ShowMessage(nullptr, Q(texts::kBadDomainHead) + QString::fromStdString(name) + Q(texts::kBadDomainTail),
                             Q(texts::kBadDomainTitle), MessageIcon::kError);
        break;
      case DomainOutcome::kRegistered:
        // The state keeps the normalised name, and the window shows the address built from the
        // name as typed.
        state_.SetDomain(NormalDomainName(name));
        main_form_->SetDomainAddress(DomainAddress(name));
        dialogs_.ShowMessage(nullptr, Q(texts::kDomainRegisterOkHead) + DomainAddress(name) + Q(texts::kDomainRegisterOkTail),
                             Q(texts::kDomainRegisterOkTitle), MessageIcon::kInformation);
        break;
      case DomainOutcome::kNoReply:
        dialogs_.ShowMessage(nullptr, Q(texts::kDomainNoReply), Q(texts::kErrorTitle), MessageIcon::kError);
        break;
      // Any other outcome gets the generic failure message.
      default:
        dialogs_.ShowMessage(nullptr, address + Q(texts::kDomainRegisterFailedTail), Q(texts::kDomainRegisterFailedTitle),
                             MessageIcon::kError);
    }
  });
  TClientCommandDM& dm = *dm_;
  const std::string account = state_.Me().account;
  const fs::path system_folder = setup_.system_folder;
  // The data module is captured by reference. The destructor drains the global pool before closing
  // the module. Copies of the name, account and folder are taken, and the registration file is
  // opened on the worker thread.
  watcher->setFuture(QtConcurrent::run([&dm, name, account, system_folder] {
    TMachineRegistrationFile machine_file(system_folder);
    return RegisterDomain(dm, name, account, machine_file);
  }));
}

// The notice goes to the login window while it is open; after an automatic
// login (no window) or once logged in, to the main window.
void TCorvaneClient::OnNewVersion() {
  // The login window and the main window tell it in their own words; either
  // way the updater takes over and this copy ends.
  TLoginForm* login = login_run_ ? login_run_->Form() : nullptr;
  if (login != nullptr) {
    dialogs_.ShowMessage(login, Q(texts::kNewVersion), Q(texts::kNewVersionTitle), MessageIcon::kInformation);
  } else {
    dialogs_.ShowMessage(main_form_.get(), Q(texts::kNewVersionMain), Q(texts::kNewVersionTitle),
                         MessageIcon::kInformation);
  }
  // The tray icon is hidden before the updater starts.
  main_form_->Tray().SetVisible(false);
  const fs::path updater = setup_.program_folder / "lofthaul";
  std::error_code ec;
  // A missing updater is not an error; the program just ends.
  if (fs::exists(updater, ec)) platform::StartProgram(updater, {});
  // Logged in: what is kept is written first (the shutdown ends the process).
  if (main_form_->LoggedIn()) main_form_->Quit();
  // Ends the process whenever the main form has not begun closing, for example when no one is
  // logged in.
  if (!main_form_->Closing()) Terminate();
}

void TCorvaneClient::Terminate() {
  // A supplied terminate callback replaces killing the process, as the "null" audio note for tests
  // suggests it is used there.
  if (setup_.terminate) {
    setup_.terminate();
  } else {
    app::KillOwnProcess();
  }
}

}  // namespace corvane::net::ui
