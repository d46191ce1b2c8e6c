/*
 * Connects the media components to the running client. Opened builds the player strip, giving it
 * hooks into the share index, the transfer component, the user's options and the dialogs, and
 * connects the transfer component's signals to it. Opened also builds the radio page, whose
 * list-ready events are posted back to the UI thread. LoggedIn builds the music page for the
 * logged-in account, rebuilds it when the account changes, and starts a radio list download when
 * the stored hot list is out of date. music_ and menu_net_ are always replaced together. SaveState
 * closes the player and saves the radio lists.
 */
#include "media/ui/media_attachment.h"

#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ui/main_form.h"
#include "media/media_files.h"
#include "media/radio_list_file.h"
#include "media/ui/form_music_info.h"
#include "media/ui/menu_net_actions.h"
#include "media/menu_file.h"
#include "media/ui/mpris_service.h"
#include "media/ui/music_menu_page.h"
#include "media/ui/player_form.h"
#include "media/ui/radio_page.h"
#include "net/site_url.h"
#include "net/ui/corvane_client.h"
#include "platform/shell_open.h"
#include "share/file_id.h"
#include "share/ui/download_folder_dialog.h"
#include "share/ui/shares_page.h"

namespace corvane::media::ui {
namespace {

constexpr const char* kPlayErrorTitle = "播放出错";
constexpr const char* kPlayErrorText =
    "播放出现错误,无法进行播放,请确定所播放的文件或地址是否存在或可用,\r\n"
    "或所播放的电台在现时间段是否有节目!\r\n\r\n出错原因:";
// This is the file name of the live-broadcast program, looked for in the program folder.
constexpr const char* kLiveProgram = "CvNJ";
// The share page keeps a file row's FileID and a folder node's path here.
constexpr int kShareRowRole = Qt::UserRole + 1;

// Joins the site's base URL, built from the main server's host, with a path such as
// "/online/radio.asp".
std::string SiteAddress(net::ui::TCorvaneClient& client, const char* path) {
  return net::SiteBaseUrl({}, client.Dm().Servers().Main().host) + path;
}

}  // namespace

TMediaAttachment::~TMediaAttachment() = default;

TMediaAttachment::TMediaAttachment(share::ui::TShareAttachment& shares, share::ui::TTransferAttachment& transfers)
    : shares_(shares), transfers_(transfers) {}

void TMediaAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  // Kept for ShowMusicPage, ShowMusicInfo and StartLiveBroadcast, so those methods depend on
  // Opened having run first.
  client_ = &client;
  app::ui::TMainForm& main = client.MainForm();
  PlayerFormHooks hooks;
  // Returns nothing when the share database is closed or no indexed file has that FileID.
  hooks.find_local = [this](const std::string& file_id) -> std::optional<std::string> {
    if (!shares_.DatabaseOpen()) return std::nullopt;
    const std::optional<share::TAFile> file = shares_.Index().FindByFileID(file_id);
    if (!file) return std::nullopt;
    return file->path;
  };
  // The options are read again on every call, so changes the user makes take effect straight away.
  hooks.options = [&client] {
    return PlayOptions{.random_play = client.Options().user.random_play, .play_only = client.Options().user.play_only};
  };
  hooks.show_play_error = [&client, &main](const QString& reason) {
    // An empty reason is replaced by "未知." before being added to the message.
    const QString why = reason.isEmpty() ? QStringLiteral("未知.") : reason;
    client.Dialogs().ShowMessage(&main, QString::fromUtf8(kPlayErrorText) + why, QString::fromUtf8(kPlayErrorTitle),
                                 app::ui::MessageIcon::kWarning);
  };
  // An empty target, which is what listen_target returns for a name that is not a bare file name,
  // refuses the listen. The download starts only if AddDownload accepts it.
  hooks.listen_start = [this](const TAMusic& item, const std::string& target) {
    if (target.empty()) return false;
    share::TTCPTransFile& transfer = transfers_.Transfer();
    if (!transfer.AddDownload(item.Key(), target, "", share::DownType::kListening, true, 0, "",
                              static_cast<std::uint64_t>(item.size)))
      return false;
    transfer.StartDownload(item.Key());
    return true;
  };
  hooks.listen_cancel = [this](const std::string& key) { transfers_.Transfer().CancelDownload(key); };
  hooks.listen_continue = [this](const std::string& key) { transfers_.Transfer().RequestContinuePlay(key); };
  hooks.listen_progress = [this](const std::string& key) -> std::optional<ListenProgress> {
    const auto progress = transfers_.Transfer().GetDownloadProgress(key);
    if (!progress) return std::nullopt;
    return ListenProgress{progress->bytes_received, static_cast<std::int64_t>(progress->size), progress->bytes_in_order,
                          progress->bytes_last_second};
  };
  // The item's name came from another user: a bare file name or nothing.
  hooks.listen_target = [this](const TAMusic& item) {
    // Returns an empty string here, which listen_start then turns down.
    if (!share::IsBareFileName(item.name)) return std::string();
    return (transfers_.DefaultDownloadFolder() / item.name).string();
  };
  hooks.list_changed = [this] {
    // music_ is null until the first login, and list changes made before then are dropped.
    if (music_) music_->OnPlayListChanged();
  };
  hooks.engine_missing = [&client, &main] {
    if (client.Dialogs().Ask(&main,
                             QStringLiteral("您机器上未安装RealPlay,网络电台需要RealPlay插件支持,是否立即下载安装?"),
                             QStringLiteral("出错")))
      platform::ShellOpen(SiteAddress(client, "/download/RealPlay10.rar"));
  };
  // radio_ is assigned further down in Opened. These hooks read it when they are called, not when
  // they are made.
  hooks.step_station = [this](int offset) { radio_->StepStation(offset); };
  hooks.station_titled = [this](const std::string& address, const std::string& title) {
    radio_->StationTitled(address, title);
  };
  player_ = new TPlayerForm(client.AudioOutput(), std::move(hooks), &main.PlayerPanel());
  // Using player_ as the context object disconnects these handlers when the player strip is
  // destroyed.
  QObject::connect(&transfers_, &share::ui::TTransferAttachment::PlayOnline, player_,
                   [this](const QString& file_id, const QString& file, bool continu) {
                     player_->Logic().NotifyPlayOnline(file_id.toStdString(), file.toStdString(), continu);
                   });
  QObject::connect(&transfers_, &share::ui::TTransferAttachment::AddToPlayList, player_,
                   [this](const QString& name, qint64 size) {
                     // Before the music page is built MenuNet() is null, and the file is not
                     // added.
                     if (TMenuNetActions* net = MenuNet()) net->AddToChosenMenu(name.toStdString(), size);
                   });
  transfers_.SetListenHook([this](const share::TAFile& file) {
    using Result = share::ui::TTransferAttachment::ListenResult;
    // A file that cannot be listened to online is reported without touching the player. Otherwise
    // the result depends on whether playback actually began.
    if (!CanListenOnline(file.name, file.size)) return Result::kNotListenable;
    Player& player = player_->Logic();
    player.StartOnlineListen(NetworkMusic(file.name, file.size));
    return player.Listening() ? Result::kStarted : Result::kNotStarted;
  });
  main.PlayerPanel().layout()->addWidget(player_);
  QObject::connect(&transfers_, &share::ui::TTransferAttachment::DownloadFinished, player_,
                   [this, &client](const QString& path, qint64 size) {
                     if (music_) music_->OnDownloadFinished(path.toStdString(), size, client.Options().user.add_downloads_to_play);
                   });
  // The MPRIS service is parented to player_, so it is destroyed along with it.
  mpris_ = new TMprisService(*player_, [&main] { main.RestoreFromTray(); }, player_);

