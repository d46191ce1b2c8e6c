#pragma once
// A lossy UDP relay for tests on loopback (the kernel here has no netem): peers
// send to Port() instead of the target's port; each sending address gets a
// socket of its own towards the target (as an address translator would), so
// whatever the target sends back, to the address it saw, returns to that
// sender through the relay. Both directions suffer the same settings: loss,
// duplicates, delay with jitter, reordering (a datagram held back while later
// ones overtake it) and blackouts (everything dropped, in flight included).
//
// Every decision comes from one generator seeded by Settings::seed, drawn in
// the order datagrams arrive, so one stream of datagrams meets the same fate
// in every run. One thread owns the sockets; it is joined by the destructor.
// Settings, blackouts and counts may be used from any thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace corvane::testing {

class LossyUdpRelay {
 public:
  struct Settings {
    double loss = 0;          // share of datagrams dropped, 0 to 1
    double duplicate = 0;     // share of the others sent twice
    double reorder = 0;       // share held back by reorder_ms so later ones overtake
    int delay_ms = 0;         // added to every datagram
    int jitter_ms = 0;        // plus a uniform 0 to jitter_ms
    int reorder_ms = 30;
    // After this many datagrams have arrived (both directions), a blackout of
    // blackout_ms starts on its own; 0: never.
    std::uint64_t blackout_after = 0;
    int blackout_ms = 0;
    std::uint32_t seed = 1;
  };

  struct Counts {
    std::uint64_t received = 0;    // datagrams that reached the relay
    std::uint64_t sent = 0;        // datagrams passed on (a duplicate counts twice)
    std::uint64_t dropped = 0;     // by loss or blackout
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t blackouts = 0;   // blackouts started
  };

  using Clock = std::chrono::steady_clock;

  // Relays to 127.0.0.1:target_port from a free port of its own.
  LossyUdpRelay(std::uint16_t target_port, Settings settings)
      : settings_(settings), random_(settings.seed) {
    target_.sin_family = AF_INET;
    target_.sin_port = htons(target_port);
    target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front_ = OpenSocket();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }

  ~LossyUdpRelay() {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (const auto& [client, fd] : backs_) ::close(fd);
    ::close(front_);
    ::close(wake_);
  }

  LossyUdpRelay(const LossyUdpRelay&) = delete;
  LossyUdpRelay& operator=(const LossyUdpRelay&) = delete;

  std::uint16_t Port() const { return port_; }

  // New settings for datagrams from now on; the generator keeps its sequence.
  void Set(const Settings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
  }

  // Drops everything, in flight included, for `duration` from now.
  void StartBlackout(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    blackout_until_ = Clock::now() + duration;
    ++counts_.blackouts;
  }

  Counts GetCounts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  struct Datagram {
    Clock::time_point due;
    std::uint64_t order;  // arrival order breaks ties, so equal delays keep order
    int fd;
    sockaddr_in to;
    std::string bytes;
    bool operator>(const Datagram& other) const {
      return std::tie(due, order) > std::tie(other.due, other.order);
    }
  };
  using ClientKey = std::pair<std::uint32_t, std::uint16_t>;  // address, port

  static int OpenSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("relay socket");
    // Bursts of blocks must not overflow the kernel's queue: loss is ours to choose.
    const int buffer = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      ::close(fd);
      throw std::runtime_error("relay bind");
    }
    return fd;
  }

  // Caller holds mutex_.
  bool InBlackout(Clock::time_point now) const { return now < blackout_until_; }

  // Decides the fate of one arrival and queues what survives.
  void Arrive(std::string bytes, int via, const sockaddr_in& to) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    ++counts_.received;
    if (settings_.blackout_after != 0 && counts_.received == settings_.blackout_after) {
      blackout_until_ = now + std::chrono::milliseconds(settings_.blackout_ms);
      ++counts_.blackouts;
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Every draw happens for every datagram, so one fate never shifts the next.
    const bool lost = chance(random_) < settings_.loss;
    const bool twice = chance(random_) < settings_.duplicate;
    const bool held = chance(random_) < settings_.reorder;
    const int jitter1 = std::uniform_int_distribution<int>(0, std::max(0, settings_.jitter_ms))(random_);
    const int jitter2 = std::uniform_int_distribution<int>(0, std::max(0, settings_.jitter_ms))(random_);
    if (lost || InBlackout(now)) {
      ++counts_.dropped;
      return;
    }
    const int extra = held ? settings_.reorder_ms : 0;
    counts_.reordered += held ? 1 : 0;
    const auto due = now + std::chrono::milliseconds(settings_.delay_ms + jitter1 + extra);
    if (twice) {
      ++counts_.duplicated;
      in_flight_.push({now + std::chrono::milliseconds(settings_.delay_ms + jitter2), next_order_++, via, to, bytes});
    }
    in_flight_.push({due, next_order_++, via, to, std::move(bytes)});
  }

  void SendDue() {
    std::vector<Datagram> ready;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      while (!in_flight_.empty() && in_flight_.top().due <= now) {
        if (InBlackout(now)) {
          ++counts_.dropped;
        } else {
          ready.push_back(in_flight_.top());
          ++counts_.sent;
        }
        in_flight_.pop();
      }
    }
    for (const Datagram& datagram : ready) {
      ::sendto(datagram.fd, datagram.bytes.data(), datagram.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&datagram.to), sizeof datagram.to);
    }
  }

  int NextWaitMs() {
    std::lock_guard lock(mutex_);
    if (in_flight_.empty()) return 50;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(in_flight_.top().due - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 50));
  }

  // The socket towards the target for one sender, made on its first datagram.
  int BackFor(const sockaddr_in& client) {
    const ClientKey key{client.sin_addr.s_addr, client.sin_port};
    const auto found = backs_.find(key);
    if (found != backs_.end()) return found->second;
    const int fd = OpenSocket();
    backs_.emplace(key, fd);
    clients_.emplace(fd, client);
    return fd;
  }

  void Drain(int fd) {
    char buffer[65536];
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) return;
      std::string bytes(buffer, static_cast<std::size_t>(got));
      if (fd == front_) {
        Arrive(std::move(bytes), BackFor(from), target_);
      } else {
        Arrive(std::move(bytes), front_, clients_.at(fd));
      }
    }
  }

  void Run() {
    while (!stop_) {
      std::vector<pollfd> fds = {{wake_, POLLIN, 0}, {front_, POLLIN, 0}};
      for (const auto& [fd, client] : clients_) fds.push_back({fd, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), NextWaitMs());
      if (ready > 0) {
        for (std::size_t i = 1; i < fds.size(); ++i) {
          if ((fds[i].revents & POLLIN) != 0) Drain(fds[i].fd);
        }
      }
      SendDue();
    }
  }

  std::atomic<bool> stop_{false};
  sockaddr_in target_{};
  int front_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  // Owned by the relay thread.
  std::map<ClientKey, int> backs_;
  std::map<int, sockaddr_in> clients_;

  mutable std::mutex mutex_;  // guards everything below
  Settings settings_;
  std::mt19937 random_;
  Clock::time_point blackout_until_{};
  std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> in_flight_;
  std::uint64_t next_order_ = 0;
  Counts counts_;

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace corvane::testing
