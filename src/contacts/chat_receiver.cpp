/*
 * Handles incoming command 22: the constructor registers OnChat with the data module and the
 * destructor unregisters it. OnChat checks the sender's name and deciphers the text, then, under
 * the group lock, classifies the sender as blacklisted, a known contact or a stranger, creating a
 * stranger record when needed. It raises group_changed and incoming only after the lock is
 * released; some drops clear auto_reply and return false, while blacklisted or refused senders
 * return true without any event.
 */
#include "contacts/chat_receiver.h"

#include <chrono>
#include <optional>

#include "contacts/chat_message.h"
#include "net/account_name.h"
#include "net/cipher_keys.h"
#include "net/command_source_rule.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::contacts {

TChatReceiver::TChatReceiver(TAllGroups& groups, TContactList& contacts, net::TClientCommandDM& dm,
                             ChatReceiverOptions options, ChatReceiverEvents events)
    : groups_(groups), contacts_(contacts), dm_(dm), options_(std::move(options)),
      events_(std::move(events)), strangers_gate_(options_.clock) {
  dm_.RegisterHandler(kChatCode, [this](net::TSocketTransmitParams& command) { return OnChat(command); });
}

TChatReceiver::~TChatReceiver() { dm_.UnregisterHandler(kChatCode); }

bool TChatReceiver::OnChat(net::TSocketTransmitParams& command) {
  // Taken before any lookup, so the header can fall back to the arrival time when tag 86 does not
  // read.
  const auto received = std::chrono::system_clock::now();
  IncomingChat message;
  message.sender = command.Text(60);
  if (!net::IsAccountName(message.sender)) {
    command.auto_reply = false;
    return false;
  }
  message.via_server = net::CameThroughServer(command, dm_.Servers());
  const std::optional<std::string> text =
      net::TryDatagramDecode(command.Text(89), net::DatagramKey());
  // A failed decipher leaves the text empty instead of dropping the message.
  message.text = text ? net::FromWireText(*text) : std::string();
  message.font_spec = net::FromWireText(command.Text(88));
  const std::string nick = net::FromWireText(command.Text(99));
  const std::string time = net::FromWireText(command.Text(86));

  bool refresh = false;
  std::string group_name;
  // A friend's message from an address the list does not hold is checked
  // once more after asking the server for the friend's current addresses: a
  // friend who has just logged in may speak before its status push arrives.
  for (int check = 0;; ++check) {
    // At most two passes: pass 0 may release the lock to refresh the contact and continue, and
    // pass 1 drops the message if the address still does not match.
    std::unique_lock guard(groups_.Lock());
    const TAGroup* group = groups_.FindGroupOfUser(message.sender);
    TAUser* user = group ? group->FindUser(message.sender) : nullptr;
    if (user) {
      if (group->GroupType == kBlacklist) return true;
      if (group->GroupType == kStrangers) {
        // The gate is asked only on the first pass, so a retried message is not counted twice.
        if (check == 0 && !strangers_gate_.Admit()) {
          command.auto_reply = false;
          return false;
        }
        message.from_stranger = true;
      }
      if (!message.via_server && !groups_.IsKnownPeerAddress(message.sender, command.sender)) {
        if (check > 0) {
          command.auto_reply = false;
          return false;
        }
        // The lock is released before Refresh, which asks the server; group and user are looked up
        // afresh on the next pass because the list may change meanwhile.
        guard.unlock();
        contacts_.Refresh(message.sender);
        continue;
      }
      // Only a direct message on the first pass from a user shown offline asks for a refresh, done
      // after the lock is gone.
      refresh = user->Status == 0 && !message.via_server && check == 0;
    } else {
      if (options_.refuse_strangers && options_.refuse_strangers()) return true;
      if (!strangers_gate_.Admit()) {
        command.auto_reply = false;
        return false;
      }
      TAGroup& strangers = groups_.Strangers();
      // Erasing from the front keeps the group below kMaxStrangers before the new record is added.
      while (strangers.Users.size() >= StrangerGate::kMaxStrangers)
        strangers.Users.erase(strangers.Users.begin());
      user = &strangers.AddUser(message.sender, nick.empty() ? message.sender : nick);
      if (message.via_server) {
        // Through the server the stranger's own address is unknown, so it gets the placeholder
        // address and offline status.
        user->Ip = kStrangerPlaceholderIp;
        user->Status = 0;
      } else {
        user->Ip = command.sender.peer_ip;
        user->Port = command.sender.peer_port;
        user->Status = 1;
      }
      message.new_stranger = true;
      message.from_stranger = true;
      group_name = strangers.GroupName;
    }
    message.display_name = user->DisplayName();
    break;
  }
  if (refresh) contacts_.Refresh(message.sender);  // raises its own change events
  if (!group_name.empty() && events_.group_changed) events_.group_changed(group_name);
  message.header = IncomingHeader(message.display_name, HeaderTime(time, options_.date_rules, received));
  if (events_.incoming) events_.incoming(message);
  return true;
}

}  // namespace corvane::contacts
