#pragma once
// Runs the NAT classification of nat_classifier.h for a session: it sends the
// unsolicited probe (code 15 kind "0") from the probe endpoint to the address
// seen at login (a port the client never sends to: a translator that lets in
// only answers drops it, and the mapping the dropped probe leaves behind can
// never collide with the client's keep-alive toward the message endpoint), notes what keep-alives show, and when the result differs from
// the type the session holds (or when asked to tell in any case) stores it and
// pushes code 39 with tag 125, resent until the client answers 144 (it answers
// nothing useful before its login has completed).

#include "server_context.h"

namespace corvane::server {

class NatDetector {
 public:
  static constexpr int kProbeWaitMs = 2000;
  static constexpr int kProbeSends = 2;
  static constexpr int kNoticeWaitMs = 8000;
  static constexpr int kNoticeSends = 4;

  explicit NatDetector(ServerContext& ctx) : ctx_(ctx) {}

  // Starts classifying the account's session afresh. With always_tell the
  // result is pushed even when it equals what the session holds (code 41).
  void Start(AccountId account, bool always_tell);
  // A keep-alive of the account arrived at the message endpoint from its
  // session's IP at `port`.
  void NoteKeepAlive(AccountId account, int port);

 private:
  void Evaluate(AccountId account, bool always_tell);

  ServerContext& ctx_;
};

}  // namespace corvane::server
