#include "net/xtcp_udp.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>

#include "net/cipher_keys.h"
#include "net/dialog_datagram.h"
#include "net/udp_socket_loop.h"
#include "platform/thread_priority.h"

namespace corvane::net {
namespace {

// The wait window of a request keeps the old rhythm of a first 250 ms wait and
// then (timeout div 250) - 1 polls 300 ms apart, so callers' retry timing is
// unchanged; the reply table wakes the caller as soon as the reply lands. Below
// 500 ms only the first 250 ms remain, and a reply that lands within them is
// taken rather than ignored.
constexpr int kFirstWaitMs = 250;
constexpr int kPollEveryMs = 300;
constexpr int kPollUnitMs = 250;

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int32_t RandomCounterValue() {
  std::random_device seed;
  return std::uniform_int_distribution<std::int32_t>(0, DialogSerial::kLastCounter)(seed);
}

int WaitWindowMs(int timeout_ms) {
  const int polls = timeout_ms / kPollUnitMs;
  return kFirstWaitMs + (polls > 1 ? (polls - 1) * kPollEveryMs : 0);
}

}  // namespace

TXTcpUDP::TXTcpUDP() : TXTcpUDP(SteadyMs) {}

TXTcpUDP::TXTcpUDP(MsClock clock)
    : clock_(std::move(clock)),
      datagram_key_(DatagramKey()),
      serial_(RandomCounterValue(), RandomCounterValue()),
      waiting_(std::make_unique<TUDPDlgGroup>(client_mod_)) {}

TXTcpUDP::~TXTcpUDP() { Close(); }

void TXTcpUDP::SetClientMod(bool on) {
  client_mod_ = on;
  waiting_ = std::make_unique<TUDPDlgGroup>(on);
}

void TXTcpUDP::Open() {
  std::unique_lock lock(socket_lock_);
  if (socket_) return;
  socket_ = std::make_unique<UdpSocketLoop>(
      bind_address_, port_, auto_sear_port_,
      [this](std::string_view datagram, const TMySocketHandle& sender) {
        Received(datagram, sender);
      });
  port_ = socket_->Port();
  if (!receive_on_workers_) socket_->Start(1, false);
}

void TXTcpUDP::StartWorkers() {
  const int count = std::max(1, work_event_thd_);
  if (receive_on_workers_) {
    std::shared_lock lock(socket_lock_);
    if (socket_)
      socket_->Start(count, true, [lower = lower_worker_priority_] {
        if (lower) platform::LowerThisThreadPriority();
      });
    return;
  }
  if (!workers_.empty()) return;
  workers_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void TXTcpUDP::Close() {
  std::unique_ptr<UdpSocketLoop> closing;
  {
    std::unique_lock lock(socket_lock_);
    closing = std::move(socket_);
  }
  // Destroyed outside the lock: its receive thread may be inside a handler
  // that sends (and so waits for the lock) when it is joined. No send can
  // still use it: they all hold the lock shared while they do.
  closing.reset();
  queue_.Stop();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  queue_.Restart();
}

bool TXTcpUDP::IsOpen() const {
  std::shared_lock lock(socket_lock_);
  return socket_ != nullptr;
}

void TXTcpUDP::SendDialog(std::string_view host, int port, std::string_view payload,
                          std::string_view alsh, bool encipher) {
  if (host.empty() || port <= 0 || payload.empty()) return;
  std::vector<Bytes> datagrams = DialogDatagrams(payload, alsh, encipher, datagram_key_);
  std::shared_lock lock(socket_lock_);
  if (socket_) socket_->Send(host, port, datagrams);
}

void TXTcpUDP::SendRaw(std::string_view host, int port, std::string_view bytes) {
  std::shared_lock lock(socket_lock_);
  if (socket_) socket_->Send(host, port, bytes);
}

Bytes TXTcpUDP::Request(std::string_view host, int port, int timeout_ms, bool encipher,
                        std::string_view alsh, bool wait, std::string_view payload) {
  // The reply table index is always a fresh counter value, also when a retry
  // reuses an earlier serial, so each attempt waits on a slot of its own.
  const DialogSerialNumber fresh = serial_.Next();
  const Bytes serial = alsh.empty() ? fresh.alsh : Bytes(alsh);
  if (wait) replies_.Clear(fresh.counter);
  // Only a reply from where the request goes counts, so the host is resolved
  // once and the request is sent to that very address. Nothing can answer a
  // request that cannot be sent; the caller then just waits out its window.
  if (const std::optional<TMySocketHandle> to = Destination(host, port)) {
    waiting_->Register(
        TUdpDlg(serial, fresh.counter,
                wait ? TUdpDlg::Delivery::kReplyTable : TUdpDlg::Delivery::kNobodyWaits, *to),
        clock_(), MaxDialogAgeMs());
    SendDialog(to->peer_ip, to->peer_port, payload, serial, encipher);
  }
  if (!wait) return {};
  {
    // A worker that reads the socket would otherwise keep the request in its
    // outbox while it waits for the answer.
    std::shared_lock lock(socket_lock_);
    if (socket_) socket_->FlushOwnSends();
  }

  const int timeout = timeout_ms == 0 ? wait_reply_ms_.load() : timeout_ms;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitWindowMs(timeout));
  return replies_.WaitTake(fresh.counter, deadline);
}

Bytes TXTcpUDP::RequestWithRetry(std::string_view host, int port, bool encipher,
                                 std::string_view alsh, std::string_view payload) {
  if (host.empty() || port <= 0) return {};
  // One serial for every attempt, so a late reply to an earlier attempt still
  // matches the newest waiting dialog.
  const Bytes serial = alsh.empty() ? serial_.Next().alsh : Bytes(alsh);
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    Bytes reply = Request(host, port, 0, encipher, serial, true, payload);
    if (!reply.empty()) return reply;
  }
  return {};
}

