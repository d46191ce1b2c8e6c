#pragma once
// The UDP socket of the dialog transport and the one thread that reads it.
// The receive thread hands each datagram with its sender to a callback and does
// nothing else. Sends go out on the calling thread: the kernel takes a whole
// datagram per sendto atomically, so any number of threads may send at once
// while the receive thread reads. Asio stays inside the .cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/command_record.h"

namespace corvane::net {

class UdpSocketLoop {
 public:
  // Runs on the receive thread; must only hand the datagram on.
  using Receiver = std::function<void(Bytes datagram, TMySocketHandle sender)>;

  // Binds UDP at port (0: any free port) on bind_address (dotted IPv4 text or
  // a host name; empty: every local IPv4 address) and starts the receive
  // thread. When the bind fails and search_port is set, tries the next port
  // number, and so on up to 65535. Throws std::runtime_error naming the port
  // when no bind succeeds, or the address when it cannot be resolved.
  UdpSocketLoop(std::string_view bind_address, int port, bool search_port, Receiver receiver);
  // Stops and joins the receive thread and closes the socket. The owner makes
  // sure no Send is running (TXTcpUDP holds its socket lock).
  ~UdpSocketLoop();
  UdpSocketLoop(const UdpSocketLoop&) = delete;
  UdpSocketLoop& operator=(const UdpSocketLoop&) = delete;

  int Port() const;
  // host as canonical dotted IPv4 text, the form senders are reported in (a
  // host name is resolved on the calling thread and remembered); empty when it
  // cannot be resolved.
  std::string ResolveIPv4(std::string_view host);
  // Sends each datagram, in order, on the calling thread to host (dotted IPv4
  // text or a host name, resolved on the calling thread and remembered) and
  // port. Blocks only while the socket's send buffer is full. Errors, an
  // unknown host and an out-of-range port are swallowed.
  void Send(std::string_view host, int port, const std::vector<Bytes>& datagrams);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::net
