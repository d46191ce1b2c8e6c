// Service-thread rules: the keyword lists and their file, the version file,
// the site address, failed downloads, the job runner, and the heartbeat's
// counter cycle against a fake main server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "net/client_command_dm.h"
#include "net/heartbeat.h"
#include "net/http_download.h"
#include "net/job_runner.h"
#include "net/keep_alive.h"
#include "net/keyword_lists.h"
#include "net/login_state.h"
#include "net/site_url.h"
#include "net/version_check.h"
#include "net/xtcp_udp.h"
#include "platform/ini_file.h"
#include "support_temp_dir.h"

namespace corvane::net {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// A name is blocked when it contains any blocked word, unless it also contains any exception word
// anywhere in it; clearing both lists blocks nothing.
TEST(KeywordLists, ExceptionWordsWin) {
  KeywordLists lists;
  lists.Set({"abc"}, {"abcd"});
  EXPECT_TRUE(lists.IsBlockedName("xabcx.mp3"));
  EXPECT_FALSE(lists.IsBlockedName("xabcdx.mp3")) << "abcd is an exception";
  EXPECT_FALSE(lists.IsBlockedName("abd.mp3"));
  EXPECT_FALSE(lists.IsBlockedName("abcd abc.mp3")) << "any exception word unblocks the name";
  lists.Set({}, {});
  EXPECT_FALSE(lists.IsBlockedName("abc"));
}

// The file holds a plain version line and then the lists in ciphered form, so a blocked word never
// appears as text; reading it back restores both lists in order, non-ASCII words included.
TEST(KeywordFile, RoundTripThroughTheCipheredFormat) {
  TempDir dir;
  const std::string text = MakeKeywordFileText("7", {"abc", "坏词"}, {"abcd"});
  WriteFileBytes(dir / kKeywordFile, text);
  EXPECT_EQ(text.find("abc"), std::string::npos) << "lists are stored ciphered";
  const std::optional<KeywordFile> file = ReadKeywordFile(dir / kKeywordFile);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->version_line, "7");
  EXPECT_EQ(file->blocked, (std::vector<std::string>{"abc", "坏词"}));
  EXPECT_EQ(file->exceptions, (std::vector<std::string>{"abcd"}));
  // A missing file gives nullopt rather than empty lists.
  EXPECT_FALSE(ReadKeywordFile(dir / "missing.dll"));
}

// A download is needed when the file's first line is empty or not a number, or is below the
// server's keyword version; an equal or higher line is kept.
TEST(KeywordFile, WhenToDownload) {
  EXPECT_TRUE(KeywordDownloadNeeded("", 0)) << "an empty first line downloads even for version 0";
  EXPECT_TRUE(KeywordDownloadNeeded("3", 4));
  EXPECT_FALSE(KeywordDownloadNeeded("4", 4));
  EXPECT_FALSE(KeywordDownloadNeeded("5", 4));
  EXPECT_TRUE(KeywordDownloadNeeded("x", 0));

  TempDir dir;
  // The leading line break makes the first line empty, so the file still reads but its version
  // line is "" and a download is asked for.
  WriteFileBytes(dir / kKeywordFile, "\r\n" + MakeKeywordFileText("1", {"a"}, {}).substr(0));
  const std::optional<KeywordFile> file = ReadKeywordFile(dir / kKeywordFile);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->version_line, "");
  EXPECT_TRUE(KeywordDownloadNeeded(file->version_line, 0));
}

// Writes the Ver section's UpType and Ver keys only when given, then reads the file back before
// the temporary folder goes away on return.
VersionInfo VersionOf(const std::string& up_type, const std::string& ver) {
  TempDir dir;
  platform::IniFile ini(dir / kNewVerFile);
  if (!up_type.empty()) ini.WriteString("Ver", "UpType", up_type);
  if (!ver.empty()) ini.WriteString("Ver", "Ver", ver);
  ini.Save();
  return ReadVersionFile(dir / kNewVerFile);
}

TEST(VersionFile, Rules) {
  EXPECT_FALSE(IsNewerVersion(VersionOf("1", "9.999"))) << "UpType 1 never announces an update";
  EXPECT_EQ(VersionOf("1", "9.999").found_version, 1002);
  // An update is announced here only with UpType 2 and a version above 1002.
  EXPECT_TRUE(IsNewerVersion(VersionOf("2", "1.003")));
  EXPECT_EQ(VersionOf("2", "1.003").found_version, 1003);
  EXPECT_EQ(VersionOf("2", "1.0026").found_version, 1003) << "rounded";
  EXPECT_FALSE(IsNewerVersion(VersionOf("2", "1.002")));
  EXPECT_FALSE(IsNewerVersion(VersionOf("", "2.0"))) << "UpType defaults to 1";
  EXPECT_FALSE(IsNewerVersion(VersionOf("2", "")));
  EXPECT_FALSE(IsNewerVersion(VersionOf("2", "abc")));
  // UpType 0 is kept as read and its version is still converted.
  EXPECT_EQ(VersionOf("0", "1.5").update_type, "0");
  EXPECT_EQ(VersionOf("0", "1.5").found_version, 1500);
}

