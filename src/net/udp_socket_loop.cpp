#include "net/udp_socket_loop.h"

#include <array>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include <asio.hpp>

namespace corvane::net {
namespace {

using asio::ip::udp;

constexpr int kLastPort = 65535;
// Room for bursts while the receive thread is busy; the kernel may cap it lower.
constexpr int kReceiveBufferBytes = 1 << 20;
constexpr std::size_t kLargestDatagram = 65536;

}  // namespace

struct UdpSocketLoop::State {
  asio::io_context io;
  udp::socket socket{io};
  // Touched only by the receive thread.
  std::array<char, kLargestDatagram> buffer{};
  udp::endpoint sender;
  Receiver receiver;
  std::thread thread;
  int port = 0;  // bound port, fixed before the thread starts

  std::mutex names_lock;  // guards names
  std::unordered_map<std::string, asio::ip::address_v4> names;

  void Bind(const asio::ip::address_v4& address, int first_port, bool search_port);
  void Receive();
  std::optional<asio::ip::address_v4> Resolve(std::string_view host);
};

void UdpSocketLoop::State::Bind(const asio::ip::address_v4& address, int first_port,
                                bool search_port) {
  for (int candidate = first_port;; ++candidate) {
    asio::error_code ec;
    socket.open(udp::v4(), ec);
    if (!ec) socket.bind(udp::endpoint(address, static_cast<unsigned short>(candidate)), ec);
    if (!ec) break;
    asio::error_code ignored;
    socket.close(ignored);
    if (!search_port || candidate >= kLastPort || candidate == 0)
      throw std::runtime_error("cannot bind UDP port " + std::to_string(candidate) + ": " +
                               ec.message());
  }
  asio::error_code ignored;
  socket.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ignored);
  port = socket.local_endpoint(ignored).port();
}

void UdpSocketLoop::State::Receive() {
  socket.async_receive_from(asio::buffer(buffer), sender,
                            [this](const asio::error_code& ec, std::size_t size) {
                              if (ec == asio::error::operation_aborted) return;
                              if (!ec && size > 0)
                                receiver(Bytes(buffer.data(), size),
                                         TMySocketHandle{sender.address().to_string(),
                                                         sender.port()});
                              Receive();
                            });
}

std::optional<asio::ip::address_v4> UdpSocketLoop::State::Resolve(std::string_view host) {
  if (host.empty()) return std::nullopt;
  const std::string name(host);
  asio::error_code ec;
  const auto dotted = asio::ip::make_address_v4(name, ec);
  if (!ec) return dotted;
  {
    std::lock_guard lock(names_lock);
    if (const auto known = names.find(name); known != names.end()) return known->second;
  }
  udp::resolver resolver(io);
  const auto results = resolver.resolve(udp::v4(), name, "", ec);
  if (ec || results.empty()) return std::nullopt;
  const auto address = results.begin()->endpoint().address().to_v4();
  std::lock_guard lock(names_lock);
  names.emplace(name, address);
  return address;
}

UdpSocketLoop::UdpSocketLoop(std::string_view bind_address, int port, bool search_port,
                             Receiver receiver)
    : state_(std::make_unique<State>()) {
  state_->receiver = std::move(receiver);
  asio::ip::address_v4 address = asio::ip::address_v4::any();
  if (!bind_address.empty()) {
    const auto resolved = state_->Resolve(bind_address);
    if (!resolved)
      throw std::runtime_error("cannot bind UDP to " + std::string(bind_address) +
                               ": unknown address");
    address = *resolved;
  }
  state_->Bind(address, port, search_port);
  // The first receive switches the descriptor to non-blocking mode and records
  // that in the socket's state before the thread starts; later receives only
  // read that state, so synchronous sends on other threads share the socket
  // with them without a data race (send_to waits by poll when the buffer is full).
  state_->Receive();
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

UdpSocketLoop::~UdpSocketLoop() {
  state_->io.stop();
  state_->thread.join();
  asio::error_code ignored;
  state_->socket.close(ignored);
}

int UdpSocketLoop::Port() const { return state_->port; }

std::string UdpSocketLoop::ResolveIPv4(std::string_view host) {
  const auto address = state_->Resolve(host);
  return address ? address->to_string() : std::string();
}

void UdpSocketLoop::Send(std::string_view host, int port, const std::vector<Bytes>& datagrams) {
  if (port <= 0 || port > kLastPort || datagrams.empty()) return;
  const auto address = state_->Resolve(host);
  if (!address) return;
  const udp::endpoint to(*address, static_cast<unsigned short>(port));
  for (const Bytes& datagram : datagrams) {
    if (datagram.empty()) continue;
    asio::error_code ignored;
    state_->socket.send_to(asio::buffer(datagram), to, 0, ignored);
  }
}

}  // namespace corvane::net
