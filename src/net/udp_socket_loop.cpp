#include "net/udp_socket_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <asio.hpp>

namespace corvane::net {
namespace {

using asio::ip::udp;

constexpr int kLastPort = 65535;
// Five same-LAN sources may each land a burst of 500 blocks at once; the
// buffer holds all of them while the receive thread catches up. Without the
// right to force it, the kernel caps the request at its configured maximum.
constexpr int kReceiveBufferBytes = 8 << 20;
constexpr std::size_t kLargestDatagram = 65536;

void SetReceiveBuffer(int fd) {
  const int bytes = kReceiveBufferBytes;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// A datagram a receive thread sends while it handles a batch, kept until the
// batch is handled. The bytes keep their capacity from batch to batch.
struct PendingSend {
  sockaddr_in to{};
  Bytes bytes;
};

struct Outbox {
  const void* owner = nullptr;  // the loop whose receive thread keeps it
  std::array<PendingSend, UdpSocketLoop::kReceiveBatch> waiting;
  std::size_t count = 0;
};

// The outbox of the receive thread running on this thread, if it batches.
thread_local Outbox* own_outbox = nullptr;

// What one receive thread owns: its batch of slots and its outbox.
struct Reader {
  // One slot per datagram of a batch, left uninitialised, so only the pages
  // the kernel writes to cost memory.
  std::unique_ptr<char[]> slots{new char[UdpSocketLoop::kReceiveBatch * kLargestDatagram]};
  std::array<mmsghdr, UdpSocketLoop::kReceiveBatch> headers{};
  std::array<iovec, UdpSocketLoop::kReceiveBatch> vectors{};
  std::array<sockaddr_in, UdpSocketLoop::kReceiveBatch> senders{};
  // The sender of the previous datagram, kept as text: a stream of blocks
  // comes from a few senders, so its text is rarely made again.
  sockaddr_in last_from{};
  TMySocketHandle last_sender;
  Outbox outbox;

  const TMySocketHandle& SenderOf(const sockaddr_in& from);
};

const TMySocketHandle& Reader::SenderOf(const sockaddr_in& from) {
  if (from.sin_addr.s_addr != last_from.sin_addr.s_addr || from.sin_port != last_from.sin_port ||
      last_sender.peer_ip.empty()) {
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    last_from = from;
    last_sender = TMySocketHandle{text, ntohs(from.sin_port)};
  }
  return last_sender;
}

}  // namespace

struct UdpSocketLoop::State {
  asio::io_context io;  // for the socket object and name resolution; never run
  udp::socket socket{io};
  Receiver receiver;
  std::atomic<bool> stopping{false};
  bool batch_replies = false;  // fixed before the threads start
  std::vector<std::unique_ptr<Reader>> readers;
  std::vector<std::thread> threads;
  int port = 0;  // bound port, fixed before the threads start

  std::mutex names_lock;  // guards names
  std::unordered_map<std::string, asio::ip::address_v4> names;

