#pragma once
// Helpers for transport tests on 127.0.0.1: a plain UDP socket that sends and
// captures datagrams byte for byte, a recorder of raised events, a clock the
// test moves by hand, and dialog datagrams written out by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include <asio.hpp>

#include "net/command_record.h"
#include "net/xtcp_udp.h"

namespace corvane::net::testing {

inline constexpr const char* kLoopback = "127.0.0.1";
inline constexpr auto kEventWait = std::chrono::seconds(5);

inline Bytes Le32(std::int32_t value) {
  Bytes out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
  return out;
}

inline Bytes Serial(std::int32_t prefix, std::int32_t counter) {
  return Le32(prefix) + Le32(counter);
}

// "0" | ALSH | label length digit | label | LE length | payload, written out by
// hand so tests do not check the framing code against itself.
inline Bytes PlainDatagram(const Bytes& alsh, const std::string& label, const Bytes& payload) {
  return "0" + alsh + std::to_string(label.size()) + label +
         Le32(static_cast<std::int32_t>(payload.size())) + payload;
}

// A plain UDP socket on a loopback address (127.0.0.1 unless told), on a port
// of its own unless told.
class RawPeer {
 public:
  explicit RawPeer(const char* address = kLoopback, unsigned short port = 0)
      : socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address_v4(address), port)) {}

  int Port() const { return socket_.local_endpoint().port(); }

  void SendTo(int port, const Bytes& datagram, const char* address = kLoopback) {
    socket_.send_to(asio::buffer(datagram),
                    asio::ip::udp::endpoint(asio::ip::make_address_v4(address),
                                            static_cast<unsigned short>(port)));
  }

  // The next datagram, or nullopt when none arrives within timeout.
  std::optional<Bytes> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd fd{socket_.native_handle(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    Bytes buffer(65536, '\0');
    asio::ip::udp::endpoint from;
    const std::size_t size = socket_.receive_from(asio::buffer(buffer), from);
    buffer.resize(size);
    return buffer;
  }

 private:
  asio::io_context io_;
  asio::ip::udp::socket socket_;
};

struct CommandEvent {
  Bytes alsh;
  Bytes msg;
  TMySocketHandle binding;
};

// Records events raised on worker threads; tests wait for a count.
class EventLog {
 public:
  void Add(CommandEvent event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = kEventWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }
  // Waits until some event carries msg.
  bool WaitForMessage(const Bytes& msg, std::chrono::milliseconds timeout = kEventWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& event : events_)
        if (event.msg == msg) return true;
      return false;
    });
  }
  std::vector<CommandEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommandEvent> events_;
};

// A clock the test moves by hand (milliseconds).
struct ManualClock {
  std::atomic<std::int64_t> now{1'000'000};
  TXTcpUDP::MsClock Fn() {
    return [this] { return now.load(); };
  }
};

// Opens a transport on any free port with the given workers and a short timer.
inline void OpenOnAnyPort(TXTcpUDP& transport, int workers, int wait_reply_ms = 4000) {
  transport.SetPort(0);
  transport.SetWorkEventThd(workers);
  transport.SetWaitReplyTimer(wait_reply_ms);
  transport.Open();
  transport.StartWorkers();
}

// Records every dialog message into log; answers with reply when it is set.
inline TXTcpUDP::ExecAStrCMD Recorder(EventLog& log, std::optional<Bytes> reply = std::nullopt) {
  return [&log, reply](const Bytes& alsh, const Bytes& msg, const TMySocketHandle& binding,
                       bool& auto_reply, Bytes& return_text) {
    log.Add({alsh, msg, binding});
    if (reply) {
      auto_reply = true;
      return_text = *reply;
    }
  };
}

}  // namespace corvane::net::testing
