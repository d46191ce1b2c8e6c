/*
 * Connects one TTCPTransFile to the running client, the share index, the contact list and the
 * transfer pages. Opened builds the component with its events and wraps the dispatcher,
 * main-window, options and share hooks so each earlier handler still runs first. It then builds
 * the pages and the periodic timer. LoggedIn pushes the account, folders and limits, loads the
 * saved download list, and starts the component and the timer. Events that touch windows are
 * re-posted as queued calls onto this object's thread, and indexing runs on QtConcurrent workers
 * whose watchers report back here. StopForShutdown and ShutdownComponent end the transfers.
 */
#include "share/ui/transfer_attachment.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <system_error>

#include "app/net_address.h"
#include "app/text_list.h"
#include "app/ui/main_form.h"
#include "app/ui/status_strip.h"
#include "contacts/ui/contacts_attachment.h"
#include "contacts/ui/friend_page.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "share/file_id.h"
#include "share/friend_browse.h"
#include "share/share_index.h"
#include "share/trans_file_binding.h"
#include "share/transfer_rows.h"
#include "share/transfer_shutdown.h"
#include "share/ui/friend_shares_page.h"
#include "share/ui/search_page.h"
#include "share/ui/share_attachment.h"
#include "share/ui/shares_page.h"
#include "share/ui/transfers_page.h"

namespace corvane::share::ui {
namespace fs = std::filesystem;

namespace {

// Adds an other-user file's holder as a source, its address refreshed from
// the contact list when it is a contact.
void OfferHolder(TTCPTransFile& transfer, const contacts::TAllGroups& groups, const TAFile& holder) {
  std::string ip = holder.owner_ip;
  int port = holder.owner_port;
  int nat_type = holder.owner_nat_type;
  bool same_lan = holder.owner_same_lan;
  // A contact's current address, port, NAT type and LAN flag win over the ones carried in the file
  // record; an account that is no contact is offered with the record's own values.
  if (const auto peer = groups.GetPeerAddress(holder.owner_account)) {
    ip = peer->ip;
    port = peer->port;
    nat_type = peer->nat_type;
    same_lan = peer->same_lan;
  }
  transfer.OfferSource(holder.file_id, net::ParseNumber(holder.owner_account, 0), "", same_lan, port, ip,
                       nat_type);
}

}  // namespace

TTransferAttachment::TTransferAttachment(contacts::ui::TContactsAttachment& contacts, TShareAttachment& shares)
    : contacts_(contacts), shares_(shares) {}

// The pages were built with a reference to this object, so they are deleted before the component
// shuts down. A QPointer is null when its page is already gone or was never built, and deleting
// null does nothing.
TTransferAttachment::~TTransferAttachment() {
  delete friend_shares_page_.data();
  delete search_page_.data();
  delete transfers_page_.data();
  delete shares_page_.data();
  ShutdownComponent();
}

TSearchPage* TTransferAttachment::SearchPage() const { return search_page_; }

TTransfersPage* TTransferAttachment::TransfersPage() const { return transfers_page_; }

TSharesPage* TTransferAttachment::SharesPage() const { return shares_page_; }

TFriendSharesPage* TTransferAttachment::FriendSharesPage() const { return friend_shares_page_; }

void TTransferAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  client_ = &client;
  TTCPTransFile::Seams seams;
  TTCPTransFile::Events events = BuildEvents(client);
  UseContactsForPeers(events, seams, contacts_.Groups());
  // The component must exist before the hooks below are wrapped, because each of their lambdas
  // reaches it through transfer_.
  transfer_ = std::make_unique<TTCPTransFile>(std::move(events), std::move(seams), TTCPTransFile::Timing{},
                                              MsClock{});
  BindTransferHooks(client.Dm(), *transfer_);

