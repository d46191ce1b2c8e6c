/*
 * Connects the dispatcher's traversal hooks to a SourceTraversal, turning account text into
 * numbers, and sends connect requests to the main server without waiting for a reply.
 */
#include "share/traversal_binding.h"

#include <charconv>

#include "share/traversal_records.h"

namespace corvane::share {

namespace {

// Account numbers arrive as decimal text; anything else is account 0, which
// no attempt ever waits for.
std::int64_t AccountNumber(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // For example, "12345" gives 12345, while "12a", "" or a number too large for 64 bits gives 0. A
  // leading minus is accepted, so "-5" gives -5.
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

void RouteTraversalHooks(net::DispatcherHooks& hooks, SourceTraversal& traversal) {
  hooks.note_traversal_address = [&traversal](const std::string& account, const std::string& ip, int port) {
    traversal.NoteTraversalAddress(AccountNumber(account), ip, port);
  };
  hooks.serve_connect_request = [&traversal](const net::ConnectRequest& request) {
    traversal.ServeConnectRequest(AccountNumber(request.requester_account), request.file_id, request.holder_path,
                                  request.requester_port, request.requester_ip, request.requester_type);
  };
  hooks.expects_traversal_notice = [&traversal](const std::string& account) {
    const std::int64_t number = AccountNumber(account);
    // Account 0 short-circuits, so the traversal is never asked about text that failed to parse.
    return number != 0 && traversal.ExpectsNoticeFrom(number);
  };
}

void SendConnectRequest(net::TClientCommandDM& dm, std::int64_t own_account, const std::string& own_ip,
                        int own_port, std::int64_t holder, const std::string& file_id,
                        const std::string& send_dir, int own_nat_type) {
  // The main endpoint is read on each call rather than kept.
  const net::Endpoint main = dm.Servers().Main();
  dm.SendCommand(main.host, main.port,
                 BuildConnectRequest(own_account, own_ip, own_port, holder, file_id, send_dir, own_nat_type),
                 false);
}

}  // namespace corvane::share
