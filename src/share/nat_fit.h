#pragma once
// Which peers a downloader may try as sources, and how, from the two sides'
// address-translation types (0 open, 1 full cone, 2 restricted, 3 port
// restricted, 4 symmetric, anything else unknown; the server assigns them).
// Same-LAN peers are always probed straight.

namespace corvane::share {

// The fit OfferSource checks for a peer that is not on the same LAN: own type
// 2 takes peers of type 0, 1 or 2; own type 3 or 4 only 0 or 1; own type 0 or
// 1 (and an unknown own type) any peer.
bool NatTypesFit(int own_type, int peer_type);

enum class ConnectPlan {
  kGiveUp,          // no way through: the attempt ends
  kProbe,           // probe the peer's address twice
  kReverseConnect,  // ask the peer through the server to send first, twice at most
  kTellThenProbe,   // ask the peer through the server, wait 500 ms, then probe
};

// What a connection attempt does for the pair.
ConnectPlan PlanConnectAttempt(int own_type, int peer_type, bool same_lan);

}  // namespace corvane::share
