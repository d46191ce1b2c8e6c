/*
 * Carries out the main-endpoint account commands: issuing verification codes, registering, logging
 * in, recovering a password by question and answer, and checking or claiming a domain name.
 * Register, Login and Recover do only cheap checks on the calling worker, then hand a Finish step
 * to Later, which runs it on the password pool and sends its reply through ctx_.pushes. Login and
 * Recover consult the shared LoginThrottle both before queueing and again inside the Finish step.
 * The shared state is all reached through ctx_: the store, the session table, the verification
 * codes and the hasher.
 */
#include "account_commands.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "local_address.h"
#include "net/cipher_keys.h"
#include "net/domain_name.h"
#include "net/string_ciphers.h"
#include "profile_fields.h"
#include "session_checks.h"
#include "setting_keys.h"
#include "status_notifier.h"

namespace corvane::server {
namespace {

// A reply record holding only the fail code, with no fields.
net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }

}  // namespace

AccountCommands::AccountCommands(ServerContext& ctx, NatDetector& nat, PasswordPool& pool,
                                 LoginThrottle& throttle)
    : ctx_(ctx), nat_(nat), pool_(pool), throttle_(throttle), command_key_(net::CommandKey()) {}

// The request is kept in a shared KeptRequest, so the work can read it through View() after this
// call has returned. Work is submitted under the sender's IP. A reply is pushed only when the work
// returns one, and it goes to the same endpoint and sender with the command's Alsh.
void AccountCommands::Later(const ServerRequest& request, Work work) {
  auto kept = std::make_shared<const KeptRequest>(request);
  pool_.Submit(request.sender.peer_ip, [this, kept, work = std::move(work)] {
    const ServerRequest view = kept->View();
    if (const std::optional<net::Bytes> reply = work(view))
      ctx_.pushes.Reply(view.endpoint, view.sender, view.command.Alsh(), *reply);
  });
}

net::Bytes AccountCommands::VerificationCode(const ServerRequest& request) {
  // Codes are issued per request address at the request's time. A refusal from Issue becomes a
  // plain fail.
  const std::optional<std::int32_t> code = ctx_.codes.Issue(request.address, request.now_ms);
  if (!code) return Fail();
  return net::RecordBuilder(net::kReplyOk).AddRaw4(188, *code).Take();
}

std::optional<net::Bytes> AccountCommands::Register(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  // A wrong or missing code gets field 188 "Err", so the client can tell it apart from a plain
  // fail. The code is only checked here; FinishRegister consumes it after the store accepts the
  // account.
  if (!ctx_.codes.Check(request.address, c.Text(188), request.now_ms))
    return net::RecordBuilder(net::kReplyFail).Add(188, "Err").Take();
  // Field 52 (the password) must be non-empty and every text must pass TextsFit before any hashing
  // is queued. The nullopt return means the caller sends nothing now, because the pool replies
  // later.
  if (c.Text(52).empty() || !TextsFit(c)) return Fail();
  Later(request, [this](const ServerRequest& r) { return FinishRegister(r); });
  return std::nullopt;
}

std::optional<net::Bytes> AccountCommands::FinishRegister(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  NewAccount fresh;
  AccountProfile& p = fresh.profile;
  // The profile number defaults to "0" when field 98 is absent.
  p.profile_no = c.Has(98) ? c.Text(98) : "0";
  ReadProfileFields(c, p);
  p.id_card = c.Text(109);
  p.edition = c.Text(206);
  // The question index passes through Clamp with bounds 0 and 9. FinishRecover later requires
  // field 100 to equal this stored value.
  p.question = Clamp(c.Int(100, 0), 0, 9, 0);
  fresh.password_hash = ctx_.hasher.Hash(c.Text(52));
  // An empty answer leaves answer_hash empty, and FinishRecover refuses recovery for such an
  // account.
  if (const std::string answer = c.Text(113); !answer.empty())
    fresh.answer_hash = ctx_.hasher.Hash(answer);
  // This is read before normalizing, so the reply carries 197 whenever the client sent it, even
  // when normalization leaves no usable name.
  const bool domain_asked = c.Has(197);
  fresh.domain = net::NormalDomainName(c.Text(197));

  const std::optional<Registration> done = ctx_.store.Register(fresh);
  if (!done) return Fail();
  // The code is consumed only on success, so a failed registration can be retried with the same
  // code while Check still accepts it.
  ctx_.codes.Consume(request.address);
  net::RecordBuilder reply(net::kReplyOk);
  reply.AddNumber(130, done->account);
  if (domain_asked) reply.Add(197, done->domain == DomainOutcome::kRegistered ? "1" : "0");
  return reply.Take();
}

