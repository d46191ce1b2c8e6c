// corvane-cli's share and search commands as processes against the real
// server: a shared folder is scanned, listed, announced while `serve` keeps
// its owner online, found by another account's search, downloaded by another
// account's `get` from the holders the server names, and withdrawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "share_cli.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Alice shares a folder, and while her serve runs bob's search finds both songs; after she stops
// serving and removes the folder, they are gone.
TEST(CliShare, SharedSongsAreFoundWhileTheOwnerServes) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  const auto music = alice.Home() / "music";
  WriteFileBytes(music / "Blue Moon.mp3", std::string(3000, 'm'));
  // The second song lies in a subfolder whose name has an apostrophe, so the add has to walk
  // subfolders for the count of two below to hold.
  WriteFileBytes(music / "it's late" / "Late Moon.mp3", std::string(4000, 'm'));

  ProcessRun run = alice.Run({"share", "add", music.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("2 files"), std::string::npos) << run.out;
  // Adding a folder that is already shared is refused with exit code 2 rather than adding it
  // twice.
  EXPECT_EQ(alice.Run({"share", "add", music.string()}).exit_code, 2);
  run = alice.Run({"share", "list"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Each list line holds the full path, a tab and the size in bytes.
  EXPECT_NE(run.out.find((music / "it's late" / "Late Moon.mp3").string() + "\t4000"), std::string::npos)
      << run.out;

  EXPECT_NE(alice.StartServe().find("sharing 2 files"), std::string::npos);
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  // The upper-case "MOON" still finds both mixed-case names, one line each of name, size and
  // holder account.
  run = bob.Run({"search", "MOON"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Blue Moon.mp3\t3000\t" + alice.Account() + "\nLate Moon.mp3\t4000\t" +
                         alice.Account() + "\n");

  alice.StopServe();
  // With serve stopped, alice is no longer online, and the same search returns nothing at all.
  run = bob.Run({"search", "moon"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");

  run = alice.Run({"share", "remove", music.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(alice.Run({"share", "list"}).out.find("Moon"), std::string::npos);
  // An unknown share subcommand is a usage error, exit code 2.
  EXPECT_EQ(alice.Run({"share", "frobnicate"}).exit_code, 2);
}

TEST(CliShare, AnotherUserDownloadsWhatTheOwnerServes) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  std::mt19937 random(5);
  // The fixed seed gives the same random bytes on every run, so any misplaced byte fails the
  // comparison; 150 KiB plus 77 leaves a short tail.
  std::string content(150 * 1024 + 77, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  const auto music = alice.Home() / "music";
  WriteFileBytes(music / "Night Train.mp3", content);
  ASSERT_EQ(alice.Run({"share", "add", music.string()}).exit_code, 0);
  EXPECT_NE(alice.StartServe().find("sharing 1 files"), std::string::npos);
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  // The announcement from the checksum sync reaches the server's index.
  const auto announced_by = std::chrono::steady_clock::now() + 15s;
  // The announcement reaches the server some time after serve starts, so this polls up to 15
  // seconds before the get is tried.
  while (bob.Run({"search", "night"}).out.empty() && std::chrono::steady_clock::now() < announced_by)
    std::this_thread::sleep_for(200ms);

  const auto destination = bob.Home() / "got" / "Night Train.mp3";
  // No source is given, so get must ask the server who holds this name and size.
  ProcessRun run = bob.Run({"get", "Night Train.mp3", std::to_string(content.size()), "--dest",
                            destination.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("complete and verified"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFileBytes(destination) == content);

  // A file nobody shares: no holder, a plain refusal.
  run = bob.Run({"get", "Nobody Has.mp3", "1234", "--dest", (bob.Home() / "x.mp3").string()});
  // A file with no holder fails with exit code 1, not a usage error, and no destination file is
  // created.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_FALSE(std::filesystem::exists(bob.Home() / "x.mp3"));
}

}  // namespace
}  // namespace corvane::testing