  void Bind(const asio::ip::address_v4& address, int first_port, bool search_port);
  // A receive thread: blocks until datagrams wait, then takes up to a batch
  // of them in one system call. The shutdown in the destructor wakes it.
  void ReceiveLoop(Reader& reader);
  std::optional<asio::ip::address_v4> Resolve(std::string_view host);
  void SendBatch(const sockaddr_in& to, std::span<const std::string_view> datagrams);
  void FlushOutbox(Outbox& outbox);
  // Sends every message, in order, in as few calls as the kernel takes.
  void SendMessages(std::span<mmsghdr> messages);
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
  SetReceiveBuffer(socket.native_handle());
  asio::error_code ignored;
  port = socket.local_endpoint(ignored).port();
}

void UdpSocketLoop::State::ReceiveLoop(Reader& reader) {
  if (batch_replies) {
    reader.outbox.owner = this;
    own_outbox = &reader.outbox;
  }
  for (int i = 0; i < kReceiveBatch; ++i) {
    reader.vectors[i] = {reader.slots.get() + static_cast<std::size_t>(i) * kLargestDatagram,
                         kLargestDatagram};
    reader.headers[i].msg_hdr.msg_iov = &reader.vectors[i];
    reader.headers[i].msg_hdr.msg_iovlen = 1;
  }
  while (!stopping) {
    for (int i = 0; i < kReceiveBatch; ++i) {
      reader.headers[i].msg_hdr.msg_name = &reader.senders[i];
      reader.headers[i].msg_hdr.msg_namelen = sizeof reader.senders[i];
    }
    const int count = ::recvmmsg(socket.native_handle(), reader.headers.data(), kReceiveBatch,
                                 MSG_WAITFORONE, nullptr);
    if (stopping) break;
    for (int i = 0; i < count; ++i) {
      const sockaddr_in& from = reader.senders[i];
      if (reader.headers[i].msg_len == 0 ||
          reader.headers[i].msg_hdr.msg_namelen != sizeof from || from.sin_family != AF_INET)
        continue;
      receiver(std::string_view(static_cast<const char*>(reader.vectors[i].iov_base),
                                reader.headers[i].msg_len),
               reader.SenderOf(from));
    }
    if (batch_replies) FlushOutbox(reader.outbox);
  }
  own_outbox = nullptr;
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

void UdpSocketLoop::State::SendBatch(const sockaddr_in& to,
                                     std::span<const std::string_view> datagrams) {
  if (own_outbox && own_outbox->owner == this) {
    for (std::string_view datagram : datagrams) {
      if (own_outbox->count == own_outbox->waiting.size()) FlushOutbox(*own_outbox);
      PendingSend& pending = own_outbox->waiting[own_outbox->count++];
      pending.to = to;
      pending.bytes.assign(datagram);
    }
    return;
  }
  std::array<mmsghdr, kReceiveBatch> out{};
  std::array<iovec, kReceiveBatch> parts{};
  while (!datagrams.empty()) {
    const std::size_t count = std::min<std::size_t>(kReceiveBatch, datagrams.size());
    for (std::size_t i = 0; i < count; ++i) {
      parts[i] = {const_cast<char*>(datagrams[i].data()), datagrams[i].size()};
      out[i].msg_hdr = {};
      out[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
      out[i].msg_hdr.msg_namelen = sizeof to;
      out[i].msg_hdr.msg_iov = &parts[i];
      out[i].msg_hdr.msg_iovlen = 1;
    }
    SendMessages(std::span(out.data(), count));
    datagrams = datagrams.subspan(count);
  }
}

void UdpSocketLoop::State::FlushOutbox(Outbox& outbox) {
  if (outbox.count == 0) return;
  std::array<mmsghdr, kReceiveBatch> out{};
  std::array<iovec, kReceiveBatch> parts{};
  for (std::size_t i = 0; i < outbox.count; ++i) {
    PendingSend& pending = outbox.waiting[i];
    parts[i] = {pending.bytes.data(), pending.bytes.size()};
    out[i].msg_hdr.msg_name = &pending.to;
    out[i].msg_hdr.msg_namelen = sizeof pending.to;
    out[i].msg_hdr.msg_iov = &parts[i];
    out[i].msg_hdr.msg_iovlen = 1;
  }
  const std::size_t count = outbox.count;
  outbox.count = 0;
  SendMessages(std::span(out.data(), count));
}

void UdpSocketLoop::State::SendMessages(std::span<mmsghdr> messages) {
  while (!messages.empty()) {
    const int sent = ::sendmmsg(socket.native_handle(), messages.data(),
                                static_cast<unsigned>(messages.size()), 0);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // The first datagram failed for itself (too long, no route): the rest
        // still go out.
        messages = messages.subspan(1);
        continue;
      }
      // The send buffer is full: wait until it has room.
      asio::error_code ignored;
      socket.wait(udp::socket::wait_write, ignored);
      continue;
    }
    messages = messages.subspan(static_cast<std::size_t>(std::max(sent, 1)));
  }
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
}

void UdpSocketLoop::Start(int readers, bool batch_replies, const std::function<void()>& on_start) {
  if (!state_->threads.empty()) return;
  state_->batch_replies = batch_replies;
  for (int i = 0; i < std::max(1, readers); ++i) {
    Reader& reader = *state_->readers.emplace_back(std::make_unique<Reader>());
    state_->threads.emplace_back([state = state_.get(), &reader, on_start] {
      if (on_start) on_start();
      state->ReceiveLoop(reader);
    });
  }
}

UdpSocketLoop::~UdpSocketLoop() {
  state_->stopping = true;
  // Wakes every receive thread's blocked call (an unconnected socket reports
  // that it is not connected, and is shut down all the same).
  ::shutdown(state_->socket.native_handle(), SHUT_RDWR);
  for (std::thread& thread : state_->threads) thread.join();
  asio::error_code ignored;
  state_->socket.close(ignored);
}

int UdpSocketLoop::Port() const { return state_->port; }

std::string UdpSocketLoop::ResolveIPv4(std::string_view host) {
  const auto address = state_->Resolve(host);
  return address ? address->to_string() : std::string();
}

void UdpSocketLoop::Send(std::string_view host, int port, std::span<const Bytes> datagrams) {
  std::vector<std::string_view> views;
  views.reserve(datagrams.size());
  for (const Bytes& datagram : datagrams)
    if (!datagram.empty()) views.emplace_back(datagram);
  SendViews(host, port, views);
}

void UdpSocketLoop::Send(std::string_view host, int port, std::string_view datagram) {
  if (datagram.empty()) return;
  SendViews(host, port, std::span(&datagram, 1));
}

void UdpSocketLoop::FlushOwnSends() {
  if (own_outbox && own_outbox->owner == state_.get()) state_->FlushOutbox(*own_outbox);
}

void UdpSocketLoop::SendViews(std::string_view host, int port, std::span<const std::string_view> datagrams) {
  if (port <= 0 || port > kLastPort || datagrams.empty()) return;
  const auto address = state_->Resolve(host);
  if (!address) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(address->to_uint());
  state_->SendBatch(to, datagrams);
}

}  // namespace corvane::net
