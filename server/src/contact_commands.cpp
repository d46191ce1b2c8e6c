/*
 * Handles the contact commands: reading and changing a profile, listing friends, searching users,
 * adding a found user, deleting a friend and answering a friend request. Each handler reads
 * account numbers from tagged text fields of the request's command record and checks the sender
 * against the live session table. It then reads or writes the account store and returns a record
 * coded kReplyOk or kReplyFail. Adds and answers are also pushed to the other account as record 23
 * through the relay member delivery_, with the sender's user fields from AddUserFields. Presence
 * (status and addresses) always comes from the session table, so an account without a session
 * shows status 0.
 */
#include "contact_commands.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <utility>

#include "profile_fields.h"
#include "session_checks.h"

namespace corvane::server {
namespace {

// Record code of a friend push; its field 79 is "1" for a direct add, "0" for a waiting request,
// "2" for an approval and "3" for a refusal, as AddFound and Answer send them.
constexpr std::int32_t kRequestPush = 23;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kUnixEpochDayNumber = 25569;  // 1970-01-01 counted from 1899-12-30

// Replies that carry nothing but the outcome code.
net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }
net::Bytes Ok() { return net::RecordBuilder(net::kReplyOk).Take(); }
// Wall-clock seconds, passed to Touch beside the request's millisecond clock.
std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The registration data: the day number of the registration (days since
// 1899-12-30) as 4 bytes, then the personal domain.
net::Bytes RegistrationData(const AccountRecord& record) {
  // Integer division keeps whole days, e.g. created_unix 1700000000 gives 19675 days, plus 25569
  // makes day number 45244.
  const std::int64_t days = record.created_unix / kSecondsPerDay + kUnixEpochDayNumber;
  // The day number is narrowed to 32 bits and the domain follows with no length or separator, so a
  // reader takes the first 4 bytes and the rest as the domain.
  return net::IntToBytes4(static_cast<std::int32_t>(days)) + record.domain;
}

}  // namespace

void ContactCommands::AddUserFields(net::RecordBuilder& record, const AccountRecord& account) {
  const std::optional<Session> online = ctx_.sessions.Get(account.account);
  record.AddNumber(51, account.account).Add(99, account.profile.nick);
  record.Add(98, account.profile.profile_no);
  if (!online) {
    record.AddNumber(55, 0);
    return;
  }
  // Offline users stop at status 0 above, so the five address and NAT fields appear only for a
  // live session, exactly as its row holds them.
  const SessionRow& row = online->row;
  record.AddNumber(55, row.status)
      .Add(126, row.ip)
      .AddNumber(127, row.port)
      .Add(128, row.local_ip)
      .AddNumber(129, row.local_port)
      .AddNumber(125, row.nat_type);
}

void ContactCommands::PushRequest(AccountId to, const AccountRecord& about, const char* kind,
                                  const std::string& text) {
  // The push names `about` as its subject and sender, so the receiver learns who asked or answered
  // and how to reach them.
  net::RecordBuilder push(kRequestPush);
  push.Add(79, kind).Add(140, text);
  AddUserFields(push, about);
  delivery_.Deliver(to, push.Take(), about.account);
}

net::Bytes ContactCommands::Profile(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account) return Fail();
  const std::optional<AccountRecord> record = ctx_.store.FindAccount(*account);
  if (!record) return Fail();
  const std::string password = c.Text(52);
  // An empty password means a public read with no session check; a wrong password fails the whole
  // read instead of falling back to the public view.
  const bool own = !password.empty();
  if (own) {
    const std::optional<Session> session = SessionAt(ctx_, *account, request);
    if (!session || !SessionPasswordOk(ctx_, *session, password)) return Fail();
  }
  // Anyone may ask without a session, so every text goes out within its cap
  // whatever the store holds: the reply stays a few hundred bytes.
  const AccountProfile& p = record->profile;
  net::RecordBuilder reply(net::kReplyOk);
  reply.AddNumber(51, record->account);
  // Each pair refers into the stored profile, which lives until the function returns; every text
  // is cut by CappedText to the cap of its own tag.
  for (const auto& [tag, text] : {std::pair<std::int32_t, const std::string&>{99, p.nick},
                                  {103, p.country},
                                  {104, p.age},
                                  {105, p.sex},
                                  {101, p.province},
                                  {106, p.city},
                                  {107, p.full_name},
                                  {108, p.mobile},
                                  {102, p.email},
                                  {110, p.address},
                                  {111, p.description}})
    reply.Add(tag, CappedText(tag, text));
  // The add policy goes out as a number: AddFound makes friends at once on 1 and queues a request
  // on 0.
  reply.AddNumber(112, p.add_policy)
      .Add(98, CappedText(98, p.profile_no))
      .Add(203, RegistrationData(*record));
  // The recovery question and the identity number only to their owner.
  if (own) reply.AddNumber(100, p.question).Add(109, CappedText(109, p.id_card));
  // This reply uses tags 118, 119, 53 and 54 for the addresses and sends no NAT type, unlike
  // AddUserFields.
  const std::optional<Session> online = ctx_.sessions.Get(*account);
  if (online) {
    reply.AddNumber(55, online->row.status)
        .Add(118, online->row.ip)
        .AddNumber(119, online->row.port)
        .Add(53, CappedText(53, online->row.local_ip))
        .AddNumber(54, online->row.local_port);
  } else {
    reply.AddNumber(55, 0);
  }
  return reply.Take();
}