  UseTransferInDispatcher(points.dispatcher, *transfer_);
  // Each hook is chained: the previous handler is copied into the lambda and called first, so
  // handlers set by other attachments keep running.
  auto earlier_nat = points.dispatcher.apply_nat_type;
  points.dispatcher.apply_nat_type = [this, earlier_nat](int nat_type) {
    if (earlier_nat) earlier_nat(nat_type);
    transfer_->SetOwnNatType(nat_type);
  };
  auto earlier_stop = points.main.stop_transfers;
  points.main.stop_transfers = [this, earlier_stop] {
    if (earlier_stop) earlier_stop();
    StopForShutdown();
  };
  auto earlier_push = points.options.push_transfer_settings;
  points.options.push_transfer_settings = [this, earlier_push](int channels, int bandwidth_k,
                                                               bool download_while_listening) {
    if (earlier_push) earlier_push(channels, bandwidth_k, download_while_listening);
    transfer_->SetUploadChannels(channels);
    transfer_->SetBandwidth(bandwidth_k);
    transfer_->SetDownloadWhileListening(download_while_listening);
  };
  points.main.page_command = [this](int kind, const QString& text) { OnPageCommand(kind, text); };
  points.main.add_share_folder = [this] {
    if (shares_page_) shares_page_->AddFolder();
  };
  auto earlier_share_file = points.events.share_file;
  points.events.share_file = [this, earlier_share_file](const std::string& name, const std::string& subfolder) {
    if (earlier_share_file) earlier_share_file(name, subfolder);
    // The names are converted from wire text before queuing, so OnServerNamedFile runs on this
    // object's thread with display text.
    QMetaObject::invokeMethod(
        this, [this, name = net::FromWireText(name), subfolder = net::FromWireText(subfolder)] {
          OnServerNamedFile(name, subfolder);
        }, Qt::QueuedConnection);
  };
  BuildPages(client);
  // The timer is only created here; LoggedIn starts it and StopForShutdown stops it. Each tick
  // passes a draw from 0 to 4 (bounded(5)) to the periodic work.
  periodic_timer_ = new QTimer(this);
  periodic_timer_->setInterval(PeriodicShareWork::kTickMs);
  connect(periodic_timer_, &QTimer::timeout, this,
          [this] { OnPeriodicTick(static_cast<int>(QRandomGenerator::global()->bounded(5))); });
  // Index status texts and change notices are queued to this thread; a change rebuilds the shares
  // page only while it still exists.
  shares_.Events().status = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { ShowStatus(QString::fromStdString(text)); }, Qt::QueuedConnection);
  };
  shares_.Events().changed = [this] {
    QMetaObject::invokeMethod(this, [this] {
      if (shares_page_) shares_page_->Rebuild();
    }, Qt::QueuedConnection);
  };
}

TTCPTransFile::Events TTransferAttachment::BuildEvents(net::ui::TCorvaneClient& client) {
  TTCPTransFile::Events events;
  net::TClientCommandDM& dm = client.Dm();
  UseTransport(events, dm);
  net::LoginState& state = client.State();
  // The login state is captured by reference, so the account is read at each call rather than
  // fixed when the events are built.
  UseServerForHolders(events, dm, [&state] { return state.Me().account; });
  events.on_get_file_dir = [this](const std::string& file_id) { return FileDirFor(file_id); };
  // Component events raised on its own threads are re-posted as queued calls with copied values,
  // so the handlers run on the UI thread.
  events.on_down_statu = [this](int status, std::int32_t value) {
    QMetaObject::invokeMethod(this, [this, status, value] { OnDownStatu(status, value); }, Qt::QueuedConnection);
  };
  events.on_play_online = [this](const std::string& file_id, const std::string& file, bool continu) {
    QMetaObject::invokeMethod(
        this, [this, id = QString::fromStdString(file_id), path = QString::fromStdString(file), continu] {
          emit PlayOnline(id, path, continu);
        }, Qt::QueuedConnection);
  };
  events.on_down_finish = [this](const std::string& path, std::int64_t size, int type, const std::string& delivered) {
    QMetaObject::invokeMethod(
        this, [this, path, size, type, delivered] { OnDownFinished(path, size, type, delivered); },
        Qt::QueuedConnection);
  };
  return events;
}

