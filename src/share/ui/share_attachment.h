#pragma once
// TShareAttachment: the share index inside the running client. At login it
// opens the account's local database (asking whether to fetch the database
// driver when it cannot, after which the program runs with an empty share
// list), loads the shared folders and files, and checks the server's copy
// with the checksum sync when the login reply asks for it or the last one is
// long enough ago; friends browsing the shares are answered from then
// on. At shutdown its workers end.
//
// Threads: UI thread; the index runs its scans and announcements on its own
// workers and the browse handlers on transport workers.

#include <functional>
#include <memory>
#include <string>

#include "contacts/ui/contacts_attachment.h"
#include "net/ui/client_attachment.h"
#include "share/client_database.h"
#include "share/share_command_handlers.h"
#include "share/share_index.h"

namespace corvane::share::ui {

// What the index reports to the windows, filled by the pages' part after
// attaching; raised on the index's workers (the receiver queues them).
struct ShareIndexEvents {
  std::function<void(const std::string& text)> status;  // the status line
  std::function<void()> changed;                         // rebuild the share tree
};

class TShareAttachment final : public net::ui::ClientAttachment {
 public:
  // `contacts` (the browse check reads its groups) must outlive this.
  explicit TShareAttachment(contacts::ui::TContactsAttachment& contacts);
  ~TShareAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  bool DatabaseOpen() const { return db_.IsOpen(); }
  ShareIndex& Index() { return *index_; }
  ShareIndexEvents& Events() { return events_; }

 private:
  // Whether this login runs the checksum sync; keeps the date it was decided.
  bool DecideSyncAtLogin(net::ui::TCorvaneClient& client);

  contacts::ui::TContactsAttachment& contacts_;
  ShareIndexEvents events_;
  ClientDatabase db_;
  std::unique_ptr<ShareIndex> index_;
  std::unique_ptr<ShareCommandHandlers> handlers_;
};

}  // namespace corvane::share::ui
