#pragma once
// A client's command data module on loopback with the real UDP transport, and
// the parties it talks to: a fake main server and a fake message server (both
// TXTcpUDP on consecutive ports, as the "host:port" server option makes them),
// peers on other ports, and plain sockets bound to any loopback address (a
// sender at 127.0.0.2 is a different host for the dispatcher).
//
// The data module runs one worker, so it handles datagrams in arrival order:
// after a greeting (code 26) sent behind a command has been answered, that
// command has been handled completely. Exchange uses this to tell "no answer"
// from "not yet" without sleeping.

#include <gtest/gtest.h>
#include <poll.h>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/client_command_dm.h"
#include "net/client_command_handlers.h"
#include "net/command_record.h"
#include "net/xtcp_udp.h"
#include "support_dispatcher_trail.h"
#include "support_temp_dir.h"
#include "transport_loopback.h"

namespace corvane::net::testing {

using ::corvane::testing::Trail;

inline constexpr const char* kOwnAccount = "10001";
inline constexpr std::int32_t kFakePrefix = 20002;  // never a client's random prefix
inline constexpr int kRigWaitReplyMs = 1000;        // one attempt waits about 1150 ms

// A UDP socket bound to address:port (0: any port), sending and receiving raw
// datagrams.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(const char* address = kLoopback, int port = 0)
      : socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address_v4(address),
                                             static_cast<unsigned short>(port))) {}

  int Port() const { return socket_.local_endpoint().port(); }

  void SendTo(int port, const Bytes& datagram) {
    socket_.send_to(asio::buffer(datagram),
                    asio::ip::udp::endpoint(asio::ip::make_address_v4(kLoopback),
                                            static_cast<unsigned short>(port)));
  }

  std::optional<Bytes> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd fd{socket_.native_handle(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    Bytes buffer(65536, '\0');
    asio::ip::udp::endpoint from;
    buffer.resize(socket_.receive_from(asio::buffer(buffer), from));
    return buffer;
  }

 private:
  asio::io_context io_;
  asio::ip::udp::socket socket_;
};

// The payload of a plain unsplit dialog datagram, with its serial.
struct PlainMessage {
  Bytes alsh;
  Bytes payload;
};
inline std::optional<PlainMessage> ReadPlain(const Bytes& datagram) {
  if (datagram.size() < 14 || datagram[0] != '0' || datagram[9] != '0') return std::nullopt;
  const auto length = static_cast<std::size_t>(BytesToInt4(datagram.substr(10, 4)));
  if (datagram.size() != 14 + length) return std::nullopt;
  return PlainMessage{datagram.substr(1, 8), datagram.substr(14)};
}

// A TXTcpUDP playing the server or a peer. It records every dialog message it
// receives (replies included) and answers those its responder has an answer for.
class FakeParty {
 public:
  using Responder = std::function<std::optional<Bytes>(const CommandEvent& event)>;

  // port 0: any free port; otherwise exactly that port (throws when taken).
  explicit FakeParty(int port = 0) {
    transport_.SetPort(port);
    transport_.SetAutoSearPort(false);
    transport_.SetWorkEventThd(1);
    transport_.SetWaitReplyTimer(kRigWaitReplyMs);
    transport_.SetSerialPrefix(kFakePrefix);
    transport_.SetOnExecAStrCMD([this](const Bytes& alsh, const Bytes& msg,
                                       const TMySocketHandle& binding, bool& auto_reply,
                                       Bytes& return_text) {
      log_.Add({alsh, msg, binding});
      Responder responder;
      {
        std::lock_guard guard(lock_);
        responder = responder_;
      }
      if (!responder) return;
      if (std::optional<Bytes> answer = responder({alsh, msg, binding})) {
        auto_reply = true;
        return_text = *answer;
      }
    });
    transport_.Open();
    transport_.StartWorkers();
  }
  // The workers use the log and the responder: stop them first.
  ~FakeParty() { transport_.Close(); }
  FakeParty(const FakeParty&) = delete;
  FakeParty& operator=(const FakeParty&) = delete;

  int Port() const { return transport_.Port(); }
  TXTcpUDP& Transport() { return transport_; }
  EventLog& Log() { return log_; }

  void SetResponder(Responder responder) {
    std::lock_guard guard(lock_);
    responder_ = std::move(responder);
  }

  // Messages received with this command code, in arrival order.
  std::vector<CommandEvent> WithCode(std::int32_t code) const {
    std::vector<CommandEvent> found;
    for (CommandEvent& event : log_.Events())
      if (BytesToInt4(event.msg) == code) found.push_back(std::move(event));
    return found;
  }

 private:
  TXTcpUDP transport_;
  EventLog log_;
  std::mutex lock_;
  Responder responder_;
};

struct RigOptions {
  int workers = 1;
  // Accounts whose address the contact list holds (any IP), for the peer checks.
  std::vector<std::string> known_peers;
  // Accounts whose traversal notice the transfer component awaits.
  std::vector<std::string> awaited_notices;
};