std::string TTransferAttachment::FileDirFor(const std::string& file_id) {
  // A request counts as the update package only when the login values name a bare file with a
  // positive size and the lowercased id equals MakeFileID of that name and size; that file is
  // served from the program's Up folder.
  const net::LoginValues values = client_->State().Values();
  if (IsBareFileName(values.package_name) && values.package_size > 0 &&
      app::AsciiLower(file_id) ==
          MakeFileID(values.package_name, static_cast<std::uint64_t>(values.package_size))) {
    const fs::path package = client_->ProgramFolder() / "Up" / values.package_name;
    std::error_code error;
    // A package that is not a regular file yields an empty path and does not fall through to the
    // share index.
    return fs::is_regular_file(package, error) ? package.string() : std::string();
  }
  return shares_.Index().GetFileDir(file_id);
}

void TTransferAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  const net::OwnUser me = client.State().Me();
  const app::UserOptions& options = client.Options().user;
  // The settings are pushed before the saved download list is loaded and the component started, so
  // restored downloads run under this login's account, folders and limits.
  transfer_->SetOwnAccount(net::ParseNumber(me.account, 0));
  transfer_->SetOwnNatType(client.Dm().Session().NatType());
  transfer_->SetBandwidth(options.max_bandwidth_k);
  transfer_->SetUploadChannels(options.max_channels);
  transfer_->SetDownloadWhileListening(options.download_while_listening);
  work_folder_ = client.UserFolder();
  transfer_->SetWorkFolder(work_folder_);
  transfer_->SetProgramFolder(client.ProgramFolder());
  // The source limit follows the points total; OnDownFinished recomputes it after each charge.
  transfer_->SetSourceLimit(TTCPTransFile::SourceLimitFromPoints(client.State().PointsTotal()));
  ApplyActiveLimit();
  transfer_->LoadDownloadList();
  transfer_->Start();
  // The share tree, the transfers refresh and the periodic timer start only once the component
  // runs.
  if (shares_page_) shares_page_->Rebuild();
  if (transfers_page_) transfers_page_->StartRefresh();
  periodic_timer_->start();
}

void TTransferAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) { ShutdownComponent(); }

int TTransferAttachment::ApplyActiveLimit() {
  // Example: 99 indexed music files give 2 active downloads, and 100 or more give 4. The value is
  // kept for ActiveLimit and passed to the component.
  active_limit_ = shares_.Index().CountMusic() >= kMusicForLargeLimit ? kActiveLimitLarge : kActiveLimitSmall;
  transfer_->SetActiveLimit(active_limit_);
  return active_limit_;
}

fs::path TTransferAttachment::DefaultDownloadFolder() const {
  return client_->Options().DownloadFolder() / kDefaultShareName;
}

bool TTransferAttachment::DownloadFile(const TAFile& file, const std::vector<TAFile>& other_holders,
                                       const std::string& folder, bool start) {
  // Another user's name for the file: never a path of its own.
  if (!IsBareFileName(file.name)) return false;
  // An empty folder means the default one. A create_directories failure is only recorded in the
  // error_code, which leaves the decision to AddDownload.
  const fs::path target_folder = folder.empty() ? DefaultDownloadFolder() : fs::path(folder);
  std::error_code error;
  fs::create_directories(target_folder, error);
  const std::string destination = (target_folder / file.name).string();
  // A refused add returns false before any source is offered.
  if (!transfer_->AddDownload(file.file_id, destination, "", DownType::kNormal, start,
                              net::ParseNumber(file.owner_account, 0), "", static_cast<std::uint64_t>(file.size)))
    return false;
  // A download added without starting gets no sources now.
  if (!start) return true;
  transfer_->StartDownload(file.file_id);
  const contacts::TAllGroups& groups = contacts_.Groups();
  // The owner is offered first, then each other holder in order.
  OfferHolder(*transfer_, groups, file);
  for (const TAFile& holder : other_holders) OfferHolder(*transfer_, groups, holder);
  return true;
}

TTransferAttachment::ListenResult TTransferAttachment::ListenTo(const TAFile& file,
                                                                const std::vector<TAFile>& other_holders) {
  // Nothing starts when the player part has set no hook or when the name holds a path. Sources are
  // offered only after kStarted; kNotListenable and kNotStarted are returned as they are.
  if (!listen_ || !IsBareFileName(file.name)) return ListenResult::kNotStarted;
  const ListenResult result = listen_(file);
  if (result != ListenResult::kStarted) return result;
  const contacts::TAllGroups& groups = contacts_.Groups();
  OfferHolder(*transfer_, groups, file);
  for (const TAFile& holder : other_holders) OfferHolder(*transfer_, groups, holder);
  return result;
}

