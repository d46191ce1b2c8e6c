#pragma once
// Binds the transfer component to the command data module: peer dialogs
// (codes 28, 35, 36, 37) and block datagrams go to the component, and its
// dialog and data events go out on the module's transport. Call before the
// module's Open; the component must outlive the binding's use (unbind by
// clearing the module's transfer hooks before destroying the component).

#include "contacts/all_groups.h"
#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"
#include "share/tcp_trans_file.h"

namespace corvane::share {

// The receive queue a transfer needs: a batch is up to 500 block datagrams at
// once per source.
inline constexpr std::size_t kTransferQueueCapacity = 8192;

// The events a component needs to send through `dm`: OnUdpRequestDlg and
// OnUdpSendData on its transport. Other events stay as they are.
void UseTransport(TTCPTransFile::Events& events, net::TClientCommandDM& dm);
// OnGetFileIDInfo (the holders the server names, field 133 of an OK reply)
// and OnTellConMe (a holder asked through the server to send its traversal
// notice first, code 18) through `dm`'s server. `own_account` gives the
// logged-in account's number text when called; `dm` must outlive the
// component.
void UseServerForHolders(TTCPTransFile::Events& events, net::TClientCommandDM& dm,
                         std::function<std::string()> own_account);
// Routes the module's transfer hooks into `transfer` and widens the receive
// queue.
void BindTransferHooks(net::TClientCommandDM& dm, TTCPTransFile& transfer);
void UnbindTransferHooks(net::TClientCommandDM& dm);
// OnGetFriendInfo from the contact list (under its lock): an online friend's
// address, type and same-LAN flag; anyone else reads as unknown (empty ip).
// The holder-side path check believes a requester only from an address the
// contact list holds for that account. `groups` must outlive the component.
void UseContactsForPeers(TTCPTransFile::Events& events, TTCPTransFile::Seams& seams,
                         const contacts::TAllGroups& groups);
// The dispatcher's calls into the component: traversal notices, relayed
// connect requests, and whether a notice from an account is awaited.
void UseTransferInDispatcher(net::DispatcherHooks& hooks, TTCPTransFile& transfer);

}  // namespace corvane::share