net::Bytes ContactCommands::UpdateProfile(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request);
  // Needs a session at the request's address and the current password in tag 97; tag 52 carries
  // the new one.
  if (!session || !SessionPasswordOk(ctx_, *session, c.Text(97))) return Fail();
  std::optional<AccountRecord> record = ctx_.store.FindAccount(*account);
  if (!record) return Fail();
  const std::string new_password = c.Text(52);
  // Tag 52 must not be empty; sending the current password again leaves it unchanged, because
  // password_changed compares it with 97.
  if (new_password.empty() || !TextsFit(c)) return Fail();

  // The edits go to a copy, so any refusal before UpdateProfile leaves the stored profile
  // untouched.
  AccountProfile p = record->profile;
  // The presence of tag 113, the recovery answer, marks a change of the recovery question.
  if (c.Has(113)) {
    // Changing the recovery question needs the identity number on file.
    if (!p.id_card.empty() && c.Text(189) != p.id_card) return Fail();
    // An empty answer is refused, since its hash is what gets stored as the answer.
    if (c.Text(113).empty()) return Fail();
    p.question = Clamp(c.Int(100, 0), 0, 9, 0);
    // The identity number is replaced only inside this branch, so only after the check above.
    if (c.Has(109)) p.id_card = c.Text(109);
  }
  // The profile number is stored as the decimal text of the number read from tag 98.
  p.profile_no = std::to_string(c.Int(98, 0));
  ReadProfileFields(c, p);
  // The answer and password hashes are written only after the profile update succeeds.
  if (!ctx_.store.UpdateProfile(*account, p)) return Fail();
  if (c.Has(113)) ctx_.store.SetAnswerHash(*account, ctx_.hasher.Hash(c.Text(113)));
  const bool password_changed = new_password != c.Text(97);
  if (password_changed) ctx_.store.SetPasswordHash(*account, ctx_.hasher.Hash(new_password));
  // The live session takes the new nick, profile number and, on a password change, the new proof,
  // so it matches the stored account without a new login.
  ctx_.sessions.Update(*account, [&](Session& s) {
    s.nick = p.nick;
    s.profile_no = p.profile_no;
    if (password_changed) s.password_proof = ctx_.hasher.SessionProof(new_password);
    s.last_seen_ms = request.now_ms;
  });
  return Ok();
}

net::Bytes ContactCommands::FriendList(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request);
  if (!session || !SessionPasswordOk(ctx_, *session, c.Text(52))) return Fail();
  // Records activity on the session with both clocks.
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());

  net::Bytes elements;
  // Friends whose account no longer exists are skipped. Each remaining friend becomes one
  // length-prefixed element of length-prefixed text fields.
  for (const AccountId friend_account : ctx_.store.Friends(*account)) {
    const std::optional<AccountRecord> record = ctx_.store.FindAccount(friend_account);
    if (!record) continue;
    const std::optional<Session> online = ctx_.sessions.Get(friend_account);
    net::Bytes element = net::LengthPrefix(std::to_string(friend_account)) +
                         net::LengthPrefix(record->profile.nick);
    // Online friend: account, nick, status, profile number, address, port, local address, local
    // port and NAT type, nine fields in all.
    if (online) {
      const SessionRow& row = online->row;
      element += net::LengthPrefix(std::to_string(row.status)) +
                 net::LengthPrefix(record->profile.profile_no) + net::LengthPrefix(row.ip) +
                 net::LengthPrefix(std::to_string(row.port)) + net::LengthPrefix(row.local_ip) +
                 net::LengthPrefix(std::to_string(row.local_port)) +
                 net::LengthPrefix(std::to_string(row.nat_type));
    } else {
      // Offline friend: status "0" and the profile number follow the account and nick, four fields
      // in all.
      element += net::LengthPrefix("0") + net::LengthPrefix(record->profile.profile_no);
    }
    // All elements are joined into the single field kFriendListTag.
    elements += net::LengthPrefix(element);
  }
  return net::RecordBuilder(net::kReplyOk).Add(kFriendListTag, elements).Take();
}

