#pragma once
// Records the server pushes to clients (notices, status pushes, relayed
// records, probes), from the main or the message endpoint, each under a fresh
// serial drawn at random: a negative prefix (clients use 0..9998 before login
// and their account number after) and a counter 0..9998. Nobody can foresee
// the serial of the next push, so nobody can plant pieces under it or confirm
// it blindly. A confirmed push waits for a reply under its serial WITHOUT
// blocking a thread: the endpoint's command handler hands every reply (code
// 144/145) to OnReply, which counts it only when it comes from the address the
// push went to, and Tick (the server's timer thread, about every 50 ms) resends
// and gives up. The outcome callback runs exactly once, on the thread that saw
// the reply or on the timer thread, outside the lock.
//
// Should a fresh serial equal one still waiting, the older push is given up at
// once (its callback sees false).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "net/command_record.h"
#include "net/xtcp_udp.h"

namespace corvane::server {

// kProbe only sends the translator probes and hears their answers.
enum class Endpoint { kMain = 0, kMessage = 1, kProbe = 2 };

class PushSender {
 public:
  using MsClock = std::function<std::int64_t()>;
  // confirmed: a reply came (with need_ok: a 144); status: its code, or 0.
  using Done = std::function<void(bool confirmed, std::int32_t status)>;

  PushSender(net::TXTcpUDP& main, net::TXTcpUDP& message, net::TXTcpUDP& probe, MsClock clock);

  // Sends once; nobody waits.
  void Send(Endpoint from, const std::string& ip, int port, const net::Bytes& record);
  // Sends, resending under the same serial until `attempts` sends went out
  // (spaced wait_ms / attempts apart), and reports the outcome after wait_ms at
  // the latest. With need_ok only a 144 confirms; other replies are ignored.
  void SendConfirmed(Endpoint from, const std::string& ip, int port, net::Bytes record,
                     int wait_ms, int attempts, bool need_ok, Done done);
  // A reply arrived at `at` under alsh from `sender`. True when it belonged to
  // a push sent to that address.
  bool OnReply(Endpoint at, const net::Bytes& alsh, const net::TMySocketHandle& sender,
               std::int32_t status);
  // Answers a request later, off the worker that received it: `reply` under
  // the request's serial, from the endpoint it reached.
  void Reply(Endpoint at, const net::TMySocketHandle& to, const net::Bytes& alsh,
             const net::Bytes& reply);
  // A serial no one can foresee (see above).
  static net::Bytes FreshSerial();
  // Resends what is due and gives up what has waited long enough.
  void Tick();
  // Gives up every waiting push now (at shutdown), so no outcome is lost.
  void GiveUpAll();
  std::size_t Pending() const;

 private:
  struct Waiting {
    std::string ip;
    int port;
    net::Bytes record;
    std::int64_t deadline_ms;
    std::int64_t next_send_ms;
    std::int64_t spacing_ms;
    int sends_left;
    bool need_ok;
    Done done;
  };
  using Key = std::pair<int, net::Bytes>;  // endpoint, serial
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<net::Bytes>{}(key.second) ^ static_cast<std::size_t>(key.first);
    }
  };

  net::TXTcpUDP& Transport(Endpoint endpoint) const;

  net::TXTcpUDP& main_;
  net::TXTcpUDP& message_;
  net::TXTcpUDP& probe_;
  MsClock clock_;
  mutable std::mutex lock_;
  std::unordered_map<Key, Waiting, KeyHash> waiting_;
};

}  // namespace corvane::server
