#pragma once
// Wires the traversal to the command data module: the dispatcher's traversal
// hooks (a holder's notice, a relayed connect request, whether a notice from
// a stranger is awaited) go to a SourceTraversal, and the OnTellConMe handler
// sends the connect request to the server's file endpoint (the main server).
// The traversal must outlive the dispatcher's use of the hooks (close the
// module before destroying it).

#include <cstdint>
#include <string>

#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"
#include "share/source_traversal.h"

namespace corvane::share {

// Sets note_traversal_address, serve_connect_request and
// expects_traversal_notice; the other hooks stay as they are.
void RouteTraversalHooks(net::DispatcherHooks& hooks, SourceTraversal& traversal);

// OnTellConMe: code 18 to the main server with Request, without waiting and
// unenciphered. own_ip/own_port are this side's idea of its address; the
// server replaces them with the address it sees.
void SendConnectRequest(net::TClientCommandDM& dm, std::int64_t own_account, const std::string& own_ip,
                        int own_port, std::int64_t holder, const std::string& file_id,
                        const std::string& send_dir, int own_nat_type);

}  // namespace corvane::share
