/*
 * Tests the logic that decides whether and how a download reaches a peer holding a file through
 * address translators. It first checks two pure tables, NatTypesFit and PlanConnectAttempt,
 * indexed by own and peer type. It then checks the TNATPortAdm address table, driven by a clock
 * the test sets by hand. TraversalRig supplies SourceTraversal's hooks: under one mutex it records
 * every dialog, every connect-request tell, every added source and every serve question, and it
 * scripts the peer, which gives answers_left_ replies and then falls silent. Each test offers a
 * source, waits for RunningAttempts to reach zero, then inspects the rig's vectors.
 */
#include "share/source_traversal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/command_record.h"
#include "share/nat_fit.h"
#include "share/nat_port_adm.h"
#include "share/traversal_records.h"

namespace corvane::share {
namespace {

// The account the rig's own_account hook reports; an offer naming this account is refused.
constexpr std::int64_t kOwnAccount = 10005;

// Rows 0, 1 and 5 and columns 0 and 1 fit every partner. For example, own 3 with peer 2 is false,
// which the refusal test below relies on.
TEST(NatFitTest, OfferFitsByTheTwoTypes) {
  // rows: own type 0..5; columns: peer type 0..5
  const bool fits[6][6] = {
      {true, true, true, true, true, true},       {true, true, true, true, true, true},
      {true, true, true, false, false, false},    {true, true, false, false, false, false},
      {true, true, false, false, false, false},   {true, true, true, true, true, true},
  };
  // Streaming own and peer into the failure message identifies the failing cell, for example "32"
  // for own 3, peer 2.
  for (int own = 0; own < 6; ++own)
    for (int peer = 0; peer < 6; ++peer) EXPECT_EQ(NatTypesFit(own, peer), fits[own][peer]) << own << peer;
}

TEST(NatFitTest, AttemptPlanByTheTwoTypes) {
  using P = ConnectPlan;
  // Short names so the 6x6 table below lines up. For example, own 0 with peer 3 plans a reverse
  // connect, and own 2 with peer 2 plans a tell then a probe.
  const P g = P::kGiveUp, p = P::kProbe, r = P::kReverseConnect, t = P::kTellThenProbe;
  const P plans[6][6] = {
      {p, p, r, r, r, g}, {p, p, r, r, r, g}, {p, p, t, g, g, g},
      {p, p, g, g, g, g}, {p, p, g, g, g, g}, {g, g, g, g, g, g},
  };
  for (int own = 0; own < 6; ++own) {
    for (int peer = 0; peer < 6; ++peer) {
      EXPECT_EQ(PlanConnectAttempt(own, peer, false), plans[own][peer]) << own << peer;
      // Being on the same LAN overrides the table: every pair is probed, even pairs whose types do
      // not fit.
      EXPECT_EQ(PlanConnectAttempt(own, peer, true), P::kProbe) << own << peer;
    }
  }
}

// The table reads the local now through its clock lambda, so age is advanced by hand and the
// expiry edge is checked to the millisecond.
TEST(NatPortAdmTest, EntriesAreUpdatedInPlaceTakenOnceAndExpireAfter59999Ms) {
  std::int64_t now = 1000;
  TNATPortAdm table([&now] { return now; });
  table.Note(7, "10.0.0.1", 1111);
  // now is 31000: entry 7 was created at 1000, so it is 30000 ms old.
  now += 30000;
  // Updated in place: the address changes, the creation time stays.
  table.Note(7, "10.0.0.2", 2222);
  table.Note(8, "10.0.0.3", 3333);
  EXPECT_EQ(table.Size(), 2u);
  now += 29999;  // entry 7 is exactly 59999 ms old: still valid
  // Take hands back the latest host and port noted for the key.
  auto taken = table.Take(7);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->host, "10.0.0.2");
  EXPECT_EQ(taken->port, 2222);
  // Take removes the entry, so a second take of the same key finds nothing.
  EXPECT_FALSE(table.Take(7));
  table.Note(9, "10.0.0.4", 4444);
  now += 30001;  // entry 8 is 60000 ms old
  // At 91000, entry 8 (noted at 31000) is exactly 60000 ms old and has expired. Entry 9 (noted at
  // 60999) is only 30001 ms old and stays.
  EXPECT_FALSE(table.Take(8));
  EXPECT_EQ(table.Size(), 1u);  // the walk dropped it
  EXPECT_TRUE(table.Take(9));
  EXPECT_FALSE(table.Take(12345));
}

// Hooks that record what the traversal does; a scripted peer answers probes.
class TraversalRig {
 public:
  // own_type_ is atomic because the attempt threads read it through the own_nat_type hook.
  explicit TraversalRig(int own_type) : own_type_(own_type) {}

