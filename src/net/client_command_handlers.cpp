#include "net/client_command_handlers.h"

#include <utility>

#include "app/shared_options.h"
#include "net/ban_marker.h"
#include "net/cipher_keys.h"
#include "net/command_source_rule.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "platform/paths.h"

namespace corvane::net {
namespace {

constexpr std::int32_t kNatMessage = 15;
constexpr std::int32_t kConnectRequest = 18;
constexpr std::int32_t kDuplicateLogin = 24;
constexpr std::int32_t kGreeting = 26;
constexpr std::int32_t kUiCommand = 30;
constexpr std::int32_t kMaintenance = 31;
constexpr std::int32_t kSystemMessage = 33;
constexpr std::int32_t kBanOrFileOffer = 38;
constexpr std::int32_t kNatTypeChanged = 39;
constexpr std::int32_t kOpenText = 43;

constexpr std::int32_t kHandledCodes[] = {kNatMessage,     kConnectRequest, kDuplicateLogin,
                                          kGreeting,       kUiCommand,      kMaintenance,
                                          kSystemMessage,  kBanOrFileOffer, kNatTypeChanged,
                                          kOpenText};

constexpr int kHighestNatType = 4;

template <typename Callback, typename... Args>
void Raise(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

int PortOf(std::int64_t number) {
  return number > 0 && number <= 65535 ? static_cast<int>(number) : 0;
}

}  // namespace

ClientCommandHandlers::ClientCommandHandlers(TClientCommandDM& dm, DispatcherEvents events,
                                             DispatcherHooks hooks)
    : ClientCommandHandlers(dm, std::move(events), std::move(hooks),
                            {platform::SystemFolder(), platform::MachineFolder()}) {}

ClientCommandHandlers::ClientCommandHandlers(TClientCommandDM& dm, DispatcherEvents events,
                                             DispatcherHooks hooks, CommandHandlerFolders folders)
    : dm_(dm), events_(std::move(events)), hooks_(std::move(hooks)), folders_(std::move(folders)) {
  auto bind = [this](bool (ClientCommandHandlers::*handler)(TSocketTransmitParams&)) {
    return [this, handler](TSocketTransmitParams& command) { return (this->*handler)(command); };
  };
  dm_.RegisterHandler(kNatMessage, bind(&ClientCommandHandlers::OnNatMessage));
  dm_.RegisterHandler(kConnectRequest, bind(&ClientCommandHandlers::OnConnectRequest));
  dm_.RegisterHandler(kDuplicateLogin, bind(&ClientCommandHandlers::OnDuplicateLogin));
  dm_.RegisterHandler(kGreeting, [](TSocketTransmitParams&) { return true; });
  dm_.RegisterHandler(kUiCommand, bind(&ClientCommandHandlers::OnUiCommand));
  dm_.RegisterHandler(kMaintenance, bind(&ClientCommandHandlers::OnMaintenance));
  dm_.RegisterHandler(kSystemMessage, bind(&ClientCommandHandlers::OnSystemMessage));
  dm_.RegisterHandler(kBanOrFileOffer, bind(&ClientCommandHandlers::OnBanOrFileOffer));
  dm_.RegisterHandler(kNatTypeChanged, bind(&ClientCommandHandlers::OnNatTypeChanged));
  dm_.RegisterHandler(kOpenText, bind(&ClientCommandHandlers::OnOpenText));
}

ClientCommandHandlers::~ClientCommandHandlers() {
  for (const std::int32_t code : kHandledCodes) dm_.UnregisterHandler(code);
}

bool ClientCommandHandlers::FromKnownPeer(const TSocketTransmitParams& command,
                                          const std::string& account) const {
  return hooks_.is_known_peer_address &&
         hooks_.is_known_peer_address(account, command.sender);
}

bool ClientCommandHandlers::BelievePeer(const TSocketTransmitParams& command,
                                        const std::string& account) const {
  return CameThroughServer(command, dm_.Servers()) || FromKnownPeer(command, account);
}

// Kind "9": a friend's hole punch, never answered. Kind "8": a holder's
// traversal notice. Both act on the datagram's source address, which must be
// the peer's own: a copy delivered in a heartbeat has none, and one pushed by
// the server (a relayed record) carries the server's. So they count only
// straight from a peer the contact list knows at that address, or, for a
// notice, from a holder the transfer component asked to send first, at the
// IP the server gave for it.
// Any other kind is a probe and is answered OK.
bool ClientCommandHandlers::OnNatMessage(TSocketTransmitParams& command) {
  const Bytes kind = command.Text(79);
  if (kind != "9" && kind != "8") return true;
  if (kind == "9") command.auto_reply = false;

  const std::string account = command.Text(76);
  const bool awaited =
      kind == "8" && hooks_.expects_traversal_notice &&
      hooks_.expects_traversal_notice(account, command.sender);
  if (DeliveredByHeartbeat(command) ||
      dm_.Servers().IsServerAddress(command.sender.peer_ip, command.sender.peer_port) ||
      (!awaited && !FromKnownPeer(command, account))) {
    command.auto_reply = false;
    return false;
  }
  const Bytes sender_type = command.Text(125);
  const std::string& ip = command.sender.peer_ip;
  const int port = command.sender.peer_port;
  if (kind == "9") {
    const int own_type = dm_.Session().NatType();
    if ((own_type == 0 || own_type == 1) && (sender_type == "3" || sender_type == "4"))
      Raise(hooks_.mark_reachable, account, ip, port);
  } else if (sender_type == "2" || sender_type == "3" || sender_type == "4") {
    Raise(hooks_.note_traversal_address, account, ip, port);
  }
  return true;
}

bool ClientCommandHandlers::OnConnectRequest(TSocketTransmitParams& command) {
  const std::string requester = command.Text(76);
  if (!BelievePeer(command, requester)) {
    command.auto_reply = false;
    return false;
  }
  const std::string requester_ip = command.Text(95);
  const int requester_port = PortOf(command.Int(96, 0));
  if (command.Text(79) == "TCP") {
    ConnectRequest request;
    request.requester_account = requester;
    request.requester_ip = requester_ip;
    request.requester_port = requester_port;
    request.requester_type = static_cast<int>(command.Int(125, 0));
    request.file_id = FromWireText(command.Text(142));
    request.holder_path = FromWireText(command.Text(192));
    Raise(hooks_.serve_connect_request, request);
    return true;
  }
  // Probe the requester so its translator lets the transfer through.
  const Bytes probe = RecordBuilder(kNatMessage)
                          .Add(76, dm_.Session().OwnAccount())
                          .Add(79, "1")
                          .Add(68, "0")
                          .Take();
  dm_.SendCommand(requester_ip, requester_port, probe, false);
  return true;
}

bool ClientCommandHandlers::OnDuplicateLogin(TSocketTransmitParams& command) {
  const std::string own = dm_.Session().OwnAccount();
  if (!own.empty() && command.Text(51) == own) {
    dm_.Session().SetDuplicateLogin(true);
    Raise(events_.duplicate_login);
  }
  return true;
}

// Never answered: the server only tells the window what to show.
bool ClientCommandHandlers::OnUiCommand(TSocketTransmitParams& command) {
  command.auto_reply = false;
  const std::int64_t kind = command.Int(59, -1);
  Raise(events_.ui_command, kind >= 0 && kind <= 1000 ? static_cast<int>(kind) : -1, std::string(command.Text(72)));
  return true;
}

bool ClientCommandHandlers::OnMaintenance(TSocketTransmitParams&) {
  Raise(events_.maintenance);
  return true;
}

// Tag 79 "0": a file to add to the shares, never answered. Otherwise a
// system message (tag 195, itself a run of fields) to show.
bool ClientCommandHandlers::OnSystemMessage(TSocketTransmitParams& command) {
  if (command.Text(79) == "0") {
    command.auto_reply = false;
    Raise(events_.share_file, command.Text(153), command.Text(51));
    return true;
  }
  const Bytes message = command.Text(195);
  if (!message.empty()) dm_.Session().SetPendingSystemMessage(message);
  Raise(events_.system_message);
  return true;
}

// With tag 79: a ban notice for the account enciphered in tag 51; "0" bans,
// any other value lifts the ban. Without it: a friend offers a file.
bool ClientCommandHandlers::OnBanOrFileOffer(TSocketTransmitParams& command) {
  const Bytes mode = command.Text(79);
  if (mode.empty()) {
    FileOffer offer;
    offer.account = command.Text(51);
    offer.sender_path = command.Text(168);
    offer.file_id = command.Text(142);
    offer.size = command.Int(169, 0);
    offer.sender = command.sender;
    Raise(events_.file_offer, offer);
    return true;
  }
  const std::string own = dm_.Session().OwnAccount();
  if (own.empty() || HexDecipher(command.Text(51), CommandKey()) != own) return true;
  if (mode == "0") {
    CreateBanMarker(folders_.system_folder);
    Raise(events_.banned);
  } else {
    RemoveBanMarker(folders_.system_folder);
  }
  return true;
}

// A type outside 0..4 has no meaning (and no label): it counts as 0, like an
// absent one.
bool ClientCommandHandlers::OnNatTypeChanged(TSocketTransmitParams& command) {
  std::int64_t type = command.Int(125, 0);
  if (type < 0 || type > kHighestNatType) type = 0;
  const int nat_type = static_cast<int>(type);
  dm_.Session().SetNatType(nat_type);
  Raise(hooks_.apply_nat_type, nat_type);
  app::TSharedOptions(folders_.machine_folder).SetNatType(nat_type);
  Raise(events_.nat_type_changed, nat_type);
  return true;
}

bool ClientCommandHandlers::OnOpenText(TSocketTransmitParams& command) {
  Raise(events_.open_text, command.Text(197));
  return true;
}

}  // namespace corvane::net
