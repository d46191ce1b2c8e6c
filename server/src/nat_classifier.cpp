/*
 * Maps the evidence gathered for a session to a type 0..4, or nullopt while a fact the decision
 * needs is still unknown.
 */
#include "nat_classifier.h"

namespace corvane::server {

std::optional<int> ClassifyNat(const NatEvidence& evidence) {
  if (evidence.loopback) return 0;
  if (evidence.local_matches_seen) {
    if (!evidence.probe_answered) return std::nullopt;
    return *evidence.probe_answered ? 0 : 4;
  }
  // An unknown port match (nullopt) is not equal to false, so it falls through and the probe alone
  // picks 1 or 2.
  if (evidence.same_mapping_port == false) return 3;
  if (!evidence.probe_answered) return std::nullopt;
  return *evidence.probe_answered ? 1 : 2;
}

}  // namespace corvane::server
