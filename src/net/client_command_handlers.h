#pragma once
// The server link's own command handlers, registered into the command data
// module: address-translation messages (15), relayed connect requests (18),
// duplicate login (24), greeting (26), maintenance (31), system message or a
// user-interface command (30), file to share (33), ban notice or file offer (38), address-translation type
// (39) and opening a text in the browser page (43). They report through
// DispatcherEvents and call other engines through DispatcherHooks.
//
// Who is believed: the server notices among them are filtered by the
// dispatcher (command_source_rule.h). Address-translation messages (kinds "9"
// and "8") and connect requests name their sender in tag 76. A connect request
// takes effect when it came through the server or when the contact list holds
// its source address for that account (DispatcherHooks::is_known_peer_address).
// A hole punch or traversal notice acts on its source address, so it takes
// effect only straight from such a known peer, or (a notice) from the address
// the server gave for a holder asked to send first (never from the server's
// address, nor from a heartbeat). Otherwise they cause nothing and get no
// answer. With the hooks unset no peer is known.
//
// Lifetime: registers in the constructor, unregisters in the destructor. The
// data module must be closed (or no command in flight) before this object goes.

#include <filesystem>

#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"

namespace corvane::net {

struct CommandHandlerFolders {
  std::filesystem::path system_folder;   // holds the ban marker
  std::filesystem::path machine_folder;  // holds "CorvaneOption.ini"
};

class ClientCommandHandlers {
 public:
  // With default folders: the platform's system and machine-wide folders.
  ClientCommandHandlers(TClientCommandDM& dm, DispatcherEvents events, DispatcherHooks hooks);
  ClientCommandHandlers(TClientCommandDM& dm, DispatcherEvents events, DispatcherHooks hooks,
                        CommandHandlerFolders folders);
  ~ClientCommandHandlers();
  ClientCommandHandlers(const ClientCommandHandlers&) = delete;
  ClientCommandHandlers& operator=(const ClientCommandHandlers&) = delete;

 private:
  bool OnNatMessage(TSocketTransmitParams& command);      // 15
  bool OnConnectRequest(TSocketTransmitParams& command);  // 18
  bool OnDuplicateLogin(TSocketTransmitParams& command);  // 24
  bool OnUiCommand(TSocketTransmitParams& command);       // 30
  bool OnMaintenance(TSocketTransmitParams& command);     // 31
  bool OnSystemMessage(TSocketTransmitParams& command);   // 33
  bool OnBanOrFileOffer(TSocketTransmitParams& command);  // 38
  bool OnNatTypeChanged(TSocketTransmitParams& command);  // 39
  bool OnOpenText(TSocketTransmitParams& command);        // 43

  // True when the contact list holds the command's source address for `account`.
  bool FromKnownPeer(const TSocketTransmitParams& command, const std::string& account) const;
  // The same, or the command came through the server.
  bool BelievePeer(const TSocketTransmitParams& command, const std::string& account) const;

  TClientCommandDM& dm_;
  const DispatcherEvents events_;
  const DispatcherHooks hooks_;
  const CommandHandlerFolders folders_;
};

}  // namespace corvane::net
