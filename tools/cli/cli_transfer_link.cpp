/*
 * Connects a transfer component to a logged-in CLI client. Holder lookups and connect-me requests
 * go through the client's server session. The dispatcher handlers get the component's traversal
 * calls and NAT-type updates. After login, ApplyLogin copies the account, NAT type, source limit,
 * bandwidth, channels and folders into the component, because those values come from the logged-in
 * client's session, state and options.
 */
#include "cli_transfer_link.h"

#include <filesystem>

#include "net/command_record.h"
#include "platform/paths.h"
#include "share/trans_file_binding.h"

namespace corvane::cli {

void UseServerForHolders(share::TTCPTransFile::Events& events, CliClient& client) {
  // The lambda asks the client for its account on every call instead of capturing a copy, so a
  // lookup uses whatever account the client holds at that moment; `client` is captured by
  // reference.
  share::UseServerForHolders(events, client.Dm(), [&client] { return client.Account(); });
}

std::unique_ptr<net::ClientCommandHandlers> HostTransfer(CliClient& client,
                                                         share::TTCPTransFile& transfer,
                                                         net::DispatcherEvents events,
                                                         contacts::TContactList* contacts) {
  net::DispatcherHooks hooks;
  // A null `contacts` leaves the contact hooks unset, and only the transfer hooks and the NAT-type
  // hook are added.
  if (contacts) contacts->FillHooks(hooks);
  share::UseTransferInDispatcher(hooks, transfer);
  // The lambda captures `transfer` by reference, so the handlers built from these hooks must be
  // destroyed before the component.
  hooks.apply_nat_type = [&transfer](int nat_type) { transfer.SetOwnNatType(nat_type); };
  auto handlers =
      std::make_unique<net::ClientCommandHandlers>(client.Dm(), std::move(events), hooks);
  share::BindTransferHooks(client.Dm(), transfer);
  return handlers;
}

std::filesystem::path WorkFolder(const std::string& account) {
  const std::filesystem::path work =
      account.empty() ? platform::ProgramFolder() / "work" : platform::UserFolder(account);
  // Errors from creating the folder are discarded, so the path is returned even when it could not
  // be made, and the failure only shows when files are written there.
  std::error_code ignored;
  std::filesystem::create_directories(work, ignored);
  return work;
}

void ApplyLogin(CliClient& client, share::TTCPTransFile& transfer) {
  transfer.SetOwnAccount(net::ParseNumber(client.Account(), 0));
  transfer.SetOwnNatType(client.Dm().Session().NatType());
  transfer.SetSourceLimit(
      share::TTCPTransFile::SourceLimitFromPoints(client.State().PointsTotal()));
  transfer.SetBandwidth(client.Options().user.max_bandwidth_k);
  transfer.SetUploadChannels(client.Options().user.max_channels);
  // WorkFolder creates the folder as a side effect, so applying the login also makes the account's
  // user folder, or "work" under the program folder for an empty account.
  transfer.SetWorkFolder(WorkFolder(client.Account()));
  transfer.SetProgramFolder(platform::ProgramFolder());
}

}  // namespace corvane::cli
