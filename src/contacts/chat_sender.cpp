/*
 * Sends command 22 records either straight to a friend or wrapped in a relay record to the message
 * server. Send looks the receiver up under the group lock, refreshes it outside the lock when it
 * has no IP, looks it up again to pick the route, and hands the record to Deliver. SendSiteMessage
 * builds its own record and always delivers without waiting.
 */
#include "contacts/chat_sender.h"

#include <optional>

#include "contacts/chat_time.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::contacts {

TChatSender::TChatSender(TAllGroups& groups, TContactList& contacts, net::TClientCommandDM& dm)
    : groups_(groups), contacts_(contacts), dm_(dm) {}

SendOutcome TChatSender::Deliver(const net::Bytes& record, const net::PeerAddress& address,
                                 const std::string& addressee, bool wait) {
  // With wait, DirectRequest blocks for the reply and any reply that IsReplyOk rejects turns the
  // outcome into kNoAnswer; without wait the command goes out and the intended outcome is returned
  // at once.
  const auto send = [&](const std::string& host, int port, std::string_view bytes, bool encipher,
                        SendOutcome sent) {
    if (!wait) {
      dm_.SendCommand(host, port, bytes, encipher);
      return sent;
    }
    const net::Bytes reply = dm_.DirectRequest(host, port, bytes, 0, encipher, {}, true);
    return net::IsReplyOk(reply) ? sent : SendOutcome::kNoAnswer;
  };
  // A direct address with an empty IP falls through to the relay.
  if (address.direct && !address.ip.empty())
    return send(address.ip, address.port, record, true, SendOutcome::kDirect);
  const net::Bytes relay = net::RecordBuilder(net::TClientCommandDM::kRelayCode)
                               .Add(net::TClientCommandDM::kRelayFromTag, dm_.Session().OwnAccount())
                               .Add(net::TClientCommandDM::kRelayToTag, addressee)
                               .Add(net::TClientCommandDM::kRelayRecordTag, record)
                               .Take();
  const net::Endpoint message_server = dm_.Servers().Message();
  return send(message_server.host, message_server.port, relay, false, SendOutcome::kRelayed);
}

SendOutcome TChatSender::Send(const TQQMsg& message, std::string_view font_spec, Route route,
                              bool wait) {
  bool needs_refresh = false;
  {
    std::lock_guard guard(groups_.Lock());
    const TAUser* user = groups_.FindUser(message.Receiver);
    if (!user) return SendOutcome::kOffline;
    // Only an empty IP triggers the refresh, which runs after the lock is released because it asks
    // the server.
    needs_refresh = user->Ip.empty();
  }
  if (needs_refresh) contacts_.Refresh(message.Receiver);
  net::PeerAddress address;
  {
    std::lock_guard guard(groups_.Lock());
    // Looked up again because the user may have been removed or changed while the lock was
    // released.
    const TAUser* user = groups_.FindUser(message.Receiver);
    if (!user) return SendOutcome::kOffline;
    if (user->Status == 0 && route == Route::kNormal) return SendOutcome::kOffline;
    address = user->Address();
    // An offline friend reaches here only under kQueueOffline or kRelayAlways, and both are forced
    // through the relay, as is any friend under kRelayAlways.
    if (user->Status == 0 || route == Route::kRelayAlways) address.direct = false;
  }
  return Deliver(BuildChatCommand(message, font_spec), address, message.Receiver, wait);
}

SendOutcome TChatSender::SendSiteMessage(std::string_view text, std::int64_t own_account,
                                         std::string_view own_nick, std::string_view field85,
                                         std::int64_t target,
                                         std::chrono::system_clock::time_point now) {
  const net::Bytes record =
      net::RecordBuilder(kChatCode)
          .AddNumber(60, own_account)
          .Add(99, net::ToWireText(own_nick))
          .Add(85, net::ToWireText(field85))
          .Add(86, TimeOfDayText(now))
          .Add(89, net::DatagramEncode(net::ToWireText(text), net::DatagramKey()))
          .Take();
  const std::string target_name = std::to_string(target);
  net::PeerAddress address;
  std::string addressee = target_name;
  {
    std::lock_guard guard(groups_.Lock());
    // An unknown target keeps a default-constructed address and its decimal number as the relay
    // addressee.
    if (const TAUser* user = groups_.FindUser(target_name)) {
      address = user->Address();
      addressee = user->UserName;
    }
  }
  return Deliver(record, address, addressee, false);
}

}  // namespace corvane::contacts