  // Every hook captures this, so the rig must outlive any traversal built from these hooks.
  SourceTraversal::Hooks Hooks() {
    SourceTraversal::Hooks hooks;
    hooks.own_account = [] { return kOwnAccount; };
    hooks.own_nat_type = [this] { return own_type_.load(); };
    hooks.may_offer = [this](const std::string&, std::int64_t) { return may_offer_.load(); };
    // While answers_left_ is positive, the scripted peer returns a non-empty four-byte reply.
    // Afterwards it returns an empty string, which the tests treat as no answer.
    hooks.request_dialog = [this](const std::string& host, int port, const std::string& record, bool wait,
                                  int timeout_ms) {
      std::lock_guard lock(lock_);
      dialogs_.push_back(Dialog{host, port, record, wait, timeout_ms});
      changed_.notify_all();
      if (answers_left_ > 0) {
        --answers_left_;
        return std::string("\x90\0\0\0", 4);
      }
      return std::string();
    };
    // Records "file|dir|holder" under the lock, then runs on_tell_ outside it, so the callback can
    // call back into the traversal without deadlocking on lock_.
    hooks.tell_con_me = [this](const std::string& file_id, const std::string& send_dir, std::int64_t holder) {
      {
        std::lock_guard lock(lock_);
        tells_.push_back(file_id + "|" + send_dir + "|" + std::to_string(holder));
        changed_.notify_all();
      }
      if (on_tell_) on_tell_(holder);
    };
    hooks.add_source = [this](const SourceOffer& reached) {
      std::lock_guard lock(lock_);
      added_.push_back(reached);
      changed_.notify_all();
    };
    // Logs each serve question as "requester|file|dir" and answers with may_serve_, so refusals
    // can be scripted.
    hooks.may_serve = [this](std::int64_t requester, const std::string& file_id, const std::string& send_dir) {
      std::lock_guard lock(lock_);
      serve_asks_.push_back(std::to_string(requester) + "|" + file_id + "|" + send_dir);
      return may_serve_.load();
    };
    return hooks;
  }

  // The probe timeout is handed unchanged to each dialog (checked as 2000 below). The short look
  // and tell-wait periods keep reverse-connect rounds brief.
  static SourceTraversal::Timing Fast() {
    SourceTraversal::Timing timing;
    timing.probe_timeout_ms = 2000;
    timing.look_every_ms = 10;
    timing.tell_wait_ms = 20;
    return timing;
  }

  // Waits until the traversal has no attempt left (at most 10 s).
  static void WaitIdle(SourceTraversal& traversal) {
    // Polls every 5 ms for at most 10 s; the ASSERT fails the test if an attempt is still running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (traversal.RunningAttempts() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(traversal.RunningAttempts(), 0u);
  }

  struct Dialog {
    std::string host;
    int port;
    std::string record;
    bool wait;
    int timeout_ms;
  };

