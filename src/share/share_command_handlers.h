#pragma once
// The share index's command handlers in the command data module: a friend
// browsing the own shares (code 12 from a peer, or relayed by the server) and
// the server asking for the checksum sync (code 32, obeyed only from the
// server: see command_source_rule.h).
//
// Who is served: the requester named in field 51 counts only when the
// command came through the server or from an address the contact list holds
// for that account; anyone else is a stranger whatever it claims. Strangers
// and accounts in the blacklist group get 144 without fields.
//
// Threads: handlers run on transport workers; they take the contact list's
// and the share index's locks briefly. Lifetime: registers in the
// constructor, unregisters in the destructor.

#include <functional>
#include <string>

#include "contacts/all_groups.h"
#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"
#include "share/files_group.h"
#include "share/share_index.h"

namespace corvane::share {

inline constexpr std::int32_t kBrowseCode = 12;
inline constexpr std::int32_t kSyncRequestCode = 32;

// A shared folder's listing for a browse of `folder` (a shared folder or a
// folder below one): for each file directly in it, name, 0x01, size and a
// TAB (UTF-8). file_count: the shared folder's file count when `folder` is
// that shared folder itself, else 0.
std::string FolderListingText(const TFilesGroup& group, const std::string& folder,
                              int& file_count);

// Fills the dispatcher's share_file event (code 33 with 79 "0", from the
// server only): the named file is shared through `index`, on the worker that
// received it; `counted` (may be empty) then sees the counters. `index` must
// outlive the dispatcher's handlers.
void ShareServerNamedFiles(net::DispatcherEvents& events, ShareIndex& index,
                           std::function<void(ServerFileCounts)> counted = {});

class ShareCommandHandlers {
 public:
  // Every argument must outlive this object.
  ShareCommandHandlers(net::TClientCommandDM& dm, contacts::TAllGroups& groups, ShareIndex& index);
  ~ShareCommandHandlers();
  ShareCommandHandlers(const ShareCommandHandlers&) = delete;
  ShareCommandHandlers& operator=(const ShareCommandHandlers&) = delete;

 private:
  bool OnBrowse(net::TSocketTransmitParams& command);       // 12
  bool OnSyncRequest(net::TSocketTransmitParams& command);  // 32

  net::TClientCommandDM& dm_;
  contacts::TAllGroups& groups_;
  ShareIndex& index_;
};

}  // namespace corvane::share
