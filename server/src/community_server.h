#pragma once
// CommunityServer: the main endpoint and the message endpoint (one TXTcpUDP
// each), the live sessions, and the command handlers behind them.
//
// Every request is answered under its own serial with 144/145 and fields;
// replies (144/145) from clients only confirm the server's pushes and are never
// answered, nor is a code without a handler. Each sender address has a request
// budget (RateLimiter); requests beyond it are dropped unanswered.
//
// Threads: the transports' workers read their sockets and run the handlers; the password pool's
// threads do the Argon2 work of logins, registrations and recoveries and send
// those replies; a timer thread (every 50 ms) resends or gives up pushes and
// once a second takes silent sessions offline; a store thread writes changed sessions about four times a second and
// carries out pending admin actions about once a second. Stop joins them all.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "account_commands.h"
#include "admin_action_runner.h"
#include "contact_commands.h"
#include "login_throttle.h"
#include "menu_commands.h"
#include "nat_detector.h"
#include "net/xtcp_udp.h"
#include "password_pool.h"
#include "presence_commands.h"
#include "push_sender.h"
#include "rate_limiter.h"
#include "relay_commands.h"
#include "server_context.h"
#include "server_request.h"
#include "share_commands.h"
#include "song_commands.h"
#include "shared_file_store.h"
#include "shared_file_total.h"

namespace corvane::server {

class CommunityServer {
 public:
  // The endpoints' own serial prefix, outside what clients use (0..9998 before
  // login, their account number after), so no request reads as a reply to
  // us. Pushes draw their serials at random (PushSender).
  static constexpr std::int32_t kSerialPrefix = -1;
  static constexpr std::int64_t kTickMs = 50;
  static constexpr std::int64_t kFlushMs = 250;
  static constexpr std::int64_t kSweepMs = 1000;

  CommunityServer(const ServerSettings& settings, ServerStore& store,
                  SharedFileStore& shared_files);
  ~CommunityServer();
  CommunityServer(const CommunityServer&) = delete;
  CommunityServer& operator=(const CommunityServer&) = delete;

  // Restores the sessions the store holds, binds both endpoints and starts
  // every thread. Throws std::runtime_error naming the port it cannot bind.
  void Start();
  // Stops receiving, joins every thread, queues what was still being pushed
  // and writes the sessions. Idempotent.
  void Stop();

  // Answers one request as the endpoints do, after their rate limit: the
  // reply, or nothing (no answer, or one sent later). The fuzz targets drive
  // the handlers through it without sockets.
  std::optional<net::Bytes> Dispatch(const ServerRequest& request);

  int MainPort() const { return main_.Port(); }
  int MessagePort() const { return message_.Port(); }
  int ProbePort() const { return probe_.Port(); }
  std::uint64_t RateLimited() const { return rate_limited_; }
  // The live sessions (the site's pages ask who is logged in where).
  const SessionTable& Sessions() const { return sessions_; }

 private:
  void OnCommand(Endpoint at, const net::Bytes& alsh, const net::Bytes& msg,
                 const net::TMySocketHandle& binding, bool& auto_reply,
                 net::Bytes& return_text);
  void RestoreSessions();
  void FlushSessions();
  void TimerLoop();
  void StoreLoop();
  // Sleeps up to ms; false once Stop was called.
  bool Wait(std::int64_t ms);

  const ServerSettings settings_;
  ServerStore& store_;
  net::TXTcpUDP main_;
  net::TXTcpUDP message_;
  net::TXTcpUDP probe_;
  SessionTable sessions_;
  PasswordHasher hasher_;
  VerificationCodes codes_;
  PushSender pushes_;
  SharedFileTotal shared_total_;
  ServerContext ctx_;
  NatDetector nat_;
  PasswordPool password_pool_;
  LoginThrottle throttle_;
  AccountCommands accounts_;
  PresenceCommands presence_;
  RelayCommands relay_;
  ContactCommands contacts_;
  ShareCommands shares_;
  SongCommands songs_;
  MenuCommands menus_;
  AdminActionRunner admin_;
  RateLimiter limiter_;
  std::atomic<std::uint64_t> rate_limited_ = 0;

  std::mutex stop_lock_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  bool started_ = false;
  std::thread timer_;
  std::thread store_thread_;
};

}  // namespace corvane::server