  QWidget* radio_host = main.Pages().findChild<QWidget*>(QStringLiteral("radioPage"));
  RadioPageHooks radio;
  radio.play = [this](const std::string& url, const std::string& station) {
    player_->Logic().PlayRadioUrl(url, station);
  };
  radio.list_busy = [&client] { return client.Services().RadioBusy(); };
  radio.start_list_download = [&client](bool old_list) { client.Services().StartRadioListDownload(old_list); };
  // Programme pages and the site's radio page open in a new page of the
  // browser, where the stations chosen on them reach the radio page.
  radio.open_page = [&client](const QString& address) {
    if (client.Hooks().open_in_new_page) client.Hooks().open_in_new_page(address);
  };
  radio.show_page = [&main, radio_host] {
    main.Pages().setCurrentWidget(radio_host);
    main.RestoreFromTray();
  };
  radio_ = new TRadioPage(client.ProgramFolder(), QString::fromStdString(SiteAddress(client, "/online/radio.asp")),
                          client.Dialogs(), std::move(radio), radio_host);
  (new QVBoxLayout(radio_host))->addWidget(radio_);
  radio_host->layout()->setContentsMargins(0, 0, 0, 0);
  // The ready event can come from the service thread, so the call is queued to the page's thread.
  // The QPointer skips the call if the page has been destroyed by the time it runs.
  QPointer<TRadioPage> page = radio_;
  points.service_events.radio_list_ready = [page](bool old_list) {
    QMetaObject::invokeMethod(page, [page, old_list] {
      if (page) page->OnListReady(old_list);
    }, Qt::QueuedConnection);
  };

