/*
 * Maps the two sides' address-translation types to whether a peer may be a source and how a
 * connection is attempted.
 */
#include "share/nat_fit.h"

namespace corvane::share {

namespace {

bool IsOpenSide(int type) { return type == 0 || type == 1; }

}  // namespace

bool NatTypesFit(int own_type, int peer_type) {
  // Own type 2 refuses peers of types 3 and 4 and unknown peer types.
  if (own_type == 2) return IsOpenSide(peer_type) || peer_type == 2;
  if (own_type == 3 || own_type == 4) return IsOpenSide(peer_type);
  return true;
}

ConnectPlan PlanConnectAttempt(int own_type, int peer_type, bool same_lan) {
  // Same-LAN peers are probed whatever their types.
  if (same_lan) return ConnectPlan::kProbe;
  if (IsOpenSide(own_type)) {
    if (IsOpenSide(peer_type)) return ConnectPlan::kProbe;
    // Own 0 with peer 3 gives kReverseConnect; an unknown peer type gives kGiveUp.
    if (peer_type >= 2 && peer_type <= 4) return ConnectPlan::kReverseConnect;
    return ConnectPlan::kGiveUp;
  }
  if (own_type == 2) {
    if (IsOpenSide(peer_type)) return ConnectPlan::kProbe;
    // Two restricted sides (own 2, peer 2) get the told-then-probe plan.
    if (peer_type == 2) return ConnectPlan::kTellThenProbe;
    return ConnectPlan::kGiveUp;
  }
  if ((own_type == 3 || own_type == 4) && IsOpenSide(peer_type)) return ConnectPlan::kProbe;
  // An unknown own type gives up here, although NatTypesFit accepts any peer for it.
  return ConnectPlan::kGiveUp;
}

}  // namespace corvane::share