class DispatcherRig {
 public:
  explicit DispatcherRig(RigOptions options = {}) : options_(std::move(options)) {
    // The message endpoint is the main port + 1: find two free consecutive ports.
    for (int attempt = 0; attempt < 50 && !message_; ++attempt) {
      main_ = std::make_unique<FakeParty>();
      try {
        message_ = std::make_unique<FakeParty>(main_->Port() + 1);
      } catch (const std::exception&) {
        main_.reset();
      }
    }
    if (!message_) throw std::runtime_error("no two consecutive free UDP ports");

    ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = std::string(kLoopback) + ":" + std::to_string(main_->Port());
    config.workers = options_.workers;
    config.wait_reply_ms = kRigWaitReplyMs;
    dm_ = std::make_unique<TClientCommandDM>(config);
    DispatcherHooks hooks = ::corvane::testing::RecordingHooks(trail_, options_.known_peers);
    hooks.expects_traversal_notice = [awaited = options_.awaited_notices](
                                         const std::string& account, const TMySocketHandle&) {
      return std::find(awaited.begin(), awaited.end(), account) != awaited.end();
    };
    handlers_ = std::make_unique<ClientCommandHandlers>(
        *dm_, ::corvane::testing::RecordingEvents(trail_), std::move(hooks),
        CommandHandlerFolders{temp_ / "system", temp_ / "machine"});
    dm_->Open();
  }

  ~DispatcherRig() {
    dm_->Close();
    handlers_.reset();
  }

  TClientCommandDM& Dm() { return *dm_; }
  FakeParty& MainServer() { return *main_; }
  FakeParty& MessageServer() { return *message_; }
  Trail& Reported() { return trail_; }
  const ::corvane::testing::TempDir& Temp() const { return temp_; }
  std::filesystem::path SystemFolder() const { return temp_ / "system"; }
  std::filesystem::path MachineFolder() const { return temp_ / "machine"; }

  void LogIn(const std::string& account = kOwnAccount) {
    dm_->SetOwnAccount(account);
    dm_->Session().SetLoggedIn(true);
  }

  // Sends record from party to the client and then a greeting behind it. Once
  // the greeting is answered the record has been handled; returns its answer,
  // or nullopt when none came.
  std::optional<Bytes> Exchange(FakeParty& from, const Bytes& record) {
    const Bytes alsh = from.Transport().NewSerial().alsh;
    from.Transport().Request(kLoopback, dm_->Port(), 0, false, alsh, false, record);
    Barrier(from);
    for (const CommandEvent& event : from.Log().Events())
      if (event.alsh == alsh) return event.msg;
    return std::nullopt;
  }

  // The same from a plain socket (any loopback address).
  std::optional<Bytes> Exchange(LoopbackSocket& from, const Bytes& record) {
    const Bytes alsh = Serial(kFakePrefix + 1, next_raw_counter_++);
    const Bytes greeting_alsh = Serial(kFakePrefix + 1, next_raw_counter_++);
    from.SendTo(dm_->Port(), PlainDatagram(alsh, "", record));
    from.SendTo(dm_->Port(), PlainDatagram(greeting_alsh, "", RecordBuilder(26).Take()));
    std::optional<Bytes> answer;
    while (std::optional<Bytes> datagram = from.Receive()) {
      const std::optional<PlainMessage> message = ReadPlain(*datagram);
      if (!message) continue;
      if (message->alsh == alsh) answer = message->payload;
      if (message->alsh == greeting_alsh) return answer;
    }
    ADD_FAILURE() << "the greeting behind the record got no answer";
    return answer;
  }

  // True when, after a barrier, party has received nothing from the client but
  // answers 144 (the greeting's among them).
  bool SentNothingBut144(FakeParty& party) {
    Barrier(party);
    for (const CommandEvent& event : party.Log().Events())
      if (BytesToInt4(event.msg) != kReplyOk) return false;
    return true;
  }

  // Waits until everything party sent before has been handled. The answer to
  // the greeting itself may reach party's log only a moment after this returns.
  void Barrier(FakeParty& from) {
    const Bytes answer = from.Transport().Request(kLoopback, dm_->Port(), 5000, false, {}, true,
                                                  RecordBuilder(26).Take());
    ASSERT_EQ(BytesToInt4(answer), dm_->Session().LoggedIn() ? kReplyOk : kReplyFail)
        << "the greeting behind the record got no answer";
  }

 private:
  RigOptions options_;
  ::corvane::testing::TempDir temp_;
  Trail trail_;
  std::unique_ptr<FakeParty> main_;
  std::unique_ptr<FakeParty> message_;
  std::unique_ptr<TClientCommandDM> dm_;
  std::unique_ptr<ClientCommandHandlers> handlers_;
  std::int32_t next_raw_counter_ = 0;
};

}  // namespace corvane::net::testing
