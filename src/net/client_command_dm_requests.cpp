// The request operations of TClientCommandDM: where each request goes, whether
// it waits, and how often it is tried.
#include <algorithm>

#include "net/client_command_dm.h"

namespace corvane::net {
namespace {

// A user that is neither the server nor reachable directly gets records
// relayed through the message server.
bool IsRelayed(const PeerAddress& user) { return !user.is_server_record && !user.direct; }

}  // namespace

// Fire-and-forget: timeout 0 and wait false, so the transport's return value is dropped and the
// empty alsh takes a new serial.
void TClientCommandDM::SendCommand(std::string_view host, int port, std::string_view record,
                                   bool encipher) {
  transport_.Request(host, port, 0, encipher, {}, false, record);
}

Bytes TClientCommandDM::DirectRequest(std::string_view host, int port, std::string_view record,
                                      int timeout_ms, bool encipher, std::string_view alsh,
                                      bool wait) {
  return transport_.Request(host, port, timeout_ms, encipher, alsh, wait, record);
}

Bytes TClientCommandDM::ServerRequest(std::string_view record, bool encipher) {
  const Endpoint main = servers_.Main();
  // The main endpoint is copied once, so every retry goes to the same host and port even if the
  // endpoints change meanwhile.
  return transport_.RequestWithRetry(main.host, main.port, encipher, {}, record);
}

bool TClientCommandDM::ServerRequestOk(std::string_view record, bool encipher) {
  return IsReplyOk(ServerRequest(record, encipher));
}

FieldList TClientCommandDM::ServerRequestList(std::string_view record, bool wait, bool encipher) {
  const Endpoint main = servers_.Main();
  const Bytes reply = transport_.Request(main.host, main.port, 0, encipher, {}, wait, record);
  FieldList list;
  // No reply gives an empty list, so a caller can tell "no answer" from "answered with no fields"
  // by checking for the status entry.
  if (reply.empty()) return list;
  // The min keeps substr in range: a 3-byte reply splits an empty view and the list then holds
  // just those 3 bytes, while "status + two fields" yields [status, field1, field2].
  SplitFields(std::string_view(reply).substr(std::min<std::size_t>(4, reply.size())), list);
  list.insert(list.begin(), reply.substr(0, 4));
  return list;
}

Bytes TClientCommandDM::UserRequest(const PeerAddress& user, std::string_view record,
                                    std::string_view alsh, bool encipher) {
  // The server record is checked before direct, so a user flagged as both is sent to the main
  // server.
  if (user.is_server_record) {
    const Endpoint main = servers_.Main();
    return transport_.Request(main.host, main.port, 0, encipher, alsh, true, record);
  }
  if (user.direct) return transport_.Request(user.ip, user.port, 0, encipher, alsh, true, record);

  const Bytes relay = RecordBuilder(kRelayCode)
                          .Add(kRelayFromTag, session_.OwnAccount())
                          .Add(kRelayToTag, user.account)
                          .Add(kRelayRecordTag, record)
                          .Take();
  const Endpoint message = servers_.Message();
  // The relay is unenciphered and never waits; the transport's result is discarded and the caller
  // gets empty, which UserRequestWithRetry treats as final for relayed users.
  transport_.Request(message.host, message.port, 0, false, alsh, false, relay);
  return {};
}

Bytes TClientCommandDM::UserRequestWithRetry(const PeerAddress& user, std::string_view record,
                                             bool encipher) {
  // Every attempt carries this same alsh; Terminating is checked before each one, so shutdown can
  // end the loop with no attempt made.
  const Bytes alsh = transport_.NewSerial().alsh;
  for (int attempt = 0; attempt < TXTcpUDP::kRetries && !session_.Terminating(); ++attempt) {
    Bytes reply = UserRequest(user, record, alsh, encipher);
    if (!reply.empty() || IsRelayed(user)) return reply;
  }
  return {};
}

bool TClientCommandDM::UserRequestOk(const PeerAddress& user, std::string_view record,
                                     bool encipher) {
  return IsReplyOk(UserRequestWithRetry(user, record, encipher));
}

}  // namespace corvane::net
