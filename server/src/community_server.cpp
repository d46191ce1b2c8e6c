/*
 * Runs the server through three transports (main, message, probe) that share one command callback.
 * The callback passes replies to the push sender, rate-limits each sender address, and dispatches
 * by code to handler objects sharing one ServerContext. Start restores stored sessions, opens the
 * sockets, and starts the password pool and socket workers. It then starts a timer thread for push
 * resends and sweeps, and a store thread for session writes and admin actions. Stop sets the stop
 * flag, closes the sockets, joins the threads and writes the remaining session changes; the
 * destructor calls it.
 */
#include "community_server.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace corvane::server {
namespace {

// Monotonic milliseconds, unaffected by wall-clock changes; the push sender and the shared-file
// total take this function as their clock.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Prints one stderr line per failure; callers keep running afterwards.
void Complain(const char* where, const std::exception& error) {
  std::fprintf(stderr, "corvane-server: %s: %s\n", where, error.what());
}

}  // namespace

// Members are built in declaration order, so ctx_ can hold references to sessions_, hasher_,
// pushes_ and codes_, and the handlers declared after it can take ctx_.
CommunityServer::CommunityServer(const ServerSettings& settings, ServerStore& store,
                                 SharedFileStore& shared_files)
    : settings_(settings),
      store_(store),
      hasher_(settings_.pwhash),
      pushes_(main_, message_, probe_, SteadyMs),
      shared_total_(shared_files, SteadyMs),
      ctx_{settings_, store_, sessions_, hasher_, pushes_, codes_, SteadyMs, [this] { return shared_total_.Get(); }},
      nat_(ctx_),
      accounts_(ctx_, nat_, password_pool_, throttle_),
      presence_(ctx_, nat_, throttle_),
      relay_(ctx_),
      contacts_(ctx_),
      shares_(ctx_, shared_files),
      songs_(ctx_),
      menus_(ctx_),
      admin_(ctx_),
      limiter_(settings_.rate, settings_.burst) {
  // One row per transport: the endpoint tag its callback reports, its port and its worker count.
  struct Setup {
    net::TXTcpUDP& transport;
    Endpoint endpoint;
    int port;
    int workers;
  };
  // The message endpoint gets half the main workers but at least 2 (8 gives 4, 3 gives 2); the
  // probe endpoint gets one.
  for (const Setup& s : {Setup{main_, Endpoint::kMain, settings_.main_port, settings_.workers},
                         Setup{message_, Endpoint::kMessage, settings_.message_port,
                               std::max(2, settings_.workers / 2)},
                         Setup{probe_, Endpoint::kProbe, settings_.probe_port, 1}}) {
    s.transport.SetBindAddress(settings_.host);
    s.transport.SetPort(s.port);
    s.transport.SetAutoSearPort(false);
    s.transport.SetWorkEventThd(s.workers);
    // The workers read the socket in batches and answer a batch in one
    // system call: no hand-off and no wake-up per request. A burst waits in
    // the socket's receive buffer (megabytes: a few hundred milliseconds of
    // requests at full load, far inside a client's 4 s wait).
    s.transport.SetReceiveOnWorkers(true);
    s.transport.SetLowerWorkerPriority(false);  // the workers are the server's main work
    // The server never waits inside the transport: pushes are confirmed
    // through PushSender, so no dialog is ever registered.
    s.transport.SetClientMod(false);
    s.transport.SetSerialPrefix(kSerialPrefix);
    // The endpoint is captured by value for each transport, so OnCommand knows which socket a
    // command came in on.
    s.transport.SetOnExecAStrCMD([this, at = s.endpoint](const net::Bytes& alsh,
                                                         const net::Bytes& msg,
                                                         const net::TMySocketHandle& binding,
                                                         bool& auto_reply, net::Bytes& text) {
      OnCommand(at, alsh, msg, binding, auto_reply, text);
    });
  }
}

CommunityServer::~CommunityServer() { Stop(); }

void CommunityServer::Start() {
  // Sessions are loaded before the sockets open, so the first heartbeats already find them.
  RestoreSessions();
  main_.Open();
  // If message_ or probe_ fails to open, the transports already opened are closed before the
  // exception is rethrown.
  try {
    message_.Open();
    probe_.Open();
  } catch (...) {
    main_.Close();
    message_.Close();
    throw;
  }
  password_pool_.Start(settings_.hash_threads);
  main_.StartWorkers();
  message_.StartWorkers();
  probe_.StartWorkers();
  {
    // stopping_ is cleared before the threads start so their first Wait does not return false;
    // started_ lets Stop do its work once.
    std::lock_guard lock(stop_lock_);
    stopping_ = false;
    started_ = true;
  }
  timer_ = std::thread([this] { TimerLoop(); });
  store_thread_ = std::thread([this] { StoreLoop(); });
}

void CommunityServer::Stop() {
  {
    std::lock_guard lock(stop_lock_);
    if (!started_) return;
    started_ = false;
    stopping_ = true;
  }
  // Wakes both loops out of Wait at once, so the joins below do not wait out a full period.
  stop_signal_.notify_all();
  // Sockets close before the joins, so no new requests arrive while the last flush runs.
  main_.Close();
  message_.Close();
  probe_.Close();
  password_pool_.Stop();
  if (timer_.joinable()) timer_.join();
  if (store_thread_.joinable()) store_thread_.join();
  try {
    // Runs after both threads are joined, so this final flush cannot overlap the store thread's.
    pushes_.GiveUpAll();
    FlushSessions();
  } catch (const std::exception& error) {
    Complain("at shutdown", error);
  }
}