// The option wins with its trailing slash dropped, then the CORVANE_SITE_URL variable, and only
// then the server host on port 8080; the variable is cleared first so the environment cannot
// change the first case.
TEST(SiteUrl, OptionThenEnvironmentThenServerHost) {
  ::unsetenv("CORVANE_SITE_URL");
  EXPECT_EQ(SiteBaseUrl("", "10.1.2.3"), "http://10.1.2.3:8080");
  EXPECT_EQ(SiteBaseUrl("http://site/", "10.1.2.3"), "http://site");
  ::setenv("CORVANE_SITE_URL", "http://env:81", 1);
  EXPECT_EQ(SiteBaseUrl("", "10.1.2.3"), "http://env:81");
  EXPECT_EQ(SiteBaseUrl("http://opt", "10.1.2.3"), "http://opt");
  ::unsetenv("CORVANE_SITE_URL");
}

// A failed download, whether refused or given a malformed address, returns false, leaves an
// existing target as it was, and leaves neither a new target nor a ".part" file behind.
TEST(HttpDownload, FailureKeepsTheEarlierFile) {
  TempDir dir;
  const auto file = dir / "sub" / "NewVer.ini";
  WriteFileBytes(file, "old content");
  // Port 1 on loopback: refused at once.
  EXPECT_FALSE(HttpDownload("http://127.0.0.1:1/NewVer/NewVer.ini", file, 2000));
  EXPECT_EQ(ReadFileBytes(file), "old content");
  EXPECT_FALSE(HttpDownload("not a url", dir / "x", 2000));
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "NewVer.ini.part"));
}

// Jobs get a stop token and may start other jobs; after RequestStop, Start returns false, and
// JoinAll waits for every job, including one started from inside a job.
TEST(JobRunner, JoinsEveryJobAndRefusesAfterStop) {
  std::atomic<int> finished = 0;
  {
    JobRunner runner;
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(runner.Start([&](std::stop_token) { ++finished; }));
    // A job that runs until asked to stop, and starts another job first.
    ASSERT_TRUE(runner.Start([&](std::stop_token stop) {
      // This nested Start can happen before or after RequestStop, so it is counted or refused;
      // hence 4 to 5 finished jobs.
      runner.Start([&](std::stop_token) { ++finished; });
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++finished;
    }));
    runner.RequestStop();
    EXPECT_FALSE(runner.Start([&](std::stop_token) { ++finished; }));
    runner.JoinAll();
    EXPECT_EQ(runner.Running(), 0u);
  }
  // Three plain jobs and the long one always finish; the nested one only if it started before the
  // stop.
  EXPECT_GE(finished.load(), 4);
  EXPECT_LE(finished.load(), 5);
}

// The counter runs 0 to 5 and wraps to 0; pending points add up until taken, and taking empties
// them; the check mark is reported once.
TEST(LoginState, HeartbeatCounterWrapsAfterFive) {
  LoginState state;
  std::vector<int> seen;
  for (int i = 0; i < 13; ++i) {
    seen.push_back(state.HeartbeatCounter());
    state.AdvanceHeartbeatCounter();
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}));
  state.AddPointsToReport(5);
  state.AddPointsToReport(5);
  EXPECT_EQ(state.TakePointsToReport(), 10);
  EXPECT_EQ(state.TakePointsToReport(), 0);
  state.MarkNatCheck();
  EXPECT_TRUE(state.TakeNatCheckMark());
  EXPECT_FALSE(state.TakeNatCheckMark());
}

// Types 0 and 4 beat every 120 s, types 1 to 3 every 60 s.
TEST(HeartbeatPeriod, ByTranslatorType) {
  EXPECT_EQ(HeartbeatPeriodMs(0), 120000);
  EXPECT_EQ(HeartbeatPeriodMs(1), 60000);
  EXPECT_EQ(HeartbeatPeriodMs(2), 60000);
  EXPECT_EQ(HeartbeatPeriodMs(3), 60000);
  EXPECT_EQ(HeartbeatPeriodMs(4), 120000);
}

