/*
 * Decides from the command code and the sender's address whether a received command may be acted
 * on. IssuerOf sorts codes into anyone, server or local instance, and SenderMayIssue checks the
 * sender against that class.
 */
#include "net/command_source_rule.h"

namespace corvane::net {
namespace {

enum class Issuer { kAnyone, kServer, kLocalInstance };

Issuer IssuerOf(const TSocketTransmitParams& command) {
  switch (command.Code()) {
    case 24:
    case 30:
    case 31:
    case 32:
    case 33:
    case 39:
      return Issuer::kServer;
    case 38:  // a ban notice; without tag 79 it is a file offer from a friend
      // Code 38 is classed by its content: with a non-empty tag 79 it must come through the
      // server.
      return command.Text(79).empty() ? Issuer::kAnyone : Issuer::kServer;
    case 43:
      return Issuer::kLocalInstance;
    default:
      return Issuer::kAnyone;
  }
}

}  // namespace

bool DeliveredByHeartbeat(const TSocketTransmitParams& command) {
  // An empty peer IP counts as a heartbeat relay, so a command whose sender was never filled in is
  // treated as server-delivered.
  return command.sender.peer_ip.empty();
}

bool CameThroughServer(const TSocketTransmitParams& command, ServerEndpoints& servers) {
  return DeliveredByHeartbeat(command) ||
         servers.IsServerAddress(command.sender.peer_ip, command.sender.peer_port);
}

bool SenderMayIssue(const TSocketTransmitParams& command, ServerEndpoints& servers) {
  switch (IssuerOf(command)) {
    case Issuer::kAnyone:
      return true;
    case Issuer::kServer:
      return CameThroughServer(command, servers);
    case Issuer::kLocalInstance:
      return command.sender.peer_ip == kLocalInstanceIp;
  }
  return false;
}

}  // namespace corvane::net