void CommunityServer::RestoreSessions() {
  // Sessions of the last run stay valid, so clients that keep beating need no
  // new login; each gets a full silence period and proves its password again.
  const std::int64_t now = SteadyMs();
  for (const SessionRow& row : store_.Sessions()) {
    const std::optional<AccountRecord> record = store_.FindAccount(row.account);
    // Accounts that have been removed or banned since the last run are not restored.
    if (!record || record->banned) continue;
    Session session;
    session.row = row;
    // Both times restart at now, giving each restored session a full silence period.
    session.last_seen_ms = now;
    session.online_since_ms = now;
    session.nick = record->profile.nick;
    session.profile_no = record->profile.profile_no;
    session.points = record->points;
    sessions_.Put(std::move(session));
  }
  FlushSessions();
}

void CommunityServer::OnCommand(Endpoint at, const net::Bytes& alsh, const net::Bytes& msg,
                                const net::TMySocketHandle& binding, bool& auto_reply,
                                net::Bytes& return_text) {
  // A message shorter than 4 bytes has no code to read and is dropped unanswered.
  if (msg.size() < 4) return;
  const std::int32_t code = net::BytesToInt4(msg);
  // Replies confirm pushes on every endpoint and bypass the rate limit; they are never answered.
  if (code == net::kReplyOk || code == net::kReplyFail) {
    pushes_.OnReply(at, alsh, binding, code);
    return;
  }
  if (at == Endpoint::kProbe) return;  // hears only the answers to its probes
  const std::int64_t now = SteadyMs();
  // The budget is kept per ip:port, so two clients behind one address count separately.
  std::string address = binding.peer_ip + ":" + std::to_string(binding.peer_port);
  if (!limiter_.Allow(address, now)) {
    ++rate_limited_;
    return;
  }
  const net::TSocketTransmitParams command(alsh, msg);
  const ServerRequest request{at, command, binding, std::move(address), now};
  std::optional<net::Bytes> reply;
  try {
    // A handler exception still answers the client, with a bare failure record in place of the
    // handler's reply.
    reply = Dispatch(request);
  } catch (const std::exception& error) {
    Complain("request failed", error);
    reply = net::RecordBuilder(net::kReplyFail).Take();
  }
  // nullopt leaves auto_reply untouched: there is either no answer or one the handler sends later.
  if (reply) {
    auto_reply = true;
    return_text = std::move(*reply);
  }
}

std::optional<net::Bytes> CommunityServer::Dispatch(const ServerRequest& request) {
  const std::int32_t code = request.command.Code();
  // The message endpoint answers only codes 15 and 20; every other endpoint uses the main table
  // below, where 20 appears too.
  if (request.endpoint == Endpoint::kMessage) {
    switch (code) {
      case 15: return presence_.KeepAlive(request);
      case 20: return relay_.Relay(request);
      default: return std::nullopt;
    }
  }
  switch (code) {
    case 1: return accounts_.Login(request);
    case 2: return presence_.Status(request);
    case 3: return contacts_.Profile(request);
    case 4: return accounts_.Register(request);
    case 5: return contacts_.UpdateProfile(request);
    case 6: return contacts_.FriendList(request);
    case 7: return contacts_.Search(request);
    case 8: return contacts_.AddFound(request);
    case 9: return contacts_.DeleteFriend(request);
    case 10: return contacts_.Answer(request);
    case 11: return presence_.Heartbeat(request);
    case 12: return shares_.FileService(request);
    case 17: return shares_.FinishedDownload(request);
    case 18: return relay_.ConnectRequest(request);
    case 20: return relay_.Relay(request);
    case 21: return accounts_.VerificationCode(request);
    case 27: return accounts_.Recover(request);
    case 34: return accounts_.Domain(request);
    case 41: return presence_.Redetect(request);
    case 42: return menus_.MenuUploaded(request);
    case 47: return songs_.SongUploaded(request);
    default: return std::nullopt;
  }
}

void CommunityServer::FlushSessions() {
  std::vector<SessionRow> upserts;
  std::vector<AccountId> removals;
  sessions_.TakeChanges(upserts, removals);
  store_.WriteSessions(upserts, removals);
}

// wait_for with a predicate returns the predicate's value. So this is true on a timeout and false
// once stopping_ is set, even if it was set before the call.
bool CommunityServer::Wait(std::int64_t ms) {
  std::unique_lock lock(stop_lock_);
  return !stop_signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void CommunityServer::TimerLoop() {
  std::int64_t last_sweep = SteadyMs();
  // Ticks pushes every 50 ms. The sweeps run once at least 1000 ms of steady time have passed
  // since the last sweep, not after a count of ticks.
  while (Wait(kTickMs)) {
    try {
      pushes_.Tick();
      const std::int64_t now = SteadyMs();
      if (now - last_sweep >= kSweepMs) {
        last_sweep = now;
        presence_.SweepSilent(now);
        limiter_.Sweep(now);
        throttle_.Sweep(now);
        codes_.Sweep(now);
      }
    } catch (const std::exception& error) {
      Complain("timer", error);
    }
  }
}

void CommunityServer::StoreLoop() {
  // Starting at 0 makes the first pass run admin actions as soon as steady time is past 1000 ms.
  std::int64_t last_admin = 0;
  while (Wait(kFlushMs)) {
    try {
      // Sessions are flushed on every 250 ms pass; admin actions run only on passes where 1000 ms
      // have elapsed since their last run.
      FlushSessions();
      const std::int64_t now = SteadyMs();
      if (now - last_admin >= kSweepMs) {
        last_admin = now;
        admin_.RunPending();
      }
    } catch (const std::exception& error) {
      Complain("store", error);
    }
  }
}

}  // namespace corvane::server
