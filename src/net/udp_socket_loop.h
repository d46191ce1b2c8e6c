#pragma once
// The UDP socket of the dialog transport and the threads that read it.
// A receive thread wakes when datagrams wait, takes up to kReceiveBatch of
// them per system call and hands each with its sender to a callback. Several
// receive threads may read the one socket: the kernel gives each waiting
// datagram to one of them, so they share the work without any queue between
// them. Sends go out on the calling thread, a list of datagrams in as few
// system calls as the kernel allows: it takes each datagram whole and
// atomically, so any number of threads may send at once while others read.
// With batched replies, what a receive thread sends while it handles a batch
// waits in that thread's outbox and leaves in one system call once the batch
// is handled (or the outbox is full, or FlushOwnSends is called). Asio stays
// inside the .cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/command_record.h"

namespace corvane::net {

class UdpSocketLoop {
 public:
  // Runs on the receive thread and must return promptly: the datagram's bytes
  // are only valid during the call.
  using Receiver = std::function<void(std::string_view datagram, const TMySocketHandle& sender)>;

  static constexpr int kReceiveBatch = 64;

  // Binds UDP at port (0: any free port) on bind_address (dotted IPv4 text or
  // a host name; empty: every local IPv4 address). When the bind fails and
  // search_port is set, tries the next port number, and so on up to 65535.
  // Throws std::runtime_error naming the port when no bind succeeds, or the
  // address when it cannot be resolved. Nothing is read before Start.
  UdpSocketLoop(std::string_view bind_address, int port, bool search_port, Receiver receiver);
  // Starts `readers` receive threads (at least one); each first runs
  // on_start. With batch_replies their sends wait in their outboxes (see
  // above). Once only.
  void Start(int readers, bool batch_replies, const std::function<void()>& on_start = {});
  // Stops and joins the receive threads and closes the socket. The owner makes
  // sure no Send is running or starts (TXTcpUDP first takes the loop out from
  // under its socket lock).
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
  // unknown host and an out-of-range port are swallowed; empty datagrams are
  // skipped.
  void Send(std::string_view host, int port, std::span<const Bytes> datagrams);
  void Send(std::string_view host, int port, std::string_view datagram);
  // Sends what waits in the calling receive thread's outbox now (before the
  // thread blocks on something that needs those datagrams out). Does nothing
  // on other threads.
  void FlushOwnSends();

 private:
  // Both Sends end here: the host resolved once, the datagrams sent in one batch.
  void SendViews(std::string_view host, int port, std::span<const std::string_view> datagrams);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::net
