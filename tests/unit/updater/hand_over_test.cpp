// The upgrade hand-over: waits for the old client, replaces its program, adds
// the other files of the update folder without overwriting, starts the client.

#include "updater/hand_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support_temp_dir.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(HandOver, WaitsForTheOldClientThenInstallsTheUpdateFolder) {
  TempDir dir;
  const fs::path home = dir / "home";
  const fs::path up = home / "Up";
  WriteFileBytes(home / "corvane", "old program");
  WriteFileBytes(home / "CVOption3.ini", "kept");
  WriteFileBytes(up / "NewUpCorvane", "new program");
  WriteFileBytes(up / "CVOption3.ini", "would overwrite");
  WriteFileBytes(up / "skin.png", "picture");
  WriteFileBytes(up / "sub" / "faces.ini", "flattened");
  WriteFileBytes(up / "demo.MP3", "music");
  WriteFileBytes(up / "newupcorvane", "a copy of the running program under another case");

  // old_client_running answers true on its first two calls and false afterwards. The hand-over
  // must keep polling until the client is gone, and it prompts once per true answer, which gives
  // asked == 2.
  int running_checks = 0;
  int asked = 0;
  std::vector<fs::path> started;
  HandOverHooks hooks;
  hooks.old_client_running = [&] { return ++running_checks <= 2; };
  hooks.ask_to_close_old_client = [&] {
    ++asked;
    // Each prompt checks that the old program is still untouched, so replacing it must wait until
    // the client is no longer running.
    EXPECT_EQ(ReadFileBytes(home / "corvane"), "old program") << "nothing replaced while the old client runs";
  };
  hooks.start = [&](const fs::path& program) {
    started.push_back(program);
    return true;
  };
  // Expected outcome: NewUpCorvane replaces home/corvane and is executable. The existing
  // CVOption3.ini is not overwritten. A file from the sub folder lands directly in home. demo.MP3
  // and the differently-cased program copy are not copied, and the new program is started exactly
  // once, from home/corvane.
  ASSERT_TRUE(HandOverUpgrade(up / "NewUpCorvane", hooks));

  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadFileBytes(home / "corvane"), "new program");
  struct stat info {};
  ASSERT_EQ(stat((home / "corvane").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(ReadFileBytes(home / "CVOption3.ini"), "kept");
  EXPECT_EQ(ReadFileBytes(home / "skin.png"), "picture");
  EXPECT_EQ(ReadFileBytes(home / "faces.ini"), "flattened");
  EXPECT_FALSE(fs::exists(home / "demo.MP3"));
  EXPECT_FALSE(fs::exists(home / "newupcorvane"));
  EXPECT_FALSE(fs::exists(home / "NewUpCorvane"));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], home / "corvane");
}

TEST(HandOver, WithoutAnOldClientItInstallsAtOnce) {
  TempDir dir;
  WriteFileBytes(dir / "home" / "Up" / "NewUpCorvane", "new");
  int asked = 0;
  HandOverHooks hooks;
  // With no old client running, the install happens at once and the prompt hook is never called.
  hooks.old_client_running = [] { return false; };
  hooks.ask_to_close_old_client = [&] { ++asked; };
  EXPECT_TRUE(HandOverUpgrade(dir / "home" / "Up" / "NewUpCorvane", hooks));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ReadFileBytes(dir / "home" / "corvane"), "new");
}

}  // namespace
}  // namespace corvane::updater
