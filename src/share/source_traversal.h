#pragma once
// Address-translation traversal: before a peer becomes a source of a download,
// the downloader must be able to exchange datagrams with it. OfferSource
// decides from the two sides' types whether to try at all, and a connection
// attempt (TConADownSourceThd, one thread each) then probes the peer straight
// or asks it through the server to send first (code 18), learning its address
// from the holder's traversal notice (the address table, TNATPortAdm). A
// reachable peer is handed on with add_source.
//
// The holder's side answers a relayed connect request with the notice.
//
// A traversal notice is noted only for an account this side asked to send
// first within the table's validity, and only from the IP the offer gave for
// that holder (the server's view of it): a notice nobody asked for, or one
// from elsewhere, would point a later attempt at whatever address sent it
// and make that sender a source of the download.
//
// Threads: attempts run on threads of their own, one step below normal
// priority; the destructor stops them
// (their waits end at once; a probe already sent ends with its time-out) and
// joins them. NoteTraversalAddress and ServeConnectRequest run on the
// transport's receiving threads. Hooks are raised on those threads without any
// lock of this class held, and must stay valid until the destructor returns.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "share/nat_port_adm.h"
#include "share/transfer_clock.h"

namespace corvane::share {

// A peer proposed as a source of a download; also what add_source receives,
// with host and port those at which the peer was reached.
struct SourceOffer {
  std::string file_id;
  std::int64_t account = 0;
  std::string send_dir;  // the holder-side path, known only for a file a friend offered
  bool same_lan = false;
  int port = 0;
  std::string host;
  int nat_type = 0;
};

class SourceTraversal {
 public:
  struct Hooks {
    std::function<std::int64_t()> own_account;
    std::function<int()> own_nat_type;
    // Under the download list's lock: the download exists, the account is not
    // yet one of its sources, and it is transferring or the transferring
    // downloads are below the active limit.
    std::function<bool(const std::string& file_id, std::int64_t account)> may_offer;
    // OnUdpRequestDlg: `record` as a dialog to host:port; with `wait`, the reply
    // within timeout_ms (empty: none), else empty at once.
    std::function<std::string(const std::string& host, int port, const std::string& record, bool wait,
                              int timeout_ms)>
        request_dialog;
    // OnTellConMe: the server is asked to relay a connect request to `holder`.
    std::function<void(const std::string& file_id, const std::string& send_dir, std::int64_t holder)>
        tell_con_me;
    // AddSource: the peer answered (or sent first) at offer.host:offer.port.
    std::function<void(const SourceOffer& reached)> add_source;
    // Holder side, under the upload list's lock: true while the upload entries
    // are below the channel limit and the file exists (send_dir when this
    // client offered it to `requester`, else the share index's path).
    std::function<bool(std::int64_t requester, const std::string& file_id, const std::string& send_dir)>
        may_serve;
  };

  // The waits of an attempt, in milliseconds; tests shorten them.
  struct Timing {
    int probe_timeout_ms = 2000;  // each of the two probes
    int look_every_ms = 250;      // between looks into the address table
    int looks = 8;                // per round of a reverse connect
    int rounds = 2;
    int tell_wait_ms = 500;       // own type 2 and peer type 2: ask, wait, then probe
  };

  SourceTraversal(MsClock clock, Hooks hooks);
  SourceTraversal(MsClock clock, Hooks hooks, Timing timing);
  ~SourceTraversal();
  SourceTraversal(const SourceTraversal&) = delete;
  SourceTraversal& operator=(const SourceTraversal&) = delete;

  // False without doing anything for the own account, when may_offer says no,
  // or (off the LAN) when the two types do not fit; else an attempt starts.
  bool OfferSource(const SourceOffer& offer);

  // The holder's notice came from host:port (code 15, kind "8", sender type 2,
  // 3 or 4). Noted only while a connect request to that account is pending
  // and host is the holder's IP as its offer named it.
  void NoteTraversalAddress(std::int64_t account, const std::string& host, int port);
  std::optional<PeerHostPort> TakeTraversalAddress(std::int64_t account);
  // True while this side waits for a notice from `account` at `host` (the
  // dispatcher may believe a notice from a stranger then).
  bool ExpectsNoticeFrom(std::int64_t account, const std::string& host);

  // The holder's reaction to a relayed connect request: the notice (own
  // account, own type, kind "8") to the requester's address, without waiting,
  // when may_serve says yes.
  void ServeConnectRequest(std::int64_t requester, const std::string& file_id, const std::string& send_dir,
                           int requester_port, const std::string& requester_ip, int requester_nat_type);

  std::size_t RunningAttempts();

 private:
  struct Attempt {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void Run(SourceOffer offer, std::stop_token stop);
  bool Probe(const SourceOffer& offer, std::stop_token stop);
  bool ReverseConnect(SourceOffer& offer, std::stop_token stop);
  void TellConMe(const SourceOffer& offer);
  // Sleeps `ms`; false when the wait was cut short by a stop.
  bool Sleep(std::stop_token stop, int ms);
  void ReapFinished();  // callers hold attempts_lock_

  const MsClock clock_;
  const Hooks hooks_;
  const Timing timing_;
  TNATPortAdm table_;

  struct ExpectedNotice {
    std::string host;    // the holder's IP as its offer named it
    std::int64_t sent_ms;  // when the connect request was sent
  };
  std::mutex expected_lock_;
  std::map<std::int64_t, ExpectedNotice> expected_;  // by holder account

  std::mutex sleep_lock_;
  std::condition_variable_any sleep_wake_;

  std::mutex attempts_lock_;
  std::list<Attempt> attempts_;  // last: stopped and joined before the rest goes
};

}  // namespace corvane::share
