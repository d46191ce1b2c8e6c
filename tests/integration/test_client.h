#pragma once
// A client for scenario tests: a real TXTcpUDP on 127.0.0.1 that sends
// records to the server's endpoints and records every push it receives
// (answering 144 when it confirms pushes, nothing otherwise), and counts the
// raw datagrams that reach it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "net/xtcp_udp.h"
#include "server_process.h"

namespace corvane::testing {

using net::Bytes;
using net::RecordBuilder;

struct Push {
  Bytes alsh;
  net::TSocketTransmitParams record;
  int from_port;
};

class TestClient {
 public:
  // bind_address: a loopback address of its own (127.0.0.2 ...) makes the
  // client a host apart from the others; empty binds every address.
  explicit TestClient(const ServerProcess& server, bool confirm_pushes = true,
                      const std::string& bind_address = "")
      : server_(server), confirm_(confirm_pushes) {
    transport_.SetBindAddress(bind_address);
    transport_.SetPort(0);
    transport_.SetWorkEventThd(2);
    transport_.SetOnExecAStrCMD([this](const Bytes& alsh, const Bytes& msg,
                                       const net::TMySocketHandle& from, bool& auto_reply,
                                       Bytes& text) {
      const std::int32_t code = net::BytesToInt4(msg);
      if (code == net::kReplyOk || code == net::kReplyFail) return;  // replies to our requests
      {
        std::lock_guard lock(lock_);
        pushes_.push_back(Push{alsh, net::TSocketTransmitParams(alsh, msg), from.peer_port});
      }
      arrived_.notify_all();
      if (confirm_) {
        auto_reply = true;
        text = RecordBuilder(net::kReplyOk).Take();
      }
    });
    transport_.SetOnExecReceiData([this](const Bytes&, const net::TMySocketHandle&) { ++datagrams_; });
    transport_.Open();
    transport_.StartWorkers();
  }

  int Port() const { return transport_.Port(); }
  net::TXTcpUDP& Transport() { return transport_; }

  // One waiting request; the reply record, or empty after about `wait_ms`.
  Bytes ToMain(const Bytes& record, bool encipher = false, int wait_ms = 2000) {
    return transport_.Request("127.0.0.1", server_.MainPort(), wait_ms, encipher, {}, true, record);
  }
  Bytes ToMessage(const Bytes& record) {
    return transport_.Request("127.0.0.1", server_.MessagePort(), 2000, false, {}, true, record);
  }

  // By default a public client on loopback that asks for no type check; a
  // client behind a translator reports another local address, its stored
  // type and asks for the check.
  static Bytes LoginRecord(std::int64_t account, const std::string& password, int local_port,
                           const std::string& local_ip = "127.0.0.1", int nat_type = 0,
                           bool nat_check = false) {
    const std::string key = net::CommandKey();
    return RecordBuilder(1)
        .Add(51, net::HexEncipher(std::to_string(account), key))
        .Add(52, net::HexEncipher(password, key))
        .Add(53, local_ip)
        .AddNumber(125, nat_type)
        .AddNumber(54, local_port)
        .Add(55, "1")
        .Add(194, nat_check ? "1" : "0")
        .Add(90, "1002")
        .Take();
  }

  // Logs in (enciphered, as the client sends it); the reply.
  Bytes Login(std::int64_t account, const std::string& password, int wait_ms = 2000) {
    Bytes reply = ToMain(LoginRecord(account, password, Port()), true, wait_ms);
    if (net::IsReplyOk(reply)) transport_.SetSerialPrefix(static_cast<std::int32_t>(account));
    return reply;
  }

  Bytes Heartbeat(std::int64_t account, const std::string& password, const char* counter = "0",
                  int points = 0) {
    RecordBuilder beat(11);
    beat.AddNumber(51, account).Add(52, password).Add(55, "1").Add(66, counter).Add(67, "0");
    beat.Add(90, "1002");
    if (points != 0) beat.AddNumber(80, points);
    return ToMain(beat.Take());
  }

  // The first push with `code` (removed from the log), waiting up to timeout.
  std::optional<Push> WaitPush(std::int32_t code,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(lock_);
    std::optional<Push> found;
    arrived_.wait_for(lock, timeout, [&] {
      for (auto it = pushes_.begin(); it != pushes_.end(); ++it) {
        if (it->record.Code() == code) {
          found = std::move(*it);
          pushes_.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Raw datagrams (file blocks and the like) received so far.
  int Datagrams() const { return datagrams_.load(); }

  std::size_t PushCount() {
    std::lock_guard lock(lock_);
    return pushes_.size();
  }

 private:
  const ServerProcess& server_;
  const bool confirm_;
  net::TXTcpUDP transport_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Push> pushes_;
  std::atomic<int> datagrams_ = 0;
};

// Field lookups on a reply record (status bytes first).
inline Bytes ReplyField(const Bytes& reply, std::int32_t tag) {
  return net::TSocketTransmitParams({}, reply).Text(tag);
}

inline bool HasField(const Bytes& reply, std::int32_t tag) {
  return net::TSocketTransmitParams({}, reply).Has(tag);
}

inline std::int32_t Status(const Bytes& reply) {
  return reply.size() >= 4 ? net::BytesToInt4(reply) : 0;
}

// Fetches a verification code and registers; the reply of command 4. Fields
// in `extra` follow the usual ones (a later copy of a tag is the one read).
inline Bytes Register(TestClient& client, const std::string& password,
                      const std::string& domain = "", const char* wrong_code = nullptr,
                      const std::vector<std::pair<std::int32_t, Bytes>>& extra = {}) {
  const Bytes code_reply = client.ToMain(RecordBuilder(21).Take(), true);
  EXPECT_EQ(Status(code_reply), net::kReplyOk);
  const Bytes raw = ReplyField(code_reply, 188);
  EXPECT_EQ(raw.size(), 4u) << "the code travels as a raw 4-byte integer";
  const std::int32_t code = net::BytesToInt4(raw);
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 999999);
  RecordBuilder record(4);
  record.Add(79, "1").Add(98, "0").Add(99, "nick").Add(102, "a@b").Add(103, "c");
  record.Add(52, password).Add(112, "1").Add(100, "2").Add(113, "answer").Add(109, "id");
  record.Add(188, wrong_code ? std::string(wrong_code) : std::to_string(code));
  if (!domain.empty()) record.Add(197, domain);
  for (const auto& [tag, value] : extra) record.Add(tag, value);
  return client.ToMain(record.Take(), true);
}

inline std::int64_t NewAccount(TestClient& client, const std::string& password) {
  const Bytes reply = Register(client, password);
  EXPECT_EQ(Status(reply), net::kReplyOk);
  return net::ParseNumber(ReplyField(reply, 130), 0);
}

}  // namespace corvane::testing
