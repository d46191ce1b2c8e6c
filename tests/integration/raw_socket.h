#pragma once
// The hostile side of scenario tests: a bare UDP socket on loopback sending
// datagrams built by hand.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "net/command_record.h"

namespace corvane::testing {

inline constexpr const char* kLoopback = "127.0.0.1";

// A bare UDP socket bound to `from_ip` (any free port): the hostile side,
// speaking datagrams built by hand.
class RawSocket {
 public:
  explicit RawSocket(const char* from_ip) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    EXPECT_GE(fd_, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, from_ip, &from.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  }
  ~RawSocket() { close(fd_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  // Sends the bytes as one datagram to 127.0.0.1:port.
  void Send(int port, const net::Bytes& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, kLoopback, &to.sin_addr);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // One plain (unenciphered, unsplit) dialog datagram: "0", the 8-byte serial
  // (prefix 4242), the label length digit "0", the payload length (4 bytes,
  // little-endian) and the payload.
  void SendPlain(int port, std::int32_t serial, const net::Bytes& payload) const {
    Send(port, "0" + net::IntToBytes4(4242) + net::IntToBytes4(serial) + "0" +
                   net::IntToBytes4(static_cast<std::int32_t>(payload.size())) + payload);
  }

 private:
  const int fd_;
};

// One plain dialog datagram from a fresh socket bound to `from_ip`.
inline void SendPlain(const char* from_ip, int port, std::int32_t serial, const net::Bytes& payload) {
  RawSocket(from_ip).SendPlain(port, serial, payload);
}

}  // namespace corvane::testing
