// Pure rules of the server: NAT classification, the rate limit, verification
// codes, what may be relayed, domain names, password hashing, the guessing
// throttle, the password pool's shares, the text caps and what the session
// table hands to the store.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "login_throttle.h"
#include "nat_classifier.h"
#include "net/command_record.h"
#include "net/domain_name.h"
#include "password_hasher.h"
#include "password_pool.h"
#include "profile_fields.h"
#include "rate_limiter.h"
#include "relay_commands.h"
#include "session_checks.h"
#include "session_table.h"
#include "verification_codes.h"

namespace corvane::server {
namespace {

TEST(ClassifyNat, Table) {
  struct Case {
    NatEvidence evidence;
    std::optional<int> type;
  };
  // The evidence is, in order: loopback, local_matches_seen, probe_answered and same_mapping_port.
  // Loopback gives 0. Without a NAT (local matches seen), an answered probe gives 0, an unanswered
  // one gives 4, and an unknown probe is undecided. Behind a NAT, a mapping that differs per
  // destination gives 3. The same mapping gives 1 if the probe was answered or is unknown, and 2
  // if it was not answered. The same mapping with an unknown probe, or both unknown, stays
  // undecided.
  const Case cases[] = {
      {{true, false, std::nullopt, std::nullopt}, 0},  // loopback decides at once
      {{true, false, false, false}, 0},
      {{false, true, std::nullopt, std::nullopt}, std::nullopt},
      {{false, true, true, std::nullopt}, 0},
      {{false, true, false, std::nullopt}, 4},  // public but unreachable
      {{false, false, std::nullopt, std::nullopt}, std::nullopt},
      {{false, false, std::nullopt, false}, 3},  // mapping depends on the destination
      {{false, false, true, false}, 3},
      {{false, false, true, true}, 1},
      {{false, false, true, std::nullopt}, 1},
      {{false, false, false, true}, 2},
      {{false, false, std::nullopt, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    // value_or(-1) prints unknown evidence as -1 in the trace.
    SCOPED_TRACE(testing::Message() << c.evidence.loopback << c.evidence.local_matches_seen
                                    << c.evidence.probe_answered.value_or(-1)
                                    << c.evidence.same_mapping_port.value_or(-1));
    EXPECT_EQ(ClassifyNat(c.evidence), c.type);
  }
}

TEST(RateLimiter, BurstThenRefillPerAddress) {
  RateLimiter limiter(100, 4);  // 100 per second: one token per 10 ms
  // The bucket starts full with the burst of 4, so four requests at the same moment pass and the
  // fifth fails.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.Allow("a:1", 1000));
  EXPECT_FALSE(limiter.Allow("a:1", 1000));
  EXPECT_TRUE(limiter.Allow("b:1", 1000)) << "another address has its own bucket";
  // Only 5 ms have passed, which is half a token, so the request is still refused. At 1010 one
  // whole token is back.
  EXPECT_FALSE(limiter.Allow("a:1", 1005));
  EXPECT_TRUE(limiter.Allow("a:1", 1010));
  EXPECT_FALSE(limiter.Allow("a:1", 1010));
  EXPECT_FALSE(limiter.Allow("a:1", 900)) << "a clock going back refills nothing";
}

TEST(RateLimiter, SweepForgetsOnlyRefilledBuckets) {
  RateLimiter limiter(10, 2);
  limiter.Allow("a:1", 0);
  limiter.Allow("b:1", 0);
  limiter.Allow("b:1", 0);
  limiter.Sweep(150);  // a refilled (needs 100 ms), b not yet (needs 200 ms)
  EXPECT_EQ(limiter.Tracked(), 1u);
  // At 200 ms b has also refilled both tokens, so no bucket is left.
  limiter.Sweep(200);
  EXPECT_EQ(limiter.Tracked(), 0u);
}

TEST(SessionTable, HeartbeatsStayInMemoryUntilARealChange) {
  SessionTable table;
  Session session;
  session.row.account = 10000;
  session.row.ip = "1.2.3.4";
  session.row.last_heartbeat_unix = 100;
  table.Put(session);
  std::vector<SessionRow> upserts;
  std::vector<AccountId> removals;
  // TakeChanges replaces the contents of both vectors and clears the pending changes, so a second
  // call with nothing new leaves them empty.
  table.TakeChanges(upserts, removals);
  ASSERT_EQ(upserts.size(), 1u) << "a login reaches the store";

  // Touch updates last_seen_ms and the row's heartbeat time in memory without queuing a write.
  table.Touch(10000, 5000, 200);
  table.Touch(10000, 60000, 300);
  table.TakeChanges(upserts, removals);
  EXPECT_TRUE(upserts.empty()) << "heartbeats write nothing";
  std::int64_t seen = 0;
  EXPECT_TRUE(table.Read(10000, [&](const Session& s) { seen = s.last_seen_ms; }));
  EXPECT_EQ(seen, 60000);

  table.Update(10000, [](Session& s) { s.row.status = 2; });
  table.TakeChanges(upserts, removals);
  ASSERT_EQ(upserts.size(), 1u);
  EXPECT_EQ(upserts[0].status, 2);
  // The write triggered by Update carries the heartbeat time 300 that Touch set earlier.
  EXPECT_EQ(upserts[0].last_heartbeat_unix, 300) << "the row carries the latest beat";

  EXPECT_TRUE(table.Contains(10000));
  EXPECT_FALSE(table.Contains(10001));
  // Read returns false for an unknown account and never calls the callback.
  EXPECT_FALSE(table.Read(10001, [](const Session&) { ADD_FAILURE(); }));
  table.Remove(10000);
  table.TakeChanges(upserts, removals);
  // Remove queues the account as a removal for the store.
  EXPECT_EQ(removals, std::vector<AccountId>{10000});
}

TEST(VerificationCodes, IssueCheckConsumeExpire) {
  VerificationCodes codes;
  const std::int32_t code = *codes.Issue("1.2.3.4:9000", 0);
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 999999);
  EXPECT_FALSE(codes.Check("1.2.3.4:9001", std::to_string(code), 10)) << "another address";
  EXPECT_TRUE(codes.Check("1.2.3.4:9000", std::to_string(code), 10));
  // Check does not consume the code; only Consume removes it.
  EXPECT_TRUE(codes.Check("1.2.3.4:9000", std::to_string(code), 10)) << "checking uses nothing up";
  codes.Consume("1.2.3.4:9000");
  EXPECT_FALSE(codes.Check("1.2.3.4:9000", std::to_string(code), 10));

  const std::int32_t late = *codes.Issue("5.6.7.8:1", 0);
  // A code issued at 0 is rejected once more than kLifetimeMs has passed.
  EXPECT_FALSE(codes.Check("5.6.7.8:1", std::to_string(late), VerificationCodes::kLifetimeMs + 1));
}

TEST(VerificationCodes, FiveWrongTriesForgetTheCode) {
  VerificationCodes codes;
  const std::int32_t code = *codes.Issue("a", 0);
  // code % 999999 + 1 is always a different code within 1..999999. For example, 999999 becomes 1
  // and 5 becomes 6.
  const std::string wrong = std::to_string(code % 999999 + 1);
  for (int i = 0; i < VerificationCodes::kMaxWrongTries; ++i) EXPECT_FALSE(codes.Check("a", wrong, 1));
  // After kMaxWrongTries misses, the code is gone, so even the right answer fails.
  EXPECT_FALSE(codes.Check("a", std::to_string(code), 1));
  EXPECT_FALSE(codes.Check("b", "", 1));
}

TEST(VerificationCodes, AFullTableIssuesNoMore) {
  // The table holds at most two addresses.
  VerificationCodes codes(2);
  EXPECT_TRUE(codes.Issue("a", 0));
  EXPECT_TRUE(codes.Issue("b", 0));
  EXPECT_FALSE(codes.Issue("c", 0));
  // Reissuing to an address already in the table needs no new room.
  EXPECT_TRUE(codes.Issue("a", 0)) << "a known address gets a new code";
  EXPECT_TRUE(codes.Issue("c", VerificationCodes::kLifetimeMs + 1)) << "expired ones make room";
}

TEST(RelayAllowed, Table) {
  using net::RecordBuilder;
  struct Case {
    const char* what;
    net::Bytes inner;
    bool allowed;
  };
  // Relaying is decided per command code, for sender 10000. Code 22 needs exactly one tag 60 equal
  // to the sender. Code 38 needs exactly one tag 51 equal to the sender and no tag 79, even an
  // empty one. Code 15 needs tag 76 equal to the sender and at most one tag 79. Code 26 always
  // passes. The other codes listed are never relayed. Records too short to hold a code, or past a
  // size bound somewhere between the 16,000-byte and 16,400-byte payloads, are refused.
  const Case cases[] = {
      {"chat from its sender", RecordBuilder(22).Add(60, "10000").Add(89, "x").Take(), true},
      {"chat naming another sender", RecordBuilder(22).Add(60, "10001").Take(), false},
      {"second sender tag lies", RecordBuilder(22).Add(60, "10000").Add(60, "10001").Take(), false},
      {"file offer", RecordBuilder(38).Add(51, "10000").Add(142, "f").Take(), true},
      {"ban notice", RecordBuilder(38).Add(51, "10000").Add(79, "0").Take(), false},
      {"duplicate login", RecordBuilder(24).Add(51, "10000").Take(), false},
      {"maintenance", RecordBuilder(31).Take(), false},
      {"system message", RecordBuilder(33).Add(79, "1").Take(), false},
      {"nat type", RecordBuilder(39).Add(125, "0").Take(), false},
      {"status push", RecordBuilder(2).Add(51, "10000").Take(), false},
      {"open a page", RecordBuilder(43).Add(197, "x").Take(), false},
      {"a reply", RecordBuilder(144).Take(), false},
      {"connect request", RecordBuilder(18).Add(76, "10000").Add(95, "10.0.0.9").Take(), false},
      {"peer probe", RecordBuilder(15).Add(76, "10000").Add(79, "9").Take(), true},
      {"probe naming another", RecordBuilder(15).Add(76, "9").Take(), false},
      {"greeting", RecordBuilder(26).Take(), true},
      {"too short", net::Bytes("\x16\x00", 2), false},
      {"ban tag after an empty one", RecordBuilder(38).Add(79, "").Add(79, "0").Take(), false},
      {"file offer with a repeated sender",
       RecordBuilder(38).Add(51, "10000").Add(51, "10000").Take(), false},
      {"repeated kind tag", RecordBuilder(15).Add(76, "10000").Add(79, "9").Add(79, "9").Take(),
       false},
      {"largest record", RecordBuilder(22).Add(60, "10000").Add(89, net::Bytes(16'000, 'x')).Take(),
       true},
      {"past the size bound",
       RecordBuilder(22).Add(60, "10000").Add(89, net::Bytes(16'400, 'x')).Take(), false},
  };
  // Every record is judged as sent by account 10000.
  for (const Case& c : cases) EXPECT_EQ(RelayAllowed(c.inner, 10000), c.allowed) << c.what;
}

TEST(ParseAccount, OnlyPlainPositiveDecimal) {
  EXPECT_EQ(ParseAccount("10000"), 10000);
  // The rejected inputs are: empty, zero, a sign, trailing letters, a leading space, a value too
  // large, and a non-ASCII character.
  for (const char* bad : {"", "0", "-5", "+5", "12a", " 1", "1234567890123456789", "١"})
    EXPECT_FALSE(ParseAccount(bad)) << bad;
}

TEST(DomainName, Rules) {
  // ASCII letters are lowercased, and up to 20 characters are accepted. Digits and hyphens pass,
  // while '.', '/', '@' and '*' are refused. Refusal is signalled by an empty string.
  EXPECT_EQ(net::NormalDomainName("MyMusic-1"), "mymusic-1");
  EXPECT_EQ(net::NormalDomainName(std::string(20, 'a')), std::string(20, 'a'));
  for (const std::string& bad : {std::string(), std::string(21, 'a'), std::string("a.b"),
                                std::string("a/b"), std::string("a@b"), std::string("a*")})
    EXPECT_EQ(net::NormalDomainName(bad), "") << bad;
  EXPECT_EQ(net::NormalDomainName("\xc4\xe3" "Ab"), "\xc4\xe3" "ab") << "only ASCII letters change";
}

TEST(PasswordHasher, HashesVerifyAndProofs) {
  const PasswordHasher hasher(PwhashCost{1, 8192});
  const std::string hash = hasher.Hash("secret");
  EXPECT_EQ(hash.find("secret"), std::string::npos);
  EXPECT_TRUE(hash.starts_with("$argon2id$"));
  EXPECT_NE(hasher.Hash("secret"), hash) << "salted";
  EXPECT_TRUE(hasher.Verify(hash, "secret"));
  EXPECT_FALSE(hasher.Verify(hash, "Secret"));
  EXPECT_FALSE(hasher.Verify("garbage", "secret"));
  // An empty stored hash never verifies, even against an empty password.
  EXPECT_FALSE(hasher.Verify("", ""));
  // SessionProof is deterministic within one hasher. SameProof never matches two empty proofs.
  EXPECT_TRUE(PasswordHasher::SameProof(hasher.SessionProof("a"), hasher.SessionProof("a")));
  EXPECT_FALSE(PasswordHasher::SameProof(hasher.SessionProof("a"), hasher.SessionProof("b")));
  EXPECT_FALSE(PasswordHasher::SameProof("", ""));
  const PasswordHasher other(PwhashCost{1, 8192});
  EXPECT_FALSE(PasswordHasher::SameProof(hasher.SessionProof("a"), other.SessionProof("a")))
      << "proofs are keyed per process";
  // A cost with so small a second value makes the constructor throw rather than build a hasher.
  EXPECT_THROW(PasswordHasher(PwhashCost{1, 16}), std::runtime_error);
}

TEST(LoginThrottle, WaitsGrowForTheGuesserButNeverForTheOwnersKnownIp) {
  LoginThrottle throttle;
  throttle.Succeeded(10000, "10.0.0.1", 0);  // the owner's usual place
  std::int64_t now = 1000;
  // The first kFreeFailures failures from one IP cost no wait.
  for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
    EXPECT_TRUE(throttle.Allowed(10000, "6.6.6.6", now)) << "free failure " << i;
    throttle.Failed(10000, "6.6.6.6", now);
  }
  // The guessing IP is now blocked for every account, and the account is blocked for unknown IPs,
  // but not for an IP that succeeded before. An unrelated account and IP pair is still allowed.
  EXPECT_FALSE(throttle.Allowed(10000, "6.6.6.6", now)) << "the guessing IP waits";
  EXPECT_FALSE(throttle.Allowed(10001, "6.6.6.6", now)) << "for every account";
  EXPECT_FALSE(throttle.Allowed(10000, "7.7.7.7", now)) << "the account waits for strangers";
  EXPECT_TRUE(throttle.Allowed(10000, "10.0.0.1", now)) << "but not for its owner";
  EXPECT_TRUE(throttle.Allowed(10002, "7.7.7.7", now));
  // Each further failure doubles the wait, up to the longest.
  std::int64_t wait = LoginThrottle::kFirstWaitMs;
  for (int i = 0; i < 8; ++i) {
    now += wait;
    // Waiting out the current wait allows one more try, whose failure doubles the wait up to
    // kLongestWaitMs. The waits are kFirstWaitMs × 2, × 4 and so on.
    ASSERT_TRUE(throttle.Allowed(10000, "6.6.6.6", now)) << i;
    throttle.Failed(10000, "6.6.6.6", now);
    wait = std::min(wait * 2, LoginThrottle::kLongestWaitMs);
    // One millisecond before the wait ends, the try is still refused.
    EXPECT_FALSE(throttle.Allowed(10000, "6.6.6.6", now + wait - 1)) << i;
  }
  EXPECT_TRUE(throttle.Allowed(10000, "6.6.6.6", now + LoginThrottle::kLongestWaitMs))
      << "never longer than the longest wait";
  throttle.Succeeded(10000, "10.0.0.1", now);
  // A success from the owner's IP does not lift the lockout for other IPs.
  EXPECT_FALSE(throttle.Allowed(10000, "7.7.7.7", now + 1))
      << "the owner's login hands strangers no fresh tries";
  throttle.Succeeded(10000, "7.7.7.7", now);
  EXPECT_TRUE(throttle.Allowed(10000, "7.7.7.7", now + 1)) << "a second place of the owner";
  throttle.Sweep(now + LoginThrottle::kForgetMs + 1);
  // Sweep after kForgetMs drops the guessing IP's record, so it may try again.
  EXPECT_TRUE(throttle.Allowed(10000, "6.6.6.6", now + LoginThrottle::kForgetMs + 1));
}

TEST(PasswordPool, OneIpGetsOnlyItsShareOfTheLine) {
  PasswordPool pool;
  // There is a single worker thread, so while its job blocks on gate every further job has to
  // queue.
  pool.Start(1);
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> started = false;
  const auto job = [&] {
    started = true;
    std::lock_guard wait(gate);
  };
  ASSERT_TRUE(pool.Submit("6.6.6.6", job));
  while (!started) std::this_thread::yield();  // the only thread is busy now
  int accepted = 0;
  // Only kMaxPerIp more jobs from the same IP are queued; the running job does not count toward
  // the share.
  for (int i = 0; i < 10; ++i) accepted += pool.Submit("6.6.6.6", job);
  EXPECT_EQ(accepted, PasswordPool::kMaxPerIp);
  EXPECT_TRUE(pool.Submit("10.0.0.1", job)) << "another IP still has room";
  // Releasing the gate lets the queued jobs finish, so Stop can return.
  hold.unlock();
  pool.Stop();
  EXPECT_FALSE(pool.Submit("10.0.0.1", job)) << "stopped";
}

TEST(TextCaps, RefuseLargerCutOnCharacterBoundaries) {
  // Caps are set per tag: tag 111 allows 400 bytes, tag 99 allows 40, and tag 89 has no cap.
  EXPECT_EQ(TextCap(111), 400u);
  EXPECT_EQ(TextCap(99), 40u);
  EXPECT_FALSE(TextCap(89)) << "chat text is not a stored profile text";
  EXPECT_TRUE(TextsFit(net::TSocketTransmitParams({}, net::RecordBuilder(4).Add(99, net::Bytes(40, 'n')).Take())));
  EXPECT_FALSE(TextsFit(net::TSocketTransmitParams(
      {}, net::RecordBuilder(4).Add(99, "ok").Add(99, net::Bytes(41, 'n')).Take())))
      << "every copy of a tag counts";
  // The cap for tag 104 is 8 bytes, so nine digits are cut to eight.
  EXPECT_EQ(CappedText(104, "123456789"), "12345678");
  // Two + five + two bytes exceed 8. Cutting at 8 would split the last two-byte character, so that
  // character is dropped and 7 bytes remain.
  EXPECT_EQ(CappedText(104, "\xb0\xa1" "12345" "\xb0\xa1"), "\xb0\xa1" "12345")
      << "no half character";
  // A tag with no cap is returned whole.
  EXPECT_EQ(CappedText(89, net::Bytes(5000, 'x')).size(), 5000u);
}

}  // namespace
}  // namespace corvane::server
