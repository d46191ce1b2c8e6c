#pragma once
// The transfer component of a logged-in corvane-cli run: holders come from the
// server (OnGetFileIDInfo), a holder is asked through the server to send its
// traversal notice first (code 18), and the dispatcher's traversal calls and
// the module's peer traffic go to the component.

#include <filesystem>
#include <memory>
#include <string>

#include "cli_client.h"
#include "contacts/contact_list.h"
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
// With `contacts`, peers count as known only at the addresses the contact
// list holds for them (it must outlive the handlers).
std::unique_ptr<net::ClientCommandHandlers> HostTransfer(CliClient& client,
                                                         share::TTCPTransFile& transfer,
                                                         net::DispatcherEvents events,
                                                         contacts::TContactList* contacts = nullptr);

// Where the account's download list and temporary files live: its own user
// folder (a run without an account: "work" under the program folder). Made
// when missing.
std::filesystem::path WorkFolder(const std::string& account);

// After login: own account and type, the source limit the points earn, the
// upload bandwidth and channels of the options, and the work and program
// folders.
void ApplyLogin(CliClient& client, share::TTCPTransFile& transfer);

}  // namespace corvane::cli
