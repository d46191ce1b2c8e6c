// The cover-song space against a real FTP server (pure-ftpd on loopback):
// refresh, upload, download, rename and delete with byte-identical files,
// the space and size limits and blocked names on a real listing, an upload
// killed half-way, TLS when the server offers or requires it, and the
// password kept out of every text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

#include "net/keyword_lists.h"
#include "support_ftp_server.h"
#include "support_temp_dir.h"
#include "upload/ftp_up_file.h"
#include "upload/upload_rules.h"

namespace corvane::testing {
namespace {

using upload::FtpOperation;
using upload::FtpOutcome;
using upload::FtpResult;

// Exercises the cover-song space engine against a real FTP server on loopback. Space wraps one
// engine and turns its callback-driven operations into blocking calls for the test thread. Each
// call resets the stored outcome, starts an operation and waits for the finished event, while the
// progress callbacks store the latest counts in atomics. Tests are skipped when no server can be
// run, and several set CORVANE_FTP_CA to the server's certificate so that TLS connections are
// accepted.
constexpr const char* kFolder = "10000";

std::string RandomBytes(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so uploaded and downloaded files can be
  // compared byte for byte.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The panel's engine with its outcomes collected for the test thread.
class Space {
 public:
  // The account lambda captures server by reference, so the FtpServer must outlive this Space.
  explicit Space(const FtpServer& server) : space_(
      [&server] {
        upload::FtpAccount account;
        account.host = "127.0.0.1";
        account.port = server.Port();
        account.password = server.Password();
        return account;
      },
      Events()) {
    // Every operation works inside this one folder on the server.
    space_.SetFolder(kFolder);
  }

  // Runs one operation to its end.
  FtpOutcome Run(const std::function<bool(upload::TFtpUpFile&)>& start) {
    // Begin and Wait are split so a caller can act mid-operation, such as cancelling an upload.
    Begin(start);
    return Wait();
  }
  void Begin(const std::function<bool(upload::TFtpUpFile&)>& start) {
    {
      std::lock_guard lock(lock_);
      // Clears the previous outcome before the start, so Wait cannot return an earlier operation's
      // result.
      outcome_.reset();
    }
    EXPECT_TRUE(start(space_));
  }
  FtpOutcome Wait() {
    std::unique_lock lock(lock_);
    // On timeout the EXPECT fails and a default FtpOutcome is returned, so the caller's result
    // check fails too instead of hanging.
    EXPECT_TRUE(done_.wait_for(lock, std::chrono::seconds(60), [this] { return outcome_.has_value(); }));
    return outcome_.value_or(FtpOutcome{});
  }
  FtpOutcome Refresh() { return Run([](auto& s) { return s.StartRefresh(); }); }

  upload::TFtpUpFile& Engine() { return space_; }
  std::int64_t LastProgress() const { return progress_; }
  std::int64_t ProgressTotal() const { return total_; }

 private:
  upload::FtpUpFileEvents Events() {
    upload::FtpUpFileEvents events;
    // Progress and total are atomics because they are written as the engine reports and read by
    // the test thread while an operation runs.
    events.progress_begin = [this](std::int64_t total) { total_ = total; };
    events.progress_work = [this](std::int64_t done) { progress_ = done; };
    events.finished = [this](const FtpOutcome& outcome) {
      std::lock_guard lock(lock_);
      outcome_ = outcome;
      done_.notify_all();
    };
    return events;
  }

  // The state that the event lambdas capture through this is declared before space_, so it is
  // built before the engine starts and destroyed after it.
  std::mutex lock_;
  std::condition_variable done_;
  std::optional<FtpOutcome> outcome_;
  std::atomic<std::int64_t> progress_ = 0;
  std::atomic<std::int64_t> total_ = 0;
  upload::TFtpUpFile space_;
};

class CoverSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty reason from Unavailable means no FTP server can be run here, and the test is
    // skipped with that reason.
    if (const std::string why = FtpServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(CoverSpace, EveryCommandRoundTripsOverRequiredTls) {
  FtpServer server("up-Secret-77", {FtpServer::Tls::kRequired});
  ASSERT_TRUE(server.Start());
  // Trusting the server's self-made certificate is what lets the required TLS connection succeed.
  setenv("CORVANE_FTP_CA", server.Certificate().c_str(), 1);
  Space space(server);
  ::testing::internal::CaptureStderr();

  FtpOutcome refreshed = space.Refresh();
  // The folder does not exist before the first refresh; the refresh creates it and the listing
  // comes back empty.
  ASSERT_EQ(refreshed.result, FtpResult::kDone) << "a missing folder is made, and lists empty";
  EXPECT_TRUE(space.Engine().Rows().empty());
  EXPECT_TRUE(std::filesystem::is_directory(server.Space() / kFolder));

  TempDir local;
  const std::string song = RandomBytes(1'500'000, 1);
  WriteFileBytes(local / "My Song.mp3", song);
  FtpOutcome uploaded = space.Run([&](auto& s) { return s.StartUpload(local / "My Song.mp3"); });
  ASSERT_EQ(uploaded.result, FtpResult::kDone);
  EXPECT_EQ(uploaded.size, 1'500'000);
  // Progress covers the whole file: the total and the last count both equal the 1,500,000 bytes
  // sent.
  EXPECT_EQ(space.ProgressTotal(), 1'500'000);
  EXPECT_EQ(space.LastProgress(), 1'500'000);
  EXPECT_EQ(ReadFileBytes(server.Space() / kFolder / "My Song.mp3"), song);
  // The upload goes through a .tmp name and must leave no .tmp file behind once it is done.
  EXPECT_FALSE(std::filesystem::exists(server.Space() / kFolder / "My Song.mp3.tmp"));
  ASSERT_EQ(space.Engine().Rows().size(), 1u);
  EXPECT_FALSE(space.Engine().Rows()[0].date.empty());

  server.PlaceFile(kFolder, "other.wma", "12345");
  server.PlaceFile(kFolder, ".hidden", "x");
  std::filesystem::create_directories(server.Space() / kFolder / "sub");
  ASSERT_EQ(space.Refresh().result, FtpResult::kDone);
  std::vector<upload::FtpRow> rows = space.Engine().Rows();
  ASSERT_EQ(rows.size(), 2u) << "hidden names and folders are not listed";
  // Used space counts only the listed files: 1,500,000 + 5 = 1,500,005 bytes, without the hidden
  // file or the folder.
  EXPECT_EQ(space.Engine().UsedBytes(), 1'500'000 + 5);

  // The expected size is passed, and the missing "got" folder is created for the download.
  FtpOutcome fetched = space.Run([&](auto& s) { return s.StartDownload("My Song.mp3", 1'500'000, local / "got" / "a.mp3"); });
  ASSERT_EQ(fetched.result, FtpResult::kDone);
  EXPECT_EQ(ReadFileBytes(local / "got" / "a.mp3"), song);

  ASSERT_EQ(space.Run([](auto& s) { return s.StartRename("My Song.mp3", "b.mp3"); }).result, FtpResult::kDone);
  EXPECT_EQ(ReadFileBytes(server.Space() / kFolder / "b.mp3"), song);
  EXPECT_FALSE(std::filesystem::exists(server.Space() / kFolder / "My Song.mp3"));
  // A size of 0 is also accepted for a download of the renamed file.
  ASSERT_EQ(space.Run([&](auto& s) { return s.StartDownload("b.mp3", 0, local / "b.mp3"); }).result, FtpResult::kDone);
  EXPECT_EQ(ReadFileBytes(local / "b.mp3"), song);
  EXPECT_EQ(space.Run([&](auto& s) { return s.StartDownload("gone.mp3", 0, local / "gone.mp3"); }).result,
            FtpResult::kFailed);
  // A failed download leaves neither the target file nor its .part file.
  EXPECT_FALSE(std::filesystem::exists(local / "gone.mp3"));
  EXPECT_FALSE(std::filesystem::exists(local / "gone.mp3.part"));

  ASSERT_EQ(space.Run([](auto& s) { return s.StartDelete("b.mp3"); }).result, FtpResult::kDone);
  EXPECT_FALSE(std::filesystem::exists(server.Space() / kFolder / "b.mp3"));
  ASSERT_EQ(space.Refresh().result, FtpResult::kDone);
  ASSERT_EQ(space.Engine().Names(), std::vector<std::string>{"other.wma"});

  // Names that would end an FTP command or leave the folder never go out.
  EXPECT_EQ(space.Run([](auto& s) { return s.StartRename("other.wma", "x.wma\r\nDELE other.wma"); }).result,
            FtpResult::kFailed);
  // A name that climbs out of the folder and back in is still refused, and the file is untouched.
  EXPECT_EQ(space.Run([](auto& s) { return s.StartDelete("../10000/other.wma"); }).result, FtpResult::kFailed);
  EXPECT_TRUE(std::filesystem::exists(server.Space() / kFolder / "other.wma"));

  const std::string logged = ::testing::internal::GetCapturedStderr();
  // The captured stderr must not contain the password at any point of the run.
  EXPECT_EQ(logged.find(server.Password()), std::string::npos);
  unsetenv("CORVANE_FTP_CA");
}

TEST_F(CoverSpace, TlsIsUsedWhenOfferedAndAnUnknownCertificateIsRefused) {
  FtpServer offered("pw-offered", {FtpServer::Tls::kOffered});
  ASSERT_TRUE(offered.Start());
  {
    Space space(offered);
    const FtpOutcome outcome = space.Refresh();
    // Without the CA variable the offered TLS is used anyway, and the unknown certificate makes
    // the connection fail.
    EXPECT_EQ(outcome.result, FtpResult::kConnectFailed) << "an offered TLS is used, and its certificate checked";
  }
  setenv("CORVANE_FTP_CA", offered.Certificate().c_str(), 1);
  {
    Space space(offered);
    EXPECT_EQ(space.Refresh().result, FtpResult::kDone);
  }
  unsetenv("CORVANE_FTP_CA");

  FtpServer plain("pw-plain", {FtpServer::Tls::kNone});
  ASSERT_TRUE(plain.Start());
  Space space(plain);
  EXPECT_EQ(space.Refresh().result, FtpResult::kDone) << "a server without TLS is still reached";

  // A direct connection with a wrong password must fail without echoing that password in the error
  // text.
  upload::TFileFtp wrong({"127.0.0.1", plain.Port(), "upmusic", "not-the-password"});
  EXPECT_FALSE(wrong.Connect());
  EXPECT_EQ(wrong.LastError().find("not-the-password"), std::string::npos);
}

TEST_F(CoverSpace, LimitsAndBlockedNamesOnARealListing) {
  FtpServer server("pw-limits", {FtpServer::Tls::kNone});
  ASSERT_TRUE(server.Start());
  constexpr std::int64_t kMb = 1048576;
  server.PlaceFile(kFolder, "big1.mp3", std::string(20 * kMb, 'a'));
  server.PlaceFile(kFolder, "big2.mp3", std::string(5 * kMb, 'b'));
  Space space(server);
  ASSERT_EQ(space.Refresh().result, FtpResult::kDone);
  const std::int64_t used = space.Engine().UsedBytes();
  // 20 MiB + 5 MiB placed directly on the server gives 25 MiB used.
  ASSERT_EQ(used, 25 * kMb);
  net::KeywordLists keywords;
  keywords.Set({"badword"}, {"badwordok"});
  const auto blocked = [&](std::string_view name) { return keywords.IsBlockedName(name); };
  const std::vector<std::string> names = space.Engine().Names();
  // 25 + 5 = 30 MiB is refused for lack of space, while 25 + 4.9 = 29.9 MiB on the next line is
  // accepted; an empty result means the upload is allowed.
  EXPECT_EQ(upload::CheckUpload({"new.mp3", 5 * kMb}, used, names, blocked)->text, "您所剩余空间不足,不足上传文件!");
  EXPECT_FALSE(upload::CheckUpload({"new.mp3", 49 * kMb / 10}, used, names, blocked));
  // 6291456 bytes is exactly 6 MiB and is refused by the per-file size limit even with no space
  // used.
  EXPECT_EQ(upload::CheckUpload({"new.mp3", 6291456}, 0, names, blocked)->text,
            "最大上传文件大小为 6M ,您所选择的文件不能上传!");
  EXPECT_EQ(upload::CheckUpload({"a badword.mp3", 10}, used, names, blocked)->text,
            "您的文件名中包含非法字段,不能上传!");
  // "badwordok" is on the second list, so a name containing it passes although it contains the
  // blocked word.
  EXPECT_FALSE(upload::CheckUpload({"a badwordok.mp3", 10}, used, names, blocked));
  // The duplicate check ignores case: BIG1.mp3 matches the listed big1.mp3.
  EXPECT_EQ(upload::CheckUpload({"BIG1.mp3", 10}, used, names, blocked)->text, "文件名已存在,不用再上传!");
}

TEST_F(CoverSpace, AnUploadKilledHalfWayLeavesNoPartFileListed) {
  FtpServer server("pw-killed", {FtpServer::Tls::kNone, 64});
  ASSERT_TRUE(server.Start());
  TempDir local;
  WriteFileBytes(local / "long.mp3", RandomBytes(3'000'000, 2));
  const std::filesystem::path part = server.Space() / kFolder / "long.mp3.tmp";
  std::filesystem::create_directories(server.Space() / kFolder);
  const pid_t uploader = fork();
  ASSERT_GE(uploader, 0);
  // The child runs the upload and leaves with _exit, so it never runs the parent's exit handlers
  // or test framework teardown.
  if (uploader == 0) {
    upload::TFileFtp ftp({"127.0.0.1", server.Port(), "upmusic", server.Password()});
    _exit(ftp.Put(local / "long.mp3", kFolder, "long.mp3") ? 0 : 1);
  }
  std::error_code ec;
  // The error_code overload returns a maximal value on failure, so !ec is needed or a missing file
  // would pass the size check; the loop waits up to 200 x 50 ms = 10 s.
  for (int i = 0; i < 200 && !(std::filesystem::file_size(part, ec) > 100'000 && !ec); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(std::filesystem::file_size(part, ec), 100'000u) << "the upload is under way as a part file";
  kill(uploader, SIGKILL);
  // Reaps the killed child so it leaves no zombie process.
  waitpid(uploader, nullptr, 0);
  // Gives the server time to see the dropped connection before the file checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(server.Space() / kFolder / "long.mp3")) << "never renamed";

  Space space(server);
  ASSERT_EQ(space.Refresh().result, FtpResult::kDone);
  for (const std::string& name : space.Engine().Names()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  EXPECT_TRUE(space.Engine().Rows().empty());
  // The refresh itself deletes the leftover part file, not just hides it.
  EXPECT_FALSE(std::filesystem::exists(part)) << "the refresh clears the leftover";

  // A cancelled upload fails and leaves nothing either.
  FtpServer slow("pw-cancel", {FtpServer::Tls::kNone, 64});
  ASSERT_TRUE(slow.Start());
  Space cancelled(slow);
  cancelled.Begin([&](auto& s) { return s.StartUpload(local / "long.mp3"); });
  // Cancels only after at least 100,000 bytes have gone out, so it hits an upload in progress.
  for (int i = 0; i < 200 && cancelled.LastProgress() < 100'000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancelled.Engine().Cancel();
  EXPECT_EQ(cancelled.Wait().result, FtpResult::kFailed);
  EXPECT_FALSE(std::filesystem::exists(slow.Space() / kFolder / "long.mp3.tmp"));
  EXPECT_FALSE(std::filesystem::exists(slow.Space() / kFolder / "long.mp3"));
}

}  // namespace
}  // namespace corvane::testing
