/*
 * Carries the update package between peers in one of three roles chosen by Begin from the login
 * values: offer the package, fetch it, or do nothing. Offering prepares the package on a worker
 * and, only if that succeeds, announces it to the server on a second worker. Fetching empties the
 * update folder, queues a download to `package_` and starts it; the transfer layer then reports
 * the finished path to Finished. Finished installs the package on a worker, and Installed (back on
 * the UI thread) sets `upgrade_pending_` and quits. StartWaitingUpgrade reads that flag at
 * shutdown, so Begin must have run before any of these can act.
 */
#include "share/ui/peer_update.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#include "app/ui/main_form.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/site_url.h"
#include "net/string_ciphers.h"
#include "net/ui/corvane_client.h"
#include "share/file_id.h"
#include "share/share_announcer.h"
#include "share/tcp_trans_file.h"
#include "updater/peer_update.h"
#include "updater/release_update.h"

namespace corvane::share::ui {
namespace fs = std::filesystem;

TPeerUpdate::TPeerUpdate(TTCPTransFile& transfer, QObject* parent) : QObject(parent), transfer_(transfer) {}

// `client_` is kept so that Installed can reach the dialogs and main form later. `update_folder_`
// is set before the role switch because Offer, Fetch and StartWaitingUpgrade all rely on it.
void TPeerUpdate::Begin(net::ui::TCorvaneClient& client) {
  client_ = &client;
  update_folder_ = client.ProgramFolder() / updater::kUpdateFolderName;
  const net::LoginValues values = client.State().Values();
  // The server's name for the package becomes a file name only when it is a bare one.
  if (!IsBareFileName(values.package_name)) return;
  // Each case returns, so at most one role acts per call.
  switch (updater::PeerUpdateRoleFor(client.Services().UpdateType(), values.latest_version, values.package_size)) {
    case updater::PeerUpdateRole::kNone: return;
    case updater::PeerUpdateRole::kOffer: Offer(client, values.package_name, values.package_size); return;
    case updater::PeerUpdateRole::kFetch: Fetch(values.package_name, values.package_size); return;
  }
}

void TPeerUpdate::Offer(net::ui::TCorvaneClient& client, const std::string& name, std::int64_t size) {
  TAFile package;
  package.name = name;
  package.size = size;
  package.file_id = MakeFileID(name, static_cast<std::uint64_t>(size));
  const net::OwnUser me = client.State().Me();
  // The server learns that this client holds the package; it is no shared
  // file, so the share announcements never carry it.
  const net::Bytes announcement = net::RecordBuilder(kFileServiceCode)
                                      .Add(51, net::HexEncipher(me.account, net::CommandKey()))
                                      .Add(52, me.password)
                                      .Add(70, "0")
                                      .Add(71, AnnounceEntry(package))
                                      .Take();
  const std::string release_url =
      net::SiteBaseUrl({}, client.Dm().Servers().Main().host) + updater::kReleasePath;
  net::TClientCommandDM& dm = client.Dm();
  // The watcher is parented to this object and deletes itself once finished; the announcement is
  // sent only when the package was prepared. The second worker's future is not kept.
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [watcher, &dm, announcement] {
    watcher->deleteLater();
    if (!watcher->result()) return;
    // With the request's retries: without this no peer finds the holder.
    (void)QtConcurrent::run([&dm, announcement] { dm.ServerRequest(announcement, false); });
  });
  // The worker gets copies of the folder, name, size and URL, so it reads none of this object's
  // members while running.
  watcher->setFuture(QtConcurrent::run([folder = update_folder_, name, size, release_url] {
    return updater::PrepareOfferedPackage(folder, name, static_cast<std::uint64_t>(size), release_url,
                                          net::ReleaseKey());
  }));
}

void TPeerUpdate::Fetch(const std::string& name, std::int64_t size) {
  // The folder is emptied before `package_` is placed in it. `package_` is remembered so that
  // Finished can recognise this download.
  updater::EmptyUpdateFolder(update_folder_);
  package_ = update_folder_ / name;
  const std::string file_id = MakeFileID(name, static_cast<std::uint64_t>(size));
  transfer_.AddDownload(file_id, package_.string(), "", DownType::kUpdatePackage, true, 0, "",
                        static_cast<std::uint64_t>(size));
  transfer_.StartDownload(file_id);
}

void TPeerUpdate::Finished(const std::string& path) {
  // An empty `package_` means this client never fetched (the offer or none role), so every
  // finished download is ignored.
  if (package_.empty() || fs::path(path) != package_) return;
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
    watcher->deleteLater();
    Installed(watcher->result());
  });
  // The install runs on a copy of `package_`. When the signature check fails, the only output here
  // is the stderr line; `ready` alone decides what Installed does.
  watcher->setFuture(QtConcurrent::run([package = package_] {
    const updater::PeerPackageInstall install = updater::InstallPeerPackage(package, net::ReleaseKey());
    if (install.check != updater::PackageCheck::kValid)
      std::fprintf(stderr, "corvane: the update package from a peer is not signed with the trusted key; deleted\n");
    return install.ready;
  }));
}

void TPeerUpdate::Installed(bool ready) {
  // Returns early when the install is not ready or when Begin never stored a client. Otherwise it
  // sets the flag before quitting so that the shutdown starts the upgrade program.
  if (!ready || client_ == nullptr) return;
  upgrade_pending_ = true;
  app::ui::TMainForm& main = client_->MainForm();
  client_->Dialogs().ShowMessage(&main, QStringLiteral("升级成功,请重启岚川进行更新!"), QStringLiteral("升级成功"),
                                 app::ui::MessageIcon::kInformation);
  main.Quit();
}

void TPeerUpdate::StartWaitingUpgrade() {
  if (upgrade_pending_) updater::StartWaitingUpgrade(update_folder_);
}

}  // namespace corvane::share::ui
