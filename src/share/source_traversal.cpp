/*
 * Decides whether a peer offering a file can be reached and, on success, hands it to add_source.
 * Each accepted offer runs on its own low-priority thread and follows a plan chosen from both NAT
 * types. The plan is a direct probe, a request that the peer connect first, or a request followed
 * by a probe. For a reverse connect, TellConMe records an expected notice, and the receiving
 * thread's NoteTraversalAddress stores the peer's translated address only when it matches. Run
 * then takes that address. ServeConnectRequest is the other side: it answers a peer's connect
 * request by sending a traversal notice.
 */
#include "share/source_traversal.h"

#include "platform/thread_priority.h"
#include "share/nat_fit.h"
#include "share/traversal_records.h"

namespace corvane::share {

SourceTraversal::SourceTraversal(MsClock clock, Hooks hooks)
    : SourceTraversal(std::move(clock), std::move(hooks), Timing{}) {}

SourceTraversal::SourceTraversal(MsClock clock, Hooks hooks, Timing timing)
    : clock_(std::move(clock)), hooks_(std::move(hooks)), timing_(timing), table_(clock_) {}

SourceTraversal::~SourceTraversal() {
  // The list is swapped out under the lock and joined outside it, so OfferSource and
  // RunningAttempts do not wait for the joins. Every thread is asked to stop before any is joined,
  // so they wind down together.
  std::list<Attempt> attempts;
  {
    std::lock_guard lock(attempts_lock_);
    attempts.swap(attempts_);
  }
  for (Attempt& attempt : attempts) attempt.thread.request_stop();
  attempts.clear();  // joins
}

bool SourceTraversal::OfferSource(const SourceOffer& offer) {
  // Without the hook the own account counts as 0, so an offer from account 0 is refused. An offer
  // is also refused when may_offer is unset.
  const std::int64_t own_account = hooks_.own_account ? hooks_.own_account() : 0;
  if (offer.account == own_account) return false;
  if (!hooks_.may_offer || !hooks_.may_offer(offer.file_id, offer.account)) return false;
  const int own_type = hooks_.own_nat_type ? hooks_.own_nat_type() : 0;
  // Peers on the same LAN skip the NAT compatibility check.
  if (!offer.same_lan && !NatTypesFit(own_type, offer.nat_type)) return false;

  std::lock_guard lock(attempts_lock_);
  // Finished attempts are removed before a new one is added. Their flag is set as the thread's
  // last step, so joining them waits only for the thread to exit.
  ReapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  attempts_.push_back(Attempt{
      std::jthread([this, offer, done](std::stop_token stop) {
        Run(offer, stop);
        done->store(true);
      }),
      done});
  return true;
}

void SourceTraversal::ReapFinished() {
  attempts_.remove_if([](const Attempt& attempt) { return attempt.done->load(); });
}

std::size_t SourceTraversal::RunningAttempts() {
  std::lock_guard lock(attempts_lock_);
  ReapFinished();
  return attempts_.size();
}

void SourceTraversal::Run(SourceOffer offer, std::stop_token stop) {
  platform::LowerThisThreadPriority();
  const int own_type = hooks_.own_nat_type ? hooks_.own_nat_type() : 0;
  bool reachable = false;
  switch (PlanConnectAttempt(own_type, offer.nat_type, offer.same_lan)) {
    case ConnectPlan::kProbe:
      reachable = Probe(offer, stop);
      break;
    case ConnectPlan::kReverseConnect:
      reachable = ReverseConnect(offer, stop);
      break;
    case ConnectPlan::kTellThenProbe:
      TellConMe(offer);
      // A stop during the wait returns false and skips the probe.
      reachable = Sleep(stop, timing_.tell_wait_ms) && Probe(offer, stop);
      break;
    case ConnectPlan::kGiveUp:
      break;
  }
  if (reachable && !stop.stop_requested() && hooks_.add_source) hooks_.add_source(offer);
}

bool SourceTraversal::Probe(const SourceOffer& offer, std::stop_token stop) {
  if (!hooks_.request_dialog) return false;
  const std::string probe = BuildProbe();
  // At most two probes are sent; any non-empty reply counts as reachable.
  for (int attempt = 0; attempt < 2 && !stop.stop_requested(); ++attempt) {
    if (!hooks_.request_dialog(offer.host, offer.port, probe, true, timing_.probe_timeout_ms).empty()) return true;
  }
  return false;
}

// The peer sends first: its notice, noted by the receiving thread, gives the
// address its translator opened towards us, which replaces the listed one.
bool SourceTraversal::ReverseConnect(SourceOffer& offer, std::stop_token stop) {
  // With, for example, 2 rounds and 5 looks every 100 ms, two notices are requested and the table
  // is checked up to ten times over about one second.
  for (int round = 0; round < timing_.rounds; ++round) {
    TellConMe(offer);
    for (int look = 0; look < timing_.looks; ++look) {
      if (!Sleep(stop, timing_.look_every_ms)) return false;
      if (auto address = table_.Take(offer.account)) {
        offer.host = std::move(address->host);
        offer.port = address->port;
        return true;
      }
    }
  }
  return false;
}

void SourceTraversal::TellConMe(const SourceOffer& offer) {
  {
    std::lock_guard lock(expected_lock_);
    // The expectation is recorded before the request goes out, so a quick notice is still
    // accepted. Its time starts the validity window.
    expected_[offer.account] = ExpectedNotice{offer.host, clock_()};
  }
  if (hooks_.tell_con_me) hooks_.tell_con_me(offer.file_id, offer.send_dir, offer.account);
}

bool SourceTraversal::Sleep(std::stop_token stop, int ms) {
  std::unique_lock lock(sleep_lock_);
  // The predicate is always false, so the wait lasts the full time unless a stop is requested.
  sleep_wake_.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
  return !stop.stop_requested();
}

bool SourceTraversal::ExpectsNoticeFrom(std::int64_t account, const std::string& host) {
  std::lock_guard lock(expected_lock_);
  const std::int64_t now = clock_();
  // Expectations older than TNATPortAdm::kValidMs are purged on every check.
  std::erase_if(expected_, [now](const auto& entry) {
    return now - entry.second.sent_ms > TNATPortAdm::kValidMs;
  });
  const auto found = expected_.find(account);
  // The entry is not removed, so repeated notices from the same host within the window all pass.
  // An empty host never matches.
  return found != expected_.end() && !host.empty() && found->second.host == host;
}

void SourceTraversal::NoteTraversalAddress(std::int64_t account, const std::string& host, int port) {
  if (!ExpectsNoticeFrom(account, host)) return;
  table_.Note(account, host, port);
}

std::optional<PeerHostPort> SourceTraversal::TakeTraversalAddress(std::int64_t account) {
  return table_.Take(account);
}

void SourceTraversal::ServeConnectRequest(std::int64_t requester, const std::string& file_id,
                                          const std::string& send_dir, int requester_port,
                                          const std::string& requester_ip, int /*requester_nat_type*/) {
  // Requests with no address or a port outside 1 to 65535 are ignored.
  if (requester_ip.empty() || requester_port <= 0 || requester_port > 65535) return;
  if (!hooks_.may_serve || !hooks_.may_serve(requester, file_id, send_dir)) return;
  if (!hooks_.request_dialog) return;
  const std::int64_t own_account = hooks_.own_account ? hooks_.own_account() : 0;
  const int own_type = hooks_.own_nat_type ? hooks_.own_nat_type() : 0;
  hooks_.request_dialog(requester_ip, requester_port, BuildTraversalNotice(own_account, own_type), false, 0);
}

}  // namespace corvane::share