  // The copy commands check music_ when they are triggered, so they can be added before any login.
  AddPlayerDriveCommands();
  // The action uses radio_ as its context object, so it is disconnected when the radio page goes
  // away.
  QAction* live = main.SettingsMenu()->addAction(QStringLiteral("岚川NJ在线直播"), radio_, [this] { StartLiveBroadcast(); });
  live->setObjectName(QStringLiteral("liveBroadcastAction"));
}

void TMediaAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  // A second login with the same account keeps the existing page and its tree.
  if (!music_ || music_account_ != client.State().Me().account) BuildMusicPage(client);
  // The login names the hot list's current version.
  if (ReadHotListVersion(client.ProgramFolder() / kRadioHotFile) < client.State().Values().radio_version)
    client.Services().StartRadioListDownload(false);
}

void TMediaAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  // Both pointers are checked because SaveState can run without Opened having built them.
  if (player_) player_->ClosePlayer();
  if (radio_) radio_->Save();
}

void TMediaAttachment::BuildMusicPage(net::ui::TCorvaneClient& client) {
  app::ui::TMainForm& main = client.MainForm();
  QWidget* host = main.Pages().findChild<QWidget*>(QStringLiteral("playerPage"));
  // Without a player page host nothing is built, and the old music_ and menu_net_ are left in
  // place.
  if (!host) return;
  // This must happen before music_ is deleted on the next line.
  menu_net_.reset();  // it holds the old page's tree
  delete music_;
  const net::OwnUser me = client.State().Me();
  // The account is recorded so LoggedIn can tell whether a later login needs a rebuild.
  music_account_ = me.account;
  MusicPageHooks hooks;
  hooks.play_options = [&client] {
    return PlayOptions{.random_play = client.Options().user.random_play, .play_only = client.Options().user.play_only};
  };
  hooks.set_play_options = [&client](const PlayOptions& options) {
    client.Options().user.random_play = options.random_play;
    client.Options().user.play_only = options.play_only;
  };
  hooks.ask_download_folder = [this, &client](const QString& name) {
    return share::ui::AskDownloadFolder(music_, client, transfers_.DefaultDownloadFolder(), name);
  };
  hooks.download = [this](const TAMusic& item, const std::string& destination, bool search) {
    share::TTCPTransFile& transfer = transfers_.Transfer();
    // When search is false the download is only queued, not started.
    if (!transfer.AddDownload(item.Key(), destination, "", share::DownType::kNormal, true, 0, "",
                              static_cast<std::uint64_t>(item.size)))
      return false;
    if (search) transfer.StartDownload(item.Key());
    return true;
  };
  hooks.find_shared = [this](const std::string& key) -> std::optional<std::string> {
    if (!shares_.DatabaseOpen()) return std::nullopt;
    const std::optional<share::TAFile> file = shares_.Index().FindByFileID(key);
    if (!file) return std::nullopt;
    return file->path;
  };
  hooks.show_page = [this](const char* page) {
    // Only "musicPage" is handled here; any other page name goes to the transfer component.
    if (std::string_view(page) == "musicPage") {
      ShowMusicPage();
    } else {
      transfers_.ShowPage(page);
    }
  };
  hooks.open_forum = [this](const QString& address) {
    if (menu_actions_.open_forum) menu_actions_.open_forum(address);
  };
  hooks.show_music_info = [this] { ShowMusicInfo(); };
  hooks.choose_files = [this](const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileNames(music_, title, start, filter);
  };
  hooks.upload = [this](TAMusicList& menu) {
    if (menu_actions_.upload) menu_actions_.upload(menu);
  };
  // Each account has its own menu tree, kept under the user folder.
  auto tree = std::make_unique<MenuTree>(client.UserFolder() / kPlayMenuFolder, me.account, me.nickname);
  music_ = new TMusicMenuPage(std::move(tree), player_->Logic(), client.Dialogs(), std::move(hooks), host);
  MenuNetHooks net_hooks;
  net_hooks.own_account = [&client] { return client.State().Me().account; };
  net_hooks.points = [&client] { return client.State().PointsTotal(); };
  net_hooks.send_to_server = [&client](const std::string& record) {
    const net::Endpoint server = client.Dm().Servers().Main();
    client.Dm().SendCommand(server.host, server.port, record, false);
  };
  net_hooks.browser_address = [this] { return menu_actions_.browser_address ? menu_actions_.browser_address() : QString(); };
  net_hooks.show_menu = [this](TAMusicList& menu) {
    music_->RebuildTree();
    music_->SelectMenu(menu);
    ShowMusicPage();
  };
  // A site song downloads, when it must, into the download folder's "音乐".
  net_hooks.listen = [this](const std::string& name, std::int64_t size) {
    // For example, the name "a.mp3" gives the path <download folder>/音乐/a.mp3.
    music_->AddToListenedMenu(name, size, (transfers_.DefaultDownloadFolder() / "音乐" / name).string(), std::nullopt);
  };
  // The accessor asks music_ for its tree on every call instead of keeping a reference to it.
  menu_net_ = std::make_unique<TMenuNetActions>([this]() -> MenuTree& { return music_->Tree(); }, client.Dialogs(),
                                                client.MachineFolder(), std::move(net_hooks), music_);
  // A host that already has a layout keeps it, so rebuilding adds the new page to the existing
  // layout.
  auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(music_);
}