  std::atomic<int> own_type_;
  std::atomic<bool> may_offer_{true};
  std::atomic<bool> may_serve_{true};
  // Runs on the attempt's thread each time a tell goes out.
  std::function<void(std::int64_t holder)> on_tell_;
  std::mutex lock_;
  std::condition_variable changed_;
  int answers_left_ = 0;  // replies the scripted peer gives before falling silent
  std::vector<Dialog> dialogs_;
  std::vector<std::string> tells_;
  std::vector<SourceOffer> added_;
  std::vector<std::string> serve_asks_;
};

SourceOffer Peer(int nat_type, bool same_lan = false) {
  return SourceOffer{"song.mp3\x03" "100", 20003, "", same_lan, 7000, "198.51.100.7", nat_type};
}

// Own type 3. Each refusal returns false at once and starts no attempt.
TEST(SourceTraversalTest, OffersAreRefusedForTheOwnAccountAWrongDownloadOrTypesThatDoNotFit) {
  TraversalRig rig(3);
  SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
  SourceOffer own = Peer(0);
  // The same fitting offer, but naming the own account, is refused.
  own.account = kOwnAccount;
  EXPECT_FALSE(traversal.OfferSource(own));
  EXPECT_FALSE(traversal.OfferSource(Peer(2)));  // own 3, peer 2: no fit
  // A fitting pair (own 3, peer 0) is still refused when the may_offer hook says no.
  rig.may_offer_ = false;
  EXPECT_FALSE(traversal.OfferSource(Peer(0)));
  EXPECT_EQ(traversal.RunningAttempts(), 0u);
  EXPECT_TRUE(rig.dialogs_.empty());
  // On the same LAN the same pair is probed.
  rig.may_offer_ = true;
  rig.answers_left_ = 1;
  // Own 3 with peer 2 does not fit, but same_lan makes it a probe; the single scripted answer lets
  // the source through.
  EXPECT_TRUE(traversal.OfferSource(Peer(2, true)));
  TraversalRig::WaitIdle(traversal);
  ASSERT_EQ(rig.added_.size(), 1u);
  EXPECT_TRUE(rig.added_[0].same_lan);
}

TEST(SourceTraversalTest, AProbeIsCode15AloneSentTwiceBeforeThePeerIsGivenUp) {
  struct Case {
    int answers;
    std::size_t probes;
    bool added;
  };
  // Own 0 with peer 1 plans a probe. A silent peer is probed twice and then given up; a peer that
  // answers the first probe is probed once and added.
  for (const Case c : {Case{0, 2, false}, Case{1, 1, true}}) {
    TraversalRig rig(0);
    rig.answers_left_ = c.answers;
    SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
    ASSERT_TRUE(traversal.OfferSource(Peer(1)));
    TraversalRig::WaitIdle(traversal);
    ASSERT_EQ(rig.dialogs_.size(), c.probes) << c.answers;
    for (const auto& dialog : rig.dialogs_) {
      EXPECT_EQ(dialog.record, BuildProbe());
      EXPECT_EQ(dialog.record, std::string("\x0f\0\0\0", 4));
      EXPECT_EQ(dialog.host, "198.51.100.7");
      EXPECT_EQ(dialog.port, 7000);
      // Probes wait for the reply, using the timeout from Fast().
      EXPECT_TRUE(dialog.wait);
      EXPECT_EQ(dialog.timeout_ms, 2000);
    }
    ASSERT_EQ(rig.added_.size(), c.added ? 1u : 0u);
    if (c.added) {
      EXPECT_EQ(rig.added_[0].host, "198.51.100.7");
      EXPECT_EQ(rig.added_[0].port, 7000);
      EXPECT_EQ(rig.added_[0].nat_type, 1);
      EXPECT_EQ(rig.added_[0].account, 20003);
    }
  }
}

// Own 0 with peer 3 plans a reverse connect: the holder is told to connect back, and the notice it
// sends supplies the address.
TEST(SourceTraversalTest, AnOpenDownloaderAsksATranslatedHolderToSendFirstAndUsesTheNoticesAddress) {
  TraversalRig rig(0);
  SourceTraversal* traversal_ptr = nullptr;
  std::thread holder;
  // The holder's notice arrives a little after the connect request, from the
  // port its translator opened on the holder's IP.
  rig.on_tell_ = [&](std::int64_t account) {
    holder = std::thread([&traversal_ptr, account] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      traversal_ptr->NoteTraversalAddress(account, Peer(3).host, 40001);
    });
  };
  SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
  traversal_ptr = &traversal;
  SourceOffer offer = Peer(3);
  offer.send_dir = "/home/f/a.mp3";
  ASSERT_TRUE(traversal.OfferSource(offer));
  TraversalRig::WaitIdle(traversal);
  holder.join();
  // The tell carries the file id, the offer's send_dir and the holder's account.
  EXPECT_EQ(rig.tells_, std::vector<std::string>{"song.mp3\x03" "100|/home/f/a.mp3|20003"});
  EXPECT_TRUE(rig.dialogs_.empty());  // reachable without a probe
  ASSERT_EQ(rig.added_.size(), 1u);
  EXPECT_EQ(rig.added_[0].host, Peer(3).host);
  EXPECT_EQ(rig.added_[0].port, 40001);
  // The attempt consumed the noted address, so nothing remains to take.
  EXPECT_FALSE(traversal.TakeTraversalAddress(20003));  // taken by the attempt
}