std::size_t TXTcpUDP::WaitingDialogs() const { return waiting_->Count(); }

std::optional<TMySocketHandle> TXTcpUDP::Destination(std::string_view host, int port) const {
  if (host.empty() || port <= 0 || port > 65535) return std::nullopt;
  std::shared_lock lock(socket_lock_);
  if (!socket_) return std::nullopt;
  std::string ip = socket_->ResolveIPv4(host);
  if (ip.empty()) return std::nullopt;
  return TMySocketHandle{std::move(ip), static_cast<std::uint16_t>(port)};
}

void TXTcpUDP::Received(std::string_view datagram, const TMySocketHandle& sender) {
  if (data_on_receive_thread_ && KindOf(datagram) == DatagramKind::kData) {
    if (!on_exec_recei_data_) return;
    // The scratch keeps its capacity, so a stream of blocks costs no allocation.
    receive_scratch_.assign(datagram);
    try {
      on_exec_recei_data_(receive_scratch_, sender);
    } catch (...) {
      // A bad datagram or a throwing handler must not end the receive thread.
    }
    return;
  }
  if (receive_on_workers_) {
    try {
      Process(datagram, sender);
    } catch (...) {
      // A bad datagram or a throwing handler must not end the worker.
    }
    return;
  }
  queue_.Push(TADlgInfo{Bytes(datagram), sender});
}

void TXTcpUDP::WorkerLoop() {
  if (lower_worker_priority_) platform::LowerThisThreadPriority();
  while (std::optional<TADlgInfo> info = queue_.Pop()) {
    try {
      Process(info->data, info->binding);
    } catch (...) {
      // A bad datagram or a throwing handler must not end the worker.
    }
  }
}

void TXTcpUDP::Process(std::string_view datagram, const TMySocketHandle& binding) {
  switch (KindOf(datagram)) {
    case DatagramKind::kData:
      if (on_exec_recei_data_) on_exec_recei_data_(Bytes(datagram), binding);
      return;
    case DatagramKind::kTransfer:
      if (on_exec_trans_data_) on_exec_trans_data_(Bytes(datagram), binding);
      return;
    case DatagramKind::kDropped:
      return;
    case DatagramKind::kDialog:
    case DatagramKind::kEnciphered:
      break;
  }

  std::optional<DialogMessage> message = ReadDialogDatagram(datagram, datagram_key_);
  if (!message) return;
  const std::int64_t now = clock_();
  if (serial_.IsOurs(message->alsh) &&
      waiting_->OfferReply(*message, binding, now, MaxDialogAgeMs(), replies_))
    return;

  Bytes payload;
  if (message->pieces > 1) {
    std::optional<Bytes> joined = splits_.Add(*message, binding, now);
    if (!joined) return;
    payload = std::move(*joined);
  } else {
    payload = std::move(message->payload);
  }

  bool auto_reply = false;
  Bytes return_text;
  if (on_exec_astr_cmd_)
    on_exec_astr_cmd_(message->alsh, payload, binding, auto_reply, return_text);
  if (auto_reply && !return_text.empty())
    SendDialog(binding.peer_ip, binding.peer_port, return_text, message->alsh, false);
}

}  // namespace corvane::net