void TMediaAttachment::AddPlayerDriveCommands() {
  share::ui::TSharesPage* page = transfers_.SharesPage();
  // The commands are added only when the share page exists and contains a menu named "shareMenu".
  QMenu* menu = page ? page->findChild<QMenu*>(QStringLiteral("shareMenu")) : nullptr;
  if (!menu) return;
  menu->addSeparator();
  QAction* files = menu->addAction(QStringLiteral("复制所选音乐到\"MP3播放器\"中"));
  files->setObjectName(QStringLiteral("copySelectedToPlayer"));
  QObject::connect(files, &QAction::triggered, page, [this, page] {
    // Nothing happens without a music page or an open database. Selected rows whose FileID is not
    // in the index are skipped.
    if (!music_ || !shares_.DatabaseOpen()) return;
    std::vector<std::filesystem::path> paths;
    for (const QTreeWidgetItem* row : page->Files()->selectedItems()) {
      const auto file = shares_.Index().FindByFileID(row->data(0, kShareRowRole).toString().toStdString());
      if (file) paths.emplace_back(file->path);
    }
    music_->CopyToPlayer(paths);
  });
  QAction* folder = menu->addAction(QStringLiteral("复制此共享目录到\"MP3播放器\"中"));
  folder->setObjectName(QStringLiteral("copyFolderToPlayer"));
  QObject::connect(folder, &QAction::triggered, page, [this, page] {
    const QTreeWidgetItem* node = page->Tree()->currentItem();
    if (!music_ || !node) return;
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // Folders that deny permission are skipped. The first other error ends the walk, and the files
    // collected up to that point are still copied.
    for (auto it = std::filesystem::recursive_directory_iterator(
             node->data(0, kShareRowRole).toString().toStdString(),
             std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file(error)) paths.push_back(it->path());
    music_->CopyToPlayer(paths);
  });
}

void TMediaAttachment::SiteMusic(int kind, const QString& text) {
  // Before the music page is built menu_net_ is null, and the call does nothing.
  if (menu_net_) menu_net_->SiteMusic(kind, text);
}

void TMediaAttachment::ShowMusicPage() {
  if (!client_ || !music_) return;
  app::ui::TMainForm& main = client_->MainForm();
  if (QWidget* host = main.Pages().findChild<QWidget*>(QStringLiteral("playerPage"))) main.Pages().setCurrentWidget(host);
}

TFormMusicInfo* TMediaAttachment::ShowMusicInfo() {
  // Returns null when there is no player or its list is empty. The window has no parent and
  // deletes itself when closed.
  if (!player_ || player_->List().Count() == 0) return nullptr;
  auto* window = new TFormMusicInfo(player_->List(), client_->Dialogs());
  window->show();
  return window;
}

void TMediaAttachment::OpenWebStation(int kind, const QString& text) {
  // A kind of 1 means an address; any other value is treated as a query.
  radio_->OnWebStation(kind == 1 ? WebStationText::kAddress : WebStationText::kQuery, text);
}

void TMediaAttachment::StartLiveBroadcast() {
  const std::filesystem::path program = client_->ProgramFolder() / kLiveProgram;
  std::error_code error;
  // A failed status check counts the same as a missing file, so the download is offered.
  if (std::filesystem::is_regular_file(program, error)) {
    platform::StartProgram(program, {});
    return;
  }
  const QString question = QStringLiteral("找不到岚川NJ插件,无法自动运行! 文件名: ") + QString::fromStdString(program.string()) +
                           QStringLiteral("\r\n请确定是否安装了岚川NJ插件或岚川NJ插件是否和岚川安装在同一目录。\r\n\r\n"
                                          "是否现在下载岚川NJ插件安装包?");
  // The installer's address opens only if the user answers yes.
  if (client_->Dialogs().Ask(&client_->MainForm(), question, QStringLiteral("找不到插件")))
    platform::ShellOpen(SiteAddress(*client_, "/NewVer/CorvaneNJ.exe"));
}

}  // namespace corvane::media::ui