// Own 1 with peer 4 also plans a reverse connect. With no notice, both rounds end in a tell and no
// probe is sent.
TEST(SourceTraversalTest, WithoutANoticeTheReverseConnectGivesUpAfterTwoRounds) {
  TraversalRig rig(1);
  SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
  ASSERT_TRUE(traversal.OfferSource(Peer(4)));
  TraversalRig::WaitIdle(traversal);
  EXPECT_EQ(rig.tells_.size(), 2u);
  EXPECT_TRUE(rig.added_.empty());
  EXPECT_TRUE(rig.dialogs_.empty());
}

// Uses a hand-set clock starting at 0, so the 60000 ms validity edge can be crossed exactly.
TEST(SourceTraversalTest, ANoticeNobodyAskedForIsNotNoted) {
  TraversalRig rig(0);
  std::int64_t now = 0;
  SourceTraversal traversal([&now] { return now; }, rig.Hooks(), TraversalRig::Fast());
  const std::string holder_ip = Peer(3).host;
  // No request is outstanding yet, so this notice is dropped.
  traversal.NoteTraversalAddress(20003, holder_ip, 40001);
  EXPECT_FALSE(traversal.ExpectsNoticeFrom(20003, holder_ip));
  EXPECT_FALSE(traversal.TakeTraversalAddress(20003));
  // Asked (a round of a reverse connect that found nothing): noted while the
  // request is younger than the table's validity, from the holder's IP only.
  ASSERT_TRUE(traversal.OfferSource(Peer(3)));
  TraversalRig::WaitIdle(traversal);
  EXPECT_TRUE(traversal.ExpectsNoticeFrom(20003, holder_ip));
  EXPECT_FALSE(traversal.ExpectsNoticeFrom(20003, "203.0.113.9"));
  traversal.NoteTraversalAddress(20003, "203.0.113.9", 40001);
  EXPECT_FALSE(traversal.TakeTraversalAddress(20003)) << "a notice from elsewhere is not noted";
  traversal.NoteTraversalAddress(20003, holder_ip, 40001);
  // The request is now 60000 ms old, the same age at which TNATPortAdm entries expire above.
  now += 60000;
  EXPECT_FALSE(traversal.ExpectsNoticeFrom(20003, holder_ip));
  EXPECT_FALSE(traversal.TakeTraversalAddress(20003));  // 60 s old: not used
}

// Own 2 with peer 2 plans a tell then a probe: one tell, one answered probe, one added source.
TEST(SourceTraversalTest, TwoRestrictedSidesAskThenProbe) {
  TraversalRig rig(2);
  rig.answers_left_ = 1;
  SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
  ASSERT_TRUE(traversal.OfferSource(Peer(2)));
  TraversalRig::WaitIdle(traversal);
  EXPECT_EQ(rig.tells_.size(), 1u);
  EXPECT_EQ(rig.dialogs_.size(), 1u);
  EXPECT_EQ(rig.added_.size(), 1u);
}

