/*
 * Drives the classification for one session. Start resets the probe evidence and sends the probe;
 * the probe's callback and NoteKeepAlive record what they learn, and each calls Evaluate. Evaluate
 * stores a decided type and pushes it when it changed or when asked to.
 */
#include "nat_detector.h"

namespace corvane::server {

void NatDetector::Start(AccountId account, bool always_tell) {
  std::string ip;
  int port = 0;
  bool loopback = false;
  // The address is copied out so the probe is sent after the session update returns, not inside
  // it.
  const bool found = ctx_.sessions.Update(account, [&](Session& s) {
    s.nat_check = true;
    s.nat.loopback = s.row.ip.starts_with("127.");
    s.nat.local_matches_seen = s.row.local_ip == s.row.ip;
    // Clears an earlier answer so it cannot decide this run; the keep-alive port evidence is kept.
    s.nat.probe_answered.reset();
    loopback = s.nat.loopback;
    ip = s.row.ip;
    port = s.row.port;
  });
  if (!found) return;
  // A loopback session is decided without a probe, since ClassifyNat returns 0 for it at once.
  if (loopback) {
    Evaluate(account, always_tell);
    return;
  }
  const net::Bytes probe = net::RecordBuilder(15).Add(76, "100").Add(79, "0").Add(125, "0").Take();
  ctx_.pushes.SendConfirmed(Endpoint::kProbe, ip, port, probe, kProbeWaitMs, kProbeSends, false,
                            [this, account, always_tell](bool answered, std::int32_t) {
                              // The session may have ended while the probe waited; Update then
                              // returns false and nothing is evaluated.
                              const bool still = ctx_.sessions.Update(
                                  account, [&](Session& s) { s.nat.probe_answered = answered; });
                              if (still) Evaluate(account, always_tell);
                            });
}

void NatDetector::NoteKeepAlive(AccountId account, int port) {
  bool checking = false;
  ctx_.sessions.Update(account, [&](Session& s) {
    s.nat.same_mapping_port = port == s.row.port;
    checking = s.nat_check;
  });
  if (checking) Evaluate(account, false);
}

void NatDetector::Evaluate(AccountId account, bool always_tell) {
  std::optional<int> tell;
  std::string ip;
  int port = 0;
  ctx_.sessions.Update(account, [&](Session& s) {
    const std::optional<int> type = ClassifyNat(s.nat);
    if (!type) return;
    // The decided type is stored in every case, but only a change or always_tell produces a push.
    if (*type != s.row.nat_type || always_tell) tell = type;
    s.row.nat_type = *type;
    ip = s.row.ip;
    port = s.row.port;
  });
  if (!tell) return;
  ctx_.pushes.SendConfirmed(Endpoint::kMain, ip, port,
                            net::RecordBuilder(39).AddNumber(125, *tell).Take(), kNoticeWaitMs,
                            kNoticeSends, true, nullptr);
}

}  // namespace corvane::server
