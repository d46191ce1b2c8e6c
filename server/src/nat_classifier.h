#pragma once
// How the server tells a client's address-translation type (0..4) from what it
// can observe. The rule, kept simple on purpose:
//   - a client seen on a loopback address is type 0 (everything is local);
//   - the local address it reports equals the address the server saw: public.
//     An unsolicited probe (code 15 kind "0") that goes unanswered makes it
//     type 4 (public but unreachable), otherwise 0;
//   - otherwise it is behind a translator. When its keep-alive at the message
//     endpoint arrives from a different mapped port than its login at the main
//     endpoint, the mapping depends on the destination: type 3 (symmetric).
//     With the same port, the probe sent from the endpoint it has not talked to
//     yet decides: answered -> 1 (full cone), unanswered -> 2 (restricted).
// Evidence still missing leaves the type undetermined (nullopt) unless what is
// known already decides it.

#include <optional>

namespace corvane::server {

struct NatEvidence {
  bool loopback = false;            // the seen address is 127.0.0.0/8
  bool local_matches_seen = false;  // reported local IP == seen IP
  std::optional<bool> probe_answered;
  std::optional<bool> same_mapping_port;  // keep-alive port == login port
};

std::optional<int> ClassifyNat(const NatEvidence& evidence);

}  // namespace corvane::server