TEST(SourceTraversalTest, AHolderAnswersAConnectRequestWithItsNoticeWhenItCanServe) {
  TraversalRig rig(3);
  SourceTraversal traversal(SteadyMs, rig.Hooks(), TraversalRig::Fast());
  traversal.ServeConnectRequest(30004, "f\x03" "1", "/share/a.mp3", 9100, "198.51.100.8", 0);
  ASSERT_EQ(rig.dialogs_.size(), 1u);
  const auto& notice = rig.dialogs_[0];
  EXPECT_EQ(notice.host, "198.51.100.8");
  EXPECT_EQ(notice.port, 9100);
  EXPECT_FALSE(notice.wait);
  EXPECT_EQ(notice.record, BuildTraversalNotice(kOwnAccount, 3));
  net::FieldList fields;
  net::SplitFields(std::string_view(notice.record).substr(4), fields);
  // The notice has the same code as the probe but carries fields: the own account under 76 and the
  // own NAT type under 125.
  EXPECT_EQ(net::BytesToInt4(notice.record), 15);
  EXPECT_EQ(net::FindFieldText(fields, 76), "10005");
  EXPECT_EQ(net::FindFieldText(fields, 125), "3");
  EXPECT_EQ(net::FindFieldText(fields, 79), "8");
  EXPECT_EQ(rig.serve_asks_, std::vector<std::string>{"30004|f\x03" "1|/share/a.mp3"});

  // Each of the next three calls is dropped: the first because may_serve refuses, the second
  // because the port is 0, the third because the host is empty. The dialog count stays at 1.
  rig.may_serve_ = false;
  traversal.ServeConnectRequest(30004, "f\x03" "1", "", 9100, "198.51.100.8", 0);
  rig.may_serve_ = true;
  traversal.ServeConnectRequest(30004, "f\x03" "1", "", 0, "198.51.100.8", 0);
  traversal.ServeConnectRequest(30004, "f\x03" "1", "", 9100, "", 0);
  EXPECT_EQ(rig.dialogs_.size(), 1u);
}

TEST(SourceTraversalTest, TheConnectRequestCarriesItsFieldsInOrder) {
  const std::string record = BuildConnectRequest(10005, "192.0.2.1", 6700, 20003, "f\x03" "1", "/p", 1);
  net::FieldList fields;
  net::SplitFields(std::string_view(record).substr(4), fields);
  EXPECT_EQ(net::BytesToInt4(record), 18);
  std::vector<std::int32_t> tags;
  for (const auto& field : fields) tags.push_back(net::FieldTag(field));
  // Field order is part of the record. Numbers such as the port under 96 travel as decimal text.
  EXPECT_EQ(tags, (std::vector<std::int32_t>{76, 95, 96, 77, 142, 192, 125, 79}));
  EXPECT_EQ(net::FindFieldText(fields, 79), "TCP");
  EXPECT_EQ(net::FindFieldText(fields, 96), "6700");
}

TEST(SourceTraversalTest, DestructionStopsWaitingAttempts) {
  TraversalRig rig(0);
  SourceTraversal::Timing slow = TraversalRig::Fast();
  // A 60000 ms look period keeps the reverse-connect attempt waiting long after its first tell.
  slow.look_every_ms = 60000;
  {
    SourceTraversal traversal(SteadyMs, rig.Hooks(), slow);
    ASSERT_TRUE(traversal.OfferSource(Peer(3)));
    // This lock is declared after the traversal, so it is released first when the scope ends; the
    // traversal's destructor then runs without lock_ held by the test.
    std::unique_lock lock(rig.lock_);
    ASSERT_TRUE(rig.changed_.wait_for(lock, std::chrono::seconds(10), [&rig] { return !rig.tells_.empty(); }));
  }
  // The attempt ended with the traversal and added nothing.
  EXPECT_TRUE(rig.added_.empty());
}

}  // namespace
}  // namespace corvane::share