net::Bytes ContactCommands::Search(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> asker = ParseAccount(c.Text(60));
  // Search needs only a login at the request's address, not the password.
  if (!asker || !LoggedInAt(ctx_, *asker, request)) return Fail();
  ctx_.sessions.Touch(*asker, request.now_ms, UnixNow());

  std::vector<AccountId> found;
  // Tag 59 "1" asks for one exact account, whose number is field 51 of the nested record in tag
  // 58; if it does not parse, the reply is an empty list, not a failure.
  if (c.Text(59) == "1") {
    net::Bytes wanted;
    net::FindFieldInBuffer(c.Text(58), 51, wanted);
    if (const std::optional<AccountId> one = ParseAccount(wanted)) found.push_back(*one);
  } else {
    // Otherwise the result is a random pick from the online accounts, without the asker.
    found = ctx_.sessions.Accounts();
    found.erase(std::remove(found.begin(), found.end(), *asker), found.end());
    // Each call seeds a new generator from random_device.
    std::shuffle(found.begin(), found.end(), std::mt19937_64(std::random_device{}()));
    // For example, 50 online accounts are shuffled and cut to 20. Banned or missing ones are
    // dropped afterwards, so a reply can hold fewer.
    if (found.size() > kRandomUsers) found.resize(kRandomUsers);
  }
  net::Bytes entries;
  for (const AccountId account : found) {
    const std::optional<AccountRecord> record = ctx_.store.FindAccount(account);
    // Banned accounts are never listed, not even on an exact lookup.
    if (!record || record->banned) continue;
    const std::optional<Session> online = ctx_.sessions.Get(account);
    // Offline users show status 0 and NAT type 3.
    entries += net::LengthPrefix(
        net::MakeField(51, std::to_string(account)) + net::MakeField(99, record->profile.nick) +
        net::MakeField(55, static_cast<std::int64_t>(online ? online->row.status : 0)) +
        net::MakeField(101, record->profile.province) +
        net::MakeField(125, static_cast<std::int64_t>(online ? online->row.nat_type : 3)));
  }
  return net::RecordBuilder(net::kReplyOk).Add(134, entries).Take();
}

net::Bytes ContactCommands::AddFound(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> asker = ParseAccount(c.Text(61));
  const std::optional<AccountId> target = ParseAccount(c.Text(62));
  // The asker cannot add itself and must be logged in at the request's address, and TextsFit must
  // accept the request's fields. Both accounts must exist.
  if (!asker || !target || *asker == *target || !LoggedInAt(ctx_, *asker, request) ||
      !TextsFit(c))
    return Fail();
  ctx_.sessions.Touch(*asker, request.now_ms, UnixNow());
  const std::optional<AccountRecord> asking = ctx_.store.FindAccount(*asker);
  const std::optional<AccountRecord> wanted = ctx_.store.FindAccount(*target);
  if (!asking || !wanted) return Fail();
  const std::string text = c.Text(63);

  net::RecordBuilder reply(net::kReplyOk);
  // The target's add policy decides: 1 makes friends at once, 0 stores a request that waits for
  // Answer.
  switch (wanted->profile.add_policy) {
    case 1:
      // A friendship is written in both directions, since each account has its own friend list.
      ctx_.store.AddFriend(*asker, *target);
      ctx_.store.AddFriend(*target, *asker);
      PushRequest(*target, *asking, "1", text);
      reply.Add(147, "Ok");
      AddUserFields(reply, *wanted);
      break;
    case 0:
      // The stored request is what Answer later needs from TakeFriendRequest to make friends.
      ctx_.store.AddFriendRequest(*asker, *target, text);
      PushRequest(*target, *asking, "0", text);
      reply.Add(147, "WaitToOk");
      break;
    // Any other policy stores and pushes nothing, yet the reply is still coded Ok with "Error" in
    // tag 147.
    default:
      reply.Add(147, "Error");
      break;
  }
  return reply.Take();
}

net::Bytes ContactCommands::DeleteFriend(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(61));
  const std::optional<AccountId> friend_account = ParseAccount(c.Text(62));
  if (!account || !friend_account) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request);
  // Deleting needs both a session at the address and the password in tag 52.
  if (!session || !SessionPasswordOk(ctx_, *session, c.Text(52))) return Fail();
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());
  // One call removes the pair in this order; Ok is returned whatever it finds, and nothing is
  // pushed to the other side.
  ctx_.store.RemoveFriend(*account, *friend_account);
  return Ok();
}

// 61 answers the request of 62: kind "0" approves, anything else refuses.
net::Bytes ContactCommands::Answer(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> answerer = ParseAccount(c.Text(61));
  const std::optional<AccountId> asker = ParseAccount(c.Text(62));
  if (!answerer || !asker || !LoggedInAt(ctx_, *answerer, request) || !TextsFit(c))
    return Fail();
  ctx_.sessions.Touch(*answerer, request.now_ms, UnixNow());
  const std::optional<AccountRecord> answering = ctx_.store.FindAccount(*answerer);
  // An approval and a refusal both need a request waiting from the asker to the answerer.
  if (!answering || !ctx_.store.TakeFriendRequest(*asker, *answerer)) return Fail();
  const bool approved = c.Text(65) == "0";
  if (approved) {
    ctx_.store.AddFriend(*asker, *answerer);
    ctx_.store.AddFriend(*answerer, *asker);
  }
  // The asker is told the outcome ("2" or "3") about the answerer, with the answerer's text from
  // tag 63.
  PushRequest(*asker, *answering, approved ? "2" : "3", c.Text(63));
  return Ok();
}

}  // namespace corvane::server