void TTransferAttachment::ShowStatus(const QString& text) {
  if (client_) client_->MainForm().Strip().SetStatusText(text);
}

void TTransferAttachment::ShowPage(const char* name) {
  if (!client_) return;
  QTabWidget& pages = client_->MainForm().Pages();
  // A name with no matching child page leaves the current page unchanged.
  if (QWidget* page = pages.findChild<QWidget*>(QLatin1String(name))) pages.setCurrentWidget(page);
}

void TTransferAttachment::OnPageCommand(int kind, const QString& text) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
      // Kinds 0 to 2 map directly onto SearchKind values.
      if (search_page_) search_page_->StartSearch(static_cast<SearchKind>(kind), text);
      break;
    case 20: ShowPage("searchPage"); break;
    case 30: ShowPage("friendsPage"); break;
    case 40: ShowPage("sharesPage"); break;
    case 41:
      if (shares_page_) shares_page_->AddFolder();
      break;
    case 42:
      if (transfers_page_) transfers_page_->OpenDownloadFolder();
      break;
    case 50: ShowPage("transfersPage"); break;
    // Unknown kinds return here, so only handled kinds reach the status line below.
    default: return;
  }
  // After every handled kind, the status line shows the search box's current text as the keyword
  // being looked up.
  if (search_page_)
    ShowStatus(QStringLiteral("正在查找关键字 ") + search_page_->KeywordBox()->currentText() + QStringLiteral("..."));
}

void TTransferAttachment::OnServerNamedFile(const std::string& file_name, const std::string& subfolder) {
  ShareIndex& index = shares_.Index();
  // Indexing waits on the database, so it runs on a worker. The watcher's finished signal brings
  // the result back to this thread: a true result emits SharesChanged, and the search page shows
  // the index's added and failed server-file counts. The index is captured by reference, so the
  // share attachment must outlive the work.
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, &index] {
    watcher->deleteLater();
    if (watcher->result()) emit SharesChanged();
    const ServerFileCounts counts = index.ServerFiles();
    if (search_page_) search_page_->ShowServerAdds(counts.added, counts.failed);
  });
  watcher->setFuture(
      QtConcurrent::run([&index, file_name, subfolder] { return index.AddServerNamedFile(file_name, subfolder); }));
}

void TTransferAttachment::OnPeriodicTick(int draw) {
  const app::UserOptions& options = client_->Options().user;
  // PeriodicShareWork uses the two user options and the draw to decide which of the three jobs
  // this tick runs.
  const TickWork work = periodic_.Tick(options.auto_redownload, options.auto_check_files, draw);
  if (work.retry_stalled) transfer_->RetryStalledDownloads();
  if (work.save_download_list) transfer_->SaveDownloadList();
  if (work.refresh_shares) shares_.Index().RefreshAllFolders();
}

void TTransferAttachment::OnDownStatu(int status, std::int32_t value) {
  switch (status) {
    case 0: ++counters_.finished; break;
    case 1: ++counters_.failed; break;
    case 2:
      // Bytes become whole megabytes by integer division, so 3,000,000 bytes add 2 and the
      // remainder is dropped. Once the total passes kUploadedMbWrap it starts again at 0.
      counters_.uploaded_mb += value / 1048576;
      if (counters_.uploaded_mb > kUploadedMbWrap) counters_.uploaded_mb = 0;
      break;
    default: break;
  }
}

