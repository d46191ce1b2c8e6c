/*
 * Sends records from one of three transports and tracks those that need confirmation.
 * SendConfirmed registers a waiting entry keyed by endpoint and a fresh random serial, then sends
 * once. Tick resends each entry at even spacing until its deadline; OnReply matches an answer by
 * endpoint, serial and sender address and completes the entry. GiveUpAll fails everything left.
 * All waiting state sits behind one lock, and every Done callback runs after it is released.
 */
#include "push_sender.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

#include "net/dialog_serial.h"

namespace corvane::server {

PushSender::PushSender(net::TXTcpUDP& main, net::TXTcpUDP& message, net::TXTcpUDP& probe,
                       MsClock clock)
    : main_(main), message_(message), probe_(probe), clock_(std::move(clock)) {}

// kProbe, and any value outside the listed ones, goes to the probe transport.
net::TXTcpUDP& PushSender::Transport(Endpoint endpoint) const {
  switch (endpoint) {
    case Endpoint::kMain: return main_;
    case Endpoint::kMessage: return message_;
    case Endpoint::kProbe: break;
  }
  return probe_;
}

namespace {

// Random words from the system's generator, fetched a few hundred bytes at a
// time per thread: a relayed record costs no system call of its own for its
// serial.
std::uint32_t RandomWord() {
  struct Pool {
    std::array<std::uint32_t, 128> words;
    std::size_t used = 128;
  };
  // One pool per thread, so drawing a word needs no lock.
  thread_local Pool pool;
  if (pool.used == pool.words.size()) {
    randombytes_buf(pool.words.data(), sizeof pool.words);
    pool.used = 0;
  }
  const std::uint32_t word = pool.words[pool.used];
  // A word is zeroed once handed out, so the buffer does not keep it.
  pool.words[pool.used++] = 0;  // a word handed out is not kept
  return word;
}

// 0..upper-1 without bias: words below 2^32 mod upper are drawn again.
std::uint32_t RandomBelow(std::uint32_t upper) {
  // In unsigned arithmetic (0 - upper) % upper equals 2^32 mod upper. For upper 3 that is 1, so
  // only word 0 is redrawn, leaving 2^32-1 words that divide evenly into three residues.
  const std::uint32_t reject_below = (0u - upper) % upper;
  for (;;)
    if (const std::uint32_t word = RandomWord(); word >= reject_below) return word % upper;
}

}  // namespace

net::Bytes PushSender::FreshSerial() {
  // The prefix keeps its top bit set.
  const auto prefix = static_cast<std::int32_t>(RandomWord() | 0x80000000u);
  // The counter is uniform over 0..kLastCounter.
  const auto counter = static_cast<std::int32_t>(RandomBelow(net::DialogSerial::kLastCounter + 1));
  return net::IntToBytes4(prefix) + net::IntToBytes4(counter);
}

void PushSender::Send(Endpoint from, const std::string& ip, int port, const net::Bytes& record) {
  // A fire-and-forget send: a fresh serial and no waiting entry, so no reply is ever matched to
  // it.
  Transport(from).SendDialog(ip, port, record, FreshSerial(), false);
}

void PushSender::Reply(Endpoint at, const net::TMySocketHandle& to, const net::Bytes& alsh,
                       const net::Bytes& reply) {
  // A reply reuses the request's serial so the client can match it to what it sent.
  Transport(at).SendDialog(to.peer_ip, to.peer_port, reply, alsh, false);
}

void PushSender::SendConfirmed(Endpoint from, const std::string& ip, int port,
                               net::Bytes record, int wait_ms, int attempts, bool need_ok,
                               Done done) {
  net::TXTcpUDP& transport = Transport(from);
  const net::Bytes alsh = FreshSerial();
  const std::int64_t now = clock_();
  const int sends = std::max(1, attempts);
  // With wait 2000 and 2 attempts, spacing is 1000: one send now, one resend from now+1000, expiry
  // at now+2000. With 8000 and 4, resends come at about 2000, 4000 and 6000.
  const std::int64_t spacing = std::max<std::int64_t>(1, wait_ms / sends);
  std::optional<Waiting> displaced;
  {
    std::lock_guard lock(lock_);
    Key key{static_cast<int>(from), alsh};
    // A new record drawing the serial of one still waiting at the same endpoint displaces it, and
    // the displaced one is failed.
    if (auto it = waiting_.find(key); it != waiting_.end()) {
      displaced = std::move(it->second);
      waiting_.erase(it);
    }
    waiting_.emplace(std::move(key), Waiting{ip, port, record, now + wait_ms, now + spacing,
                                             spacing, sends - 1, need_ok, std::move(done)});
  }
  // Callbacks run outside the lock, so they may call back into the sender.
  if (displaced && displaced->done) displaced->done(false, 0);
  // The first send comes after the entry is registered, so even a fast reply finds it.
  transport.SendDialog(ip, port, record, alsh, false);
}

bool PushSender::OnReply(Endpoint at, const net::Bytes& alsh, const net::TMySocketHandle& sender,
                         std::int32_t status) {
  Done done;
  {
    std::lock_guard lock(lock_);
    const auto it = waiting_.find(Key{static_cast<int>(at), alsh});
    // A reply from another address or port is not taken; false tells the caller it was not one of
    // these records.
    if (it == waiting_.end() || it->second.ip != sender.peer_ip ||
        it->second.port != sender.peer_port)
      return false;
    // When an OK is required, another status counts as consumed but leaves the entry waiting, so
    // resends go on until OK or the deadline.
    if (it->second.need_ok && status != net::kReplyOk) return true;
    done = std::move(it->second.done);
    waiting_.erase(it);
  }
  if (done) done(true, status);
  return true;
}

void PushSender::Tick() {
  const std::int64_t now = clock_();
  struct Resend {
    Endpoint from;
    net::Bytes alsh;
    std::string ip;
    int port;
    net::Bytes record;
  };
  std::vector<Resend> resends;
  std::vector<Done> expired;
  {
    std::lock_guard lock(lock_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      Waiting& w = it->second;
      // Expiry is checked before resending, so nothing is resent at or after the deadline.
      if (now >= w.deadline_ms) {
        expired.push_back(std::move(w.done));
        it = waiting_.erase(it);
        continue;
      }
      if (w.sends_left > 0 && now >= w.next_send_ms) {
        --w.sends_left;
        // The next resend is spaced from this tick, so late ticks push later resends back.
        w.next_send_ms = now + w.spacing_ms;
        resends.push_back({static_cast<Endpoint>(it->first.first), it->first.second, w.ip,
                           w.port, w.record});
      }
      ++it;
    }
  }
  // Sends and expiry callbacks happen after the lock is released; each expired entry reports false
  // with status 0.
  for (const Resend& r : resends)
    Transport(r.from).SendDialog(r.ip, r.port, r.record, r.alsh, false);
  for (Done& done : expired)
    if (done) done(false, 0);
}

void PushSender::GiveUpAll() {
  std::unordered_map<Key, Waiting, KeyHash> all;
  {
    std::lock_guard lock(lock_);
    // The swap empties the map under the lock; the collected entries are then failed outside it.
    all.swap(waiting_);
  }
  for (auto& [key, waiting] : all)
    if (waiting.done) waiting.done(false, 0);
}

std::size_t PushSender::Pending() const {
  std::lock_guard lock(lock_);
  return waiting_.size();
}

}  // namespace corvane::server
