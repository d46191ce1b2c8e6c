#pragma once
// The community server's command handlers without sockets, for the fuzz
// targets of each handler family. One server per process, its stores in
// memory, account 10000 logged in from 10.0.0.1:9000 (password "pw") and
// account 10001 registered but offline. Each input is one request:
//   byte 0   picks the command code among the family's codes,
//   byte 1   picks the sender: the session's own address at the main or the
//            message endpoint, or a stranger (10.0.0.2, port from byte 1),
//   the rest the record's fields (after the code).
// Requests that need no session must never draw more than a few kilobytes,
// whoever sends them; anything else only must not crash or hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "community_server.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "sqlite_server_store.h"
#include "sqlite_shared_file_store.h"

namespace corvane::fuzz {

class ServerHarness {
 public:
  static constexpr std::size_t kMostAnonymousReply = 4096;

  static ServerHarness& Get() {
    static ServerHarness harness;
    return harness;
  }

  void Run(std::initializer_list<std::int32_t> codes, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::int32_t code = codes.begin()[data[0] % codes.size()];
    const std::uint8_t who = data[1];
    net::TMySocketHandle sender;
    sender.peer_ip = who % 4 < 2 ? "10.0.0.1" : "10.0.0.2";
    sender.peer_port = who % 4 < 2 ? 9000 : static_cast<std::uint16_t>(9000 + who);
    const server::Endpoint endpoint = who % 2 ? server::Endpoint::kMessage : server::Endpoint::kMain;
    const net::Bytes record =
        net::IntToBytes4(code) + net::Bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::optional<net::Bytes> reply = Send(endpoint, sender, record);
    const bool anonymous = code == 1 || code == 3 || code == 4 || code == 21 || code == 27 ||
                           code == 34;
    if (anonymous && reply && reply->size() > kMostAnonymousReply) std::abort();
    server_->Dispatch(Request(server::Endpoint::kMain, SessionAddress(), Heartbeat()));
  }

 private:
  ServerHarness()
      : store_(":memory:"), files_(":memory:") {
    settings_.pwhash = server::PwhashCost{1, 8192};
    const server::PasswordHasher hasher(settings_.pwhash);
    for (int i = 0; i < 2; ++i) {
      server::NewAccount account;
      account.password_hash = hasher.Hash("pw");
      account.answer_hash = hasher.Hash("answer");
      account.profile.nick = "n";
      store_.Register(account);
    }
    server_ = std::make_unique<server::CommunityServer>(settings_, store_, files_);
    const std::string key = net::CommandKey();
    Send(server::Endpoint::kMain, SessionAddress(),
         net::RecordBuilder(1)
             .Add(51, net::HexEncipher("10000", key))
             .Add(52, net::HexEncipher("pw", key))
             .Add(53, "10.0.0.1")
             .Add(54, "9000")
             .Take());
  }

  static net::TMySocketHandle SessionAddress() { return {"10.0.0.1", 9000}; }
  static net::Bytes Heartbeat() {
    return net::RecordBuilder(11).Add(51, "10000").Add(52, "pw").Add(66, "0").Take();
  }

  server::ServerRequest Request(server::Endpoint endpoint, const net::TMySocketHandle& sender,
                                const net::Bytes& record) {
    command_ = net::TSocketTransmitParams(net::Bytes(8, '\x01'), record);
    sender_ = sender;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    return {endpoint, command_, sender_, sender.peer_ip + ":" + std::to_string(sender.peer_port),
            now};
  }

  std::optional<net::Bytes> Send(server::Endpoint endpoint, const net::TMySocketHandle& sender,
                                 const net::Bytes& record) {
    return server_->Dispatch(Request(endpoint, sender, record));
  }

  server::ServerSettings settings_;
  server::SqliteServerStore store_;
  server::SqliteSharedFileStore files_;
  std::unique_ptr<server::CommunityServer> server_;
  net::TSocketTransmitParams command_;
  net::TMySocketHandle sender_;
};

}  // namespace corvane::fuzz
