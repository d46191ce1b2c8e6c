/*
 * Connects the share index to the running client. Opened builds the index over a still-closed
 * database and registers the browse handlers; LoggedIn opens the account's database, loads the
 * shares and may start the checksum sync; SaveState stops the index's workers. The index reaches
 * the server through two lambdas over the client's command transport, and reaches the windows
 * through the events struct, which is read each time an event is raised.
 */
#include "share/ui/share_attachment.h"

#include <QString>
#include <chrono>

#include "app/shared_options.h"
#include "net/cipher_keys.h"
#include "net/site_url.h"
#include "net/ui/corvane_client.h"
#include "share/sync_schedule.h"

namespace corvane::share::ui {

TShareAttachment::TShareAttachment(contacts::ui::TContactsAttachment& contacts) : contacts_(contacts) {}

// handlers_ was built over *index_ and keeps that reference, so it is destroyed before the index.
TShareAttachment::~TShareAttachment() {
  handlers_.reset();
  index_.reset();
}

void TShareAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  net::TClientCommandDM& dm = client.Dm();
  ShareServerLink link;
  // The main server is read on every send rather than once here, so each record goes to whichever
  // endpoint is main at that moment.
  link.send = [&dm](const net::Bytes& record) {
    const net::Endpoint main = dm.Servers().Main();
    dm.SendCommand(main.host, main.port, record, false);
  };
  link.request = [&dm](const net::Bytes& record) { return dm.ServerRequest(record, false); };
  ShareIndexHooks hooks;
  // The service threads (and their keyword lists) are made after every
  // attachment opened, so the lists are looked up when a name is checked.
  hooks.is_blocked_name = [&client](std::string_view name) { return client.Services().IsBlockedName(name); };
  // events_ is checked when the event is raised, not when the hook is made, so the pages can fill
  // it after attaching, and an unset slot drops the event.
  hooks.status = [this](const std::string& text) {
    if (events_.status) events_.status(text);
  };
  hooks.changed = [this] {
    if (events_.changed) events_.changed();
  };
  // Until login the database is closed: the index is empty and a browse gets
  // an empty listing.
  index_ = std::make_unique<ShareIndex>(db_, std::move(link), std::move(hooks));
  handlers_ = std::make_unique<ShareCommandHandlers>(dm, contacts_.Groups(), *index_);

  // A folder scan or the checksum sync is submitting the share list.
  points.main.share_list_submitting = [this] { return index_->Busy(); };
  // The options page hands over paths; the index takes them as strings.
  points.options.move_share_folder = [this](const std::filesystem::path& old_folder,
                                            const std::filesystem::path& new_folder) {
    index_->MoveDefaultShareFolder(old_folder.string(), new_folder.string());
  };
}

void TShareAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  app::ui::UserDialogs& dialogs = client.Dialogs();
  QWidget* window = &client.MainForm();
  // The site's base URL is worked out once per login and copied into the lambda below.
  const std::string site = net::SiteBaseUrl({}, client.Dm().Servers().Main().host);
  DatabaseFailureHooks failure;
  failure.show_error = [&dialogs, window](const std::string& text, const std::string& title) {
    dialogs.ShowMessage(window, QString::fromStdString(text), QString::fromStdString(title),
                        app::ui::MessageIcon::kError);
  };
  failure.ask = [&dialogs, window](const std::string& question, const std::string& title) {
    return dialogs.Ask(window, QString::fromStdString(question), QString::fromStdString(title));
  };
  failure.open_site_path = [&client, site](const std::string& path) {
    // A page of its own: the start-up forum login loads in the current page.
    if (client.Hooks().open_in_new_page) client.Hooks().open_in_new_page(QString::fromStdString(site + path));
  };
  // On failure the index is left with no identity and nothing loaded, and no sync is started.
  if (!db_.OpenDatabase(ClientDatabasePath(client.UserFolder()), net::DatabaseKey(), failure)) return;

  const net::OwnUser me = client.State().Me();
  index_->SetIdentity({me.account, me.password});
  index_->SetDownloadFolder(client.Options().DownloadFolder().string());
  index_->LoadShares();
  // The decision is made after LoadShares, because it is given the number of files just loaded.
  if (DecideSyncAtLogin(client)) index_->StartSync();
}

bool TShareAttachment::DecideSyncAtLogin(net::ui::TCorvaneClient& client) {
  const app::TSharedOptions kept(client.MachineFolder());
  // Whole days on the system clock, so two logins on the same calendar day give a gap of zero.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const SyncDecision decision = DecideLoginSync(client.State().Values().SubmitWholeShareList(),
                                                DaysSinceSync(kept.LastShareSubmitDay(), today),
                                                index_->CountFiles());
  // Storing the date does not depend on whether this login syncs; DecideLoginSync sets each flag
  // on its own.
  if (decision.write_date) kept.SetLastShareSubmitDay(SyncDayText(today));
  return decision.sync;
}

void TShareAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  // The null check lets SaveState run even when Opened never created the index.
  if (index_) index_->Stop();
}

}  // namespace corvane::share::ui
