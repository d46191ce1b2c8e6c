#pragma once
// The transfer component of a logged-in corvane-cli run: holders come from the
// server (OnGetFileIDInfo), a holder is asked through the server to send its
// traversal notice first (code 18), and the dispatcher's traversal calls and
// the module's peer traffic go to the component.

#include <memory>

#include "cli_client.h"
#include "net/client_command_handlers.h"
#include "share/tcp_trans_file.h"

namespace corvane::cli {

// OnGetFileIDInfo and OnTellConMe through the server `client` is logged in
// at. `client` must outlive the component.
void UseServerForHolders(share::TTCPTransFile::Events& events, CliClient& client);

// The dispatcher's handlers with the component's traversal calls and the own
// type applied to it; the module's transfer hooks routed into the component.
// Call before logging in. The handlers must go before the component; unbind
// the module (share::UnbindTransferHooks) before the component shuts down.
std::unique_ptr<net::ClientCommandHandlers> HostTransfer(CliClient& client,
                                                         share::TTCPTransFile& transfer,
                                                         net::DispatcherEvents events);

// After login: own account and type, the source limit the points earn, the
// upload bandwidth and channels of the options, and the work and program
// folders.
void ApplyLogin(CliClient& client, share::TTCPTransFile& transfer);

}  // namespace corvane::cli
