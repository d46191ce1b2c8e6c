#pragma once
// TChatSender: sends chat messages (command 22) and site messages. A
// message goes straight to the friend's address when the friend is directly
// reachable, otherwise wrapped in command 20 (82 own account, 83 the
// addressee, 84 the inner record) to the message server, which relays it or
// queues it for the addressee's next heartbeats. Nothing waits for a reply.
//
// Threads: Send may ask the server for the friend's record first (up to
// about 4.75 s); never call it on the UI thread. Safe from any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "contacts/all_groups.h"
#include "contacts/chat_message.h"
#include "contacts/contact_list.h"
#include "net/client_command_dm.h"

namespace corvane::contacts {

enum class SendOutcome {
  kDirect,   // sent to the friend's address
  kRelayed,  // sent to the message server
  kOffline,  // the friend is offline (or unknown): nothing was sent
  kNoAnswer, // waited, and the friend or the server did not confirm
};

class TChatSender {
 public:
  // groups, contacts and dm must outlive this object.
  TChatSender(TAllGroups& groups, TContactList& contacts, net::TClientCommandDM& dm);

  // How a message travels besides the friend's own state.
  enum class Route {
    kNormal,      // direct when reachable, relayed otherwise; never to an offline friend
    kQueueOffline,  // like kNormal, but an offline friend's message goes to the
                    // message server, which keeps it for the friend's next login
    kRelayAlways,   // always through the message server (online or not)
  };

  // Sends `message` (built with MakeChatMessage) to message.Receiver with the
  // own font. A friend without an address is refreshed from the server
  // first. The windows use kNormal and do not wait; the headless client may
  // ask for the other routes and wait (up to about 4.75 s) for the friend's
  // or the server's confirmation, so that it can go offline right after.
  SendOutcome Send(const TQQMsg& message, std::string_view font_spec, Route route = Route::kNormal,
                   bool wait = false);

  // A message from a site page to account `target` (0 allowed): command 22
  // with 60 the own account number, 99 the own nick name, 85 `field85`, 86
  // the time of day, 89 the text under the datagram cipher. Direct when the
  // target is a directly reachable user, else relayed (83 the user's name,
  // or the number in decimal).
  SendOutcome SendSiteMessage(std::string_view text, std::int64_t own_account,
                              std::string_view own_nick, std::string_view field85,
                              std::int64_t target, std::chrono::system_clock::time_point now);

 private:
  // Straight to ip:port when direct, else relayed to `addressee`.
  SendOutcome Deliver(const net::Bytes& record, const net::PeerAddress& address,
                      const std::string& addressee, bool wait);

  TAllGroups& groups_;
  TContactList& contacts_;
  net::TClientCommandDM& dm_;
};

}  // namespace corvane::contacts