std::optional<net::Bytes> AccountCommands::Login(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  // Here field 51 is hex-deciphered with the command key, whereas Recover and Domain parse field
  // 51 as plain text.
  const std::optional<AccountId> account =
      ParseAccount(net::HexDecipher(c.Text(51), command_key_));
  if (!account || !TextsFit(c)) return Fail();
  if (!throttle_.Allowed(*account, request.sender.peer_ip, request.now_ms)) return std::nullopt;
  Later(request, [this, account = *account](const ServerRequest& r) {
    return FinishLogin(r, account);
  });
  return std::nullopt;
}

std::optional<net::Bytes> AccountCommands::FinishLogin(const ServerRequest& request,
                                                       AccountId account) {
  const net::TSocketTransmitParams& c = request.command;
  // The password is deciphered only here, on the pool.
  const std::string password = net::HexDecipher(c.Text(52), command_key_);
  const std::string& ip = request.sender.peer_ip;
  if (!throttle_.Allowed(account, ip, request.now_ms)) return std::nullopt;
  const std::optional<AccountRecord> record = ctx_.store.FindAccount(account);
  if (!record) {
    // An unknown account is recorded as a failure with account 0 and the sender's IP.
    throttle_.Failed(0, ip, request.now_ms);
    return Fail();
  }
  // A banned account fails before its password is checked, so neither a failure nor a success is
  // recorded with the throttle.
  if (record->banned) return Fail();
  if (!ctx_.hasher.Verify(record->password_hash, password)) {
    throttle_.Failed(account, ip, request.now_ms);
    return Fail();
  }
  throttle_.Succeeded(account, ip, request.now_ms);
  // If the login count cannot be read, the reply reports 1.
  const std::int64_t login_count = ctx_.store.CountLogin(account).value_or(1);

  Session session;
  SessionRow& row = session.row;
  row.account = account;
  row.ip = request.sender.peer_ip;
  row.port = request.sender.peer_port;
  row.local_ip = c.Text(53);
  // The local port is clamped to 0..65535 and the NAT type to 0..4, each with 0 as the last
  // argument.
  row.local_port = Clamp(c.Int(54, 0), 0, 65535, 0);
  row.status = 1;
  row.nat_type = Clamp(c.Int(125, 0), 0, 4, 0);
  // The heartbeat is stamped in wall-clock seconds, while last_seen_ms and online_since_ms use
  // ctx_.now_ms.
  row.last_heartbeat_unix = static_cast<std::int64_t>(std::time(nullptr));
  session.password_proof = ctx_.hasher.SessionProof(password);
  const std::int64_t now = ctx_.now_ms();  // the check may have waited in the pool
  session.last_seen_ms = now;
  session.online_since_ms = now;
  session.nick = record->profile.nick;
  session.profile_no = record->profile.profile_no;
  session.points = record->points;

  // Put returns the session it replaced. If that session was at another IP or port, code 24 with
  // the plain account number is pushed to the old address. A re-login from the same address sends
  // nothing.
  const std::optional<Session> previous = ctx_.sessions.Put(session);
  if (previous && (previous->row.ip != row.ip || previous->row.port != row.port))
    ctx_.pushes.Send(Endpoint::kMain, previous->row.ip, previous->row.port,
                     net::RecordBuilder(24).AddNumber(51, account).Take());
  NotifyWatchers(ctx_, session);
  // Field 194 "1" asks for NAT detection. The bench login sends "0" to skip it.
  if (c.Text(194) == "1") nat_.Start(account, false);
  return LoginReply(*record, session, login_count);
}

std::string AccountCommands::MessageHostFor(const std::string& client_ip) const {
  // A configured message host overrides the local address chosen toward the client.
  if (!ctx_.settings.message_host.empty()) return ctx_.settings.message_host;
  return LocalAddressToward(client_ip);
}