// A main server on loopback that records every command and answers with the
// reply the test sets (nothing while it is empty).
class FakeMain {
 public:
  FakeMain() {
    server_.SetPort(0);
    server_.SetWorkEventThd(1);
    // Server mode, as the party the client's heartbeat is sent to.
    server_.SetClientMod(false);
    server_.SetOnExecAStrCMD([this](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                                    bool& auto_reply, Bytes& text) {
      // The lock covers the hook, the log and the reply, so a test changing the reply or hook
      // races with no command.
      std::lock_guard guard(lock_);
      if (before_reply_) before_reply_();
      // Each command is kept as a parsed record with an empty serial, so tests can read its code
      // and tags.
      received_.emplace_back(Bytes(), msg);
      // An empty reply sends no answer, so a beat that waits for one times out.
      auto_reply = !reply_.empty();
      text = reply_;
      arrived_.notify_all();
    });
    server_.Open();
    server_.StartWorkers();
  }
  int Port() const { return server_.Port(); }
  void SetReply(Bytes reply) {
    std::lock_guard guard(lock_);
    reply_ = std::move(reply);
  }
  // Runs on the server's thread as each command arrives, before the reply.
  void SetBeforeReply(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    before_reply_ = std::move(hook);
  }
  // Waits until `count` commands arrived; a copy of them.
  std::vector<TSocketTransmitParams> WaitFor(std::size_t count) {
    std::unique_lock guard(lock_);
    // Waits up to 5 s and returns whatever arrived even if fewer than count, so callers check the
    // size themselves.
    arrived_.wait_for(guard, std::chrono::seconds(5), [&] { return received_.size() >= count; });
    return received_;
  }

 private:
  TXTcpUDP server_;
  std::mutex lock_;
  std::condition_variable arrived_;
  Bytes reply_;
  std::function<void()> before_reply_;
  std::vector<TSocketTransmitParams> received_;
};

// Member order matters: main is built first so its port exists when dm's configuration is formed,
// and dm and state exist before heartbeat takes references to them.
struct HeartbeatRig {
  FakeMain main;
  TClientCommandDM dm{ClientCommandConfig{0, "127.0.0.1:" + std::to_string(main.Port()), 2, 500}};
  LoginState state;
  std::vector<OnlineCounters> counters;
  std::vector<std::int64_t> points;
  THeartbeat heartbeat{dm, state,
                       HeartbeatEvents{[this](const OnlineCounters& c) { counters.push_back(c); },
                                       [this](std::int64_t p) { points.push_back(p); }}};
  // SetMe supplies the account, password and status the beats carry in tags 51, 52 and 55; without
  // SetLoggedIn no beat is sent.
  HeartbeatRig() {
    dm.Open();
    dm.SetOwnAccount("10001");
    OwnUser me;
    me.account = "10001";
    me.password = "pw";
    me.status = 1;
    state.SetMe(me);
    dm.Session().SetLoggedIn(true);
  }
};

// Only a beat with counter 0 waits for the reply; the others are sent without waiting, so replied
// is true exactly on those.
TEST(Heartbeat, OnlyCounterZeroWaitsAndTheCounterCycles) {
  HeartbeatRig rig;
  // Tags 121 and 122 are raw four-byte numbers here, while 80 is text.
  rig.main.SetReply(RecordBuilder(kReplyOk).AddRaw4(121, 7).AddRaw4(122, 30).Add(80, "55").Take());
  std::vector<int> counters;
  std::vector<bool> waited;
  for (int i = 0; i < 7; ++i) {
    const HeartbeatResult r = rig.heartbeat.Beat();
    ASSERT_TRUE(r.sent);
    counters.push_back(r.counter);
    waited.push_back(r.waited);
    EXPECT_EQ(r.replied, r.counter == 0);
  }
  EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(waited, (std::vector<bool>{true, false, false, false, false, false, true}));
  const std::vector<TSocketTransmitParams> beats = rig.main.WaitFor(7);
  ASSERT_EQ(beats.size(), 7u);
  for (std::size_t i = 0; i < beats.size(); ++i) {
    EXPECT_EQ(beats[i].Code(), 11);
    EXPECT_EQ(beats[i].Text(51), "10001");
    EXPECT_EQ(beats[i].Text(52), "pw");
    EXPECT_EQ(beats[i].Text(55), "1");
    // Tag 66 carries the beat's counter, i % 6 for beat i.
    EXPECT_EQ(beats[i].Text(66), std::to_string(i % 6));
    EXPECT_EQ(beats[i].Text(90), "1002");
  }
  // Counters and points come only from the waited beats' replies.
  ASSERT_EQ(rig.counters.size(), 2u);
  EXPECT_EQ(rig.counters[0].users, 7);
  EXPECT_EQ(rig.counters[0].files, 30);
  // Both waited beats report the server's 55, and the shown total is set to it, not added to it.
  EXPECT_EQ(rig.points, (std::vector<std::int64_t>{55, 55}));
  EXPECT_EQ(rig.state.PointsTotal(), 55);
}

