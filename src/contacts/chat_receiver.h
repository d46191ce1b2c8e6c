#pragma once
// TChatReceiver: incoming chat messages (command 22). It reads a message,
// decides whether it is shown, and hands it to the UI (or the headless front
// end) as one IncomingChat.
//
// Who is believed (tag 60 names the sender, and only an account number names
// anyone: any other name is dropped unanswered, since a sender's name becomes
// a folder and file names): a message that came through the
// server (either endpoint, or inside a heartbeat reply) is taken as from the
// account it names, the server having checked the relaying session. A
// message straight from a peer that names a contact counts only from an
// address the contact list holds for that account, the list being refreshed
// from the server once when it holds another; otherwise it is dropped
// without an answer. A sender in no group is a stranger whatever it claims.
//
// What is dropped: a blacklisted sender, always; a stranger while
// refuse_strangers (the option "NoRecBlackMsg") is on. Otherwise a stranger
// gets a record in "陌生人" (reachable at the address its message came from,
// online when it came straight from it, offline when through the server).
// A known sender shown offline whose message came straight from it is
// refreshed from the server. Messages from strangers (new or already in
// "陌生人") pass StrangerGate: the rest are dropped unanswered, and the
// group keeps at most StrangerGate::kMaxStrangers records, the oldest dropped
// for a new one.
//
// Threads: the handler runs on transport workers and takes the group lock
// while it looks up or creates the sender; events are raised on that thread
// outside the lock. Lifetime: registers in the constructor, unregisters in
// the destructor; the data module must be closed (or no command in flight)
// before this object goes.

#include <functional>
#include <string>

#include "contacts/all_groups.h"
#include "contacts/chat_time.h"
#include "contacts/contact_list.h"
#include "contacts/stranger_gate.h"
#include "net/client_command_dm.h"

namespace corvane::contacts {

// A stranger's record when its message came through the server: a
// non-empty address, so sending to it does not ask the server first.
inline constexpr const char* kStrangerPlaceholderIp = "0.0.0.0";

struct IncomingChat {
  std::string sender;        // tag 60, the sender's user name
  std::string display_name;  // the sender's nick name, or its user name
  std::string header;        // display name + " : (" + time + ")"
  std::string font_spec;     // tag 88; empty parts take the own font
  std::string text;          // tag 89 deciphered; empty when the check failed
  bool via_server = false;   // relayed, or carried by a heartbeat reply
  bool new_stranger = false; // a record was just made in "陌生人"
  bool from_stranger = false;  // the sender is in "陌生人"
};

struct ChatReceiverEvents {
  std::function<void(const IncomingChat& message)> incoming;
  // A stranger was added: its group's node.
  std::function<void(const std::string& group_name)> group_changed;
};

struct ChatReceiverOptions {
  std::function<bool()> refuse_strangers;  // "NoRecBlackMsg"; unset: off
  DateRules date_rules;                    // how this system reads a date
  StrangerGate::MsClock clock;             // the strangers' rate; unset: steady clock
};

class TChatReceiver {
 public:
  TChatReceiver(TAllGroups& groups, TContactList& contacts, net::TClientCommandDM& dm,
                ChatReceiverOptions options, ChatReceiverEvents events);
  ~TChatReceiver();
  TChatReceiver(const TChatReceiver&) = delete;
  TChatReceiver& operator=(const TChatReceiver&) = delete;

 private:
  bool OnChat(net::TSocketTransmitParams& command);

  TAllGroups& groups_;
  TContactList& contacts_;
  net::TClientCommandDM& dm_;
  const ChatReceiverOptions options_;
  const ChatReceiverEvents events_;
  StrangerGate strangers_gate_;
};

}  // namespace corvane::contacts