void TTransferAttachment::OnDownFinished(const std::string& path, std::int64_t size, int type,
                                         const std::string& delivered) {
  net::LoginState& state = client_->State();
  // The download's cost leaves the shown total now and the server's with the
  // next heartbeat.
  const int cost = DownloadCost(size);
  // The shown total and the amount still to report drop by the same cost. The main window and the
  // component's source limit then follow the new total.
  state.AddPointsTotal(-cost);
  state.AddPointsToReport(-cost);
  client_->MainForm().OnPointsChanged(state.PointsTotal());
  transfer_->SetSourceLimit(TTCPTransFile::SourceLimitFromPoints(state.PointsTotal()));
  // A type-4 finish is answered to the main server with a record carrying the own account and the
  // delivered text. It is neither checked on disk nor indexed.
  if (type == 4) {
    net::TClientCommandDM& dm = client_->Dm();
    const net::Endpoint server = dm.Servers().Main();
    dm.SendCommand(server.host, server.port,
                   net::RecordBuilder(17).Add(79, "1").Add(51, state.Me().account).Add(134, delivered).Take(), false);
    return;
  }
  std::error_code error;
  // A finished path that is not a regular file ends here with no announcement.
  if (!fs::is_regular_file(path, error)) return;
  // The update package is the updater's; listening and normal downloads are
  // shared and announced.
  if (type == static_cast<int>(DownType::kUpdatePackage)) return;
  // Listeners get the path before indexing starts. SharesChanged follows only when the worker
  // reports the file added, and BuildPages connects that signal to the shares page's Rebuild.
  emit DownloadFinished(QString::fromStdString(path), size);
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
    watcher->deleteLater();
    if (watcher->result()) emit SharesChanged();
  });
  ShareIndex& index = shares_.Index();
  watcher->setFuture(QtConcurrent::run([&index, path, delivered] { return index.AddFinishedDownload(path, delivered); }));
}

void TTransferAttachment::BuildPages(net::ui::TCorvaneClient& client) {
  app::ui::TMainForm& main = client.MainForm();
  // Each page goes into the main window's page with that object name, using its existing layout or
  // a new vertical one, with zero margins either way. A missing holder leaves the page unplaced.
  auto place = [&main](const char* name, QWidget* page) {
    QWidget* holder = main.Pages().findChild<QWidget*>(QLatin1String(name));
    if (!holder) return;
    auto* layout = holder->layout() ? holder->layout() : new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
  };
  search_page_ = new TSearchPage(*this, client);
  place("searchPage", search_page_);
  transfers_page_ = new TTransfersPage(*this, client);
  place("transfersPage", transfers_page_);
  shares_page_ = new TSharesPage(*this, shares_, client);
  place("sharesPage", shares_page_);
  connect(this, &TTransferAttachment::SharesChanged, shares_page_, &TSharesPage::Rebuild);
  BuildFriendSharesPage(client);
}

void TTransferAttachment::BuildFriendSharesPage(net::ui::TCorvaneClient& client) {
  contacts::ui::TFriendPage* friends = contacts_.Page();
  // Without the friend page, no friend shares page is built and browse_shares keeps its earlier
  // handler unwrapped.
  if (friends == nullptr) return;
  friend_shares_page_ = new TFriendSharesPage(*this, contacts_, client);
  friends->ShareArea()->addWidget(friend_shares_page_);
  contacts::ui::FriendTreeHooks& hooks = contacts_.Hooks();
  auto earlier = hooks.browse_shares;
  hooks.browse_shares = [this, earlier](const std::string& user_name, bool online) {
    if (earlier) earlier(user_name, online);
    if (friend_shares_page_) friend_shares_page_->Browse(user_name, online);
  };
}

void TTransferAttachment::StopForShutdown() {
  // Only the first call acts, and it does nothing when the component was never created. An empty
  // work folder, as before any login, skips stopping the transfers, but the refresh and the timer
  // still stop.
  if (stopped_ || !transfer_) return;
  stopped_ = true;
  if (transfers_page_) transfers_page_->StopRefresh();
  if (periodic_timer_) periodic_timer_->stop();
  if (!work_folder_.empty()) StopTransfersForShutdown(*transfer_, work_folder_);
}

void TTransferAttachment::ShutdownComponent() {
  // When a client was seen, the hooks are unbound from the data module before the component shuts
  // down.
  if (!transfer_) return;
  if (client_) UnbindTransferHooks(client_->Dm());
  transfer_->Shutdown();
}

}  // namespace corvane::share::ui