// With no answer the waited first beat still carries the 5 pending points in tag 80, and the
// second beat does not send them again.
TEST(Heartbeat, PointsAreSentOnceEvenWhenTheBeatIsLost) {
  HeartbeatRig rig;  // the fake server does not answer
  rig.state.AddPointsToReport(5);
  const HeartbeatResult lost = rig.heartbeat.Beat();
  EXPECT_TRUE(lost.waited);
  EXPECT_FALSE(lost.replied);
  rig.heartbeat.Beat();
  const std::vector<TSocketTransmitParams> beats = rig.main.WaitFor(2);
  ASSERT_EQ(beats.size(), 2u);
  EXPECT_EQ(beats[0].Text(80), "5");
  EXPECT_FALSE(beats[1].Has(80));
  EXPECT_EQ(rig.state.HeartbeatCounter(), 2) << "a lost beat still advances the counter";
}

// The hook runs before the reply and leaves -1 pending; the new total is the server's 55 plus that
// pending -1, so 54 is shown and reported.
TEST(Heartbeat, PointsEarnedWhileTheBeatWaitsStayInTheShownTotal) {
  HeartbeatRig rig;
  rig.main.SetReply(RecordBuilder(kReplyOk).AddRaw4(121, 7).AddRaw4(122, 30).Add(80, "55").Take());
  // A download ends while the beat is on its way: its cost is already in the
  // shown total and waits for the next beat, so the server's 55 cannot know it.
  rig.main.SetBeforeReply([&] {
    rig.state.AddPointsTotal(-1);
    rig.state.AddPointsToReport(-1);
  });
  ASSERT_TRUE(rig.heartbeat.Beat().replied);
  EXPECT_EQ(rig.state.PointsTotal(), 54);
  EXPECT_EQ(rig.points, (std::vector<std::int64_t>{54}));
}

// Here tag 122 carries length-prefixed records instead of a count; each is dispatched to its
// registered handler in order.
TEST(Heartbeat, QueuedCommandsAreDispatchedAndLeaveTheCountersAlone) {
  HeartbeatRig rig;
  std::vector<Bytes> delivered;
  rig.dm.RegisterHandler(77, [&](TSocketTransmitParams& c) {
    delivered.push_back(c.Text(51));
    return true;
  });
  const Bytes queued = LengthPrefix(RecordBuilder(77).Add(51, "first").View()) +
                       LengthPrefix(RecordBuilder(77).Add(51, "second").View());
  rig.main.SetReply(RecordBuilder(kReplyOk).AddRaw4(121, 0).Add(122, queued).Take());
  const HeartbeatResult r = rig.heartbeat.Beat();
  EXPECT_TRUE(r.replied);
  EXPECT_EQ(delivered, (std::vector<Bytes>{"first", "second"}));
  // A user count of 0 leaves the counters unreported.
  EXPECT_TRUE(rig.counters.empty()) << "users 0: the counters stay as they were";
  EXPECT_TRUE(rig.points.empty()) << "no tag 80, no points message";
}

// While logged out or terminating no beat goes out and the counter does not advance.
TEST(Heartbeat, NothingWhenNotLoggedInOrEnding) {
  HeartbeatRig rig;
  rig.dm.Session().SetLoggedIn(false);
  EXPECT_FALSE(rig.heartbeat.Beat().sent);
  rig.dm.Session().SetLoggedIn(true);
  rig.dm.Session().SetTerminating(true);
  EXPECT_FALSE(rig.heartbeat.Beat().sent);
  EXPECT_EQ(rig.state.HeartbeatCounter(), 0);
}

// Keep-alive is code 15 with the account in 76; 79 is "1" in login mode and "0" in periodic mode;
// 194 appears once after MarkNatCheck; the password in 52 is sent only once SetMe has given one.
TEST(KeepAlive, ModesAndTheOneTimeCheckMark) {
  LoginState state;
  state.MarkNatCheck();
  const TSocketTransmitParams first({}, BuildKeepAliveCommand("10001", KeepAliveMode::kLogin, state));
  EXPECT_EQ(first.Code(), 15);
  EXPECT_EQ(first.Text(76), "10001");
  EXPECT_EQ(first.Text(79), "1");
  EXPECT_EQ(first.Text(194), "1");
  const TSocketTransmitParams second(
      {}, BuildKeepAliveCommand("10001", KeepAliveMode::kPeriodic, state));
  EXPECT_EQ(second.Text(79), "0");
  EXPECT_FALSE(second.Has(194)) << "the mark is used once";
  EXPECT_FALSE(second.Has(52)) << "no password before login";
  OwnUser me;
  me.account = "10001";
  me.password = "pw";
  state.SetMe(me);
  EXPECT_EQ(TSocketTransmitParams({}, BuildKeepAliveCommand("10001", KeepAliveMode::kPeriodic, state)).Text(52),
            "pw");
}

}  // namespace
}  // namespace corvane::net