net::Bytes AccountCommands::LoginReply(const AccountRecord& record, const Session& session,
                                       std::int64_t login_count) {
  ServerStore& store = ctx_.store;
  const AccountProfile& p = record.profile;
  net::RecordBuilder reply(net::kReplyOk);
  // Field 121 already counts the new session, because FinishLogin stored it before building this
  // reply.
  reply.Add(98, p.profile_no)
      .Add(99, p.nick)
      .AddNumber(112, p.add_policy)
      .Add(118, session.row.ip)
      .AddNumber(119, session.row.port)
      .Add(120, "0")
      .AddNumber(121, static_cast<std::int64_t>(ctx_.sessions.Count()))
      .AddNumber(122, ctx_.shared_file_total())
      .Add(123, MessageHostFor(session.row.ip))
      .AddNumber(124, login_count)
      .Add(197, record.domain)
      .Add(196, store.Setting(setting_keys::kKeywordVersion).value_or("0"))
      .Add(204, store.Setting(setting_keys::kRadioVersion).value_or("0"))
      .Add(208, ctx_.settings.upload_password)
      .Add(209, ctx_.settings.upload_host)
      .Add(186, store.Setting(setting_keys::kLatestVersion).value_or("1.002"))
      .AddNumber(80, record.points);
  const std::optional<std::string> package = store.Setting(setting_keys::kPackageName);
  const std::optional<std::string> package_size = store.Setting(setting_keys::kPackageSize);
  // The package fields are added only when both the name and the size settings exist.
  if (package && package_size) reply.Add(153, *package).Add(154, *package_size);
  const std::int64_t notice_id =
      net::ParseNumber(store.Setting(setting_keys::kNoticeId).value_or("0"), 0);
  // Suppose kNoticeId is "5" and notice_seen is 3. The reply carries the notice and the account is
  // marked as having seen 5, so the next login sends none. This marking happens when the reply is
  // built, not when its delivery is confirmed. Without a stored notice the seen mark stays
  // unchanged.
  if (notice_id > record.notice_seen) {
    if (const auto notice = store.Setting(setting_keys::kNotice)) {
      reply.Add(195, *notice);
      store.SetNoticeSeen(record.account, notice_id);
    }
  }
  return reply.Take();
}

std::optional<net::Bytes> AccountCommands::Recover(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  // The account is parsed from plain field 51. The answer (113) and the new password (52) are both
  // required before queueing.
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account || c.Text(113).empty() || c.Text(52).empty()) return Fail();
  if (!throttle_.Allowed(*account, request.sender.peer_ip, request.now_ms)) return std::nullopt;
  Later(request, [this, account = *account](const ServerRequest& r) {
    return FinishRecover(r, account);
  });
  return std::nullopt;
}

std::optional<net::Bytes> AccountCommands::FinishRecover(const ServerRequest& request,
                                                         AccountId account) {
  const net::TSocketTransmitParams& c = request.command;
  const std::string& ip = request.sender.peer_ip;
  if (!throttle_.Allowed(account, ip, request.now_ms)) return std::nullopt;
  const std::optional<AccountRecord> record = ctx_.store.FindAccount(account);
  if (!record || record->answer_hash.empty()) {
    throttle_.Failed(0, ip, request.now_ms);
    return Fail();
  }
  // A wrong question counts like a wrong answer, or it would be a free guess.
  if (c.Int(100, -1) != record->profile.question ||
      !ctx_.hasher.Verify(record->answer_hash, c.Text(113))) {
    throttle_.Failed(account, ip, request.now_ms);
    return Fail();
  }
  throttle_.Succeeded(account, ip, request.now_ms);
  // The throttle has already recorded a success here, even if storing the new hash fails.
  if (!ctx_.store.SetPasswordHash(account, ctx_.hasher.Hash(c.Text(52)))) return Fail();
  // A live session must prove the new password from now on.
  ctx_.sessions.Update(account, [](Session& s) { s.password_proof.clear(); });
  return net::RecordBuilder(net::kReplyOk).Take();
}

net::Bytes AccountCommands::Domain(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::string name = net::NormalDomainName(c.Text(197));
  if (name.empty()) return Fail();
  // With field 59 "1" the command is a lookup: OK means the name is already taken. No login is
  // required for this.
  if (c.Text(59) == "1")
    return ctx_.store.DomainTaken(name) ? net::RecordBuilder(net::kReplyOk).Take() : Fail();
  // Field 59 must be exactly "0" or "1"; any other value fails.
  if (c.Text(59) != "0") return Fail();
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  // A claim needs a session that LoggedInAt accepts for this request. The session is touched
  // before the claim, whatever the claim's outcome.
  if (!account || !LoggedInAt(ctx_, *account, request)) return Fail();
  ctx_.sessions.Touch(*account, request.now_ms, static_cast<std::int64_t>(std::time(nullptr)));
  return ctx_.store.ClaimDomain(*account, name) == DomainClaim::kRegistered
             ? net::RecordBuilder(net::kReplyOk).Take()
             : Fail();
}

}  // namespace corvane::server
