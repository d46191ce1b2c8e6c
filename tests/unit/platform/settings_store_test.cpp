/*
 * Tests SettingsStore, which keeps registry-style key paths as INI sections and value names as
 * keys in one file: registry.ini in the machine folder unless another path is given. Each write is
 * on disk before it returns, so a second store on the same file sees it at once. The last test
 * checks that writers in two threads and a separate process do not overwrite each other's entries.
 * Failures show up as false or fallback values, not exceptions.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/ini_file.h"
#include "support_temp_dir.h"
#include "test_support.h"

namespace corvane::platform {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

constexpr const char* kKey = "SOFTWARE\\Corvane";

TEST(SettingsStore, LivesInTheMachineFolder) {
  TempDir dir;
  // CORVANE_SYSDIR moves the machine folder for this test only.
  test::ScopedEnv sysdir("CORVANE_SYSDIR", dir.path().string());
  SettingsStore store;
  EXPECT_EQ(store.File(), dir.path() / "registry.ini");
  ASSERT_TRUE(store.WriteString(kKey, "FirstRun", "1"));
  // The key path, backslash included, is used as the section name.
  EXPECT_EQ(IniFile(dir.path() / "registry.ini").ReadString(kKey, "FirstRun"), "1");
}

TEST(SettingsStore, EveryWriteIsSavedAtOnce) {
  TempDir dir;
  SettingsStore writer(dir / "registry.ini");
  // reader is const and separate, yet it sees writes made later, so its reads are not answered
  // from a copy taken at construction.
  const SettingsStore reader(dir / "registry.ini");
  EXPECT_FALSE(reader.KeyExists(kKey));
  ASSERT_TRUE(writer.WriteString(kKey, "FirstRun", "1"));
  ASSERT_TRUE(writer.WriteInteger("Software\\Other", "Count", -12));
  EXPECT_TRUE(reader.KeyExists("software\\corvane"));  // key paths ignore case
  EXPECT_TRUE(reader.ValueExists(kKey, "FIRSTRUN"));
  EXPECT_EQ(reader.ReadString(kKey, "FirstRun"), "1");
  EXPECT_EQ(reader.ReadInteger("Software\\Other", "Count", 0), -12);
  EXPECT_EQ(reader.ReadString(kKey, "Missing", "fallback"), "fallback");
  // A value written as a string reads as an integer when it parses.
  EXPECT_EQ(reader.ReadInteger(kKey, "FirstRun", 0), 1);
}

TEST(SettingsStore, DeletesValues) {
  TempDir dir;
  SettingsStore store(dir / "registry.ini");
  ASSERT_TRUE(store.WriteString(kKey, "FirstRun", "1"));
  EXPECT_TRUE(store.DeleteValue(kKey, "firstrun"));
  EXPECT_FALSE(store.ValueExists(kKey, "FirstRun"));
  // Deleting a value that is absent still counts as success.
  EXPECT_TRUE(store.DeleteValue(kKey, "FirstRun"));  // already gone
  EXPECT_TRUE(store.DeleteValue("Never\\Written", "x"));
}

TEST(SettingsStore, FailuresAreAnsweredNotThrown) {
  TempDir dir;
  WriteFileBytes(dir / "plain", "not a folder");
  SettingsStore store(dir / "plain" / "registry.ini");
  EXPECT_FALSE(store.WriteString(kKey, "FirstRun", "1"));
  // A value name holding '=' is refused, as IniFile refuses such keys.
  EXPECT_FALSE(store.WriteString(kKey, "Bad=Name", "1"));
  EXPECT_EQ(store.ReadString(kKey, "FirstRun", "none"), "none");
  // The failed write left nothing to find.
  EXPECT_FALSE(store.KeyExists(kKey));
}

TEST(SettingsStore, DamagedFileReadsAsEmptyAndIsRepairedByAWrite) {
  TempDir dir;
  // The 12 bytes include an embedded NUL, hence the explicit length.
  WriteFileBytes(dir / "registry.ini", std::string("\0\xFF[garbage\n\x81", 12));
  SettingsStore store(dir / "registry.ini");
  EXPECT_EQ(store.ReadInteger(kKey, "FirstRun", 5), 5);
  // The write succeeds despite the damaged content, and later reads see it.
  ASSERT_TRUE(store.WriteInteger(kKey, "FirstRun", 1));
  EXPECT_EQ(store.ReadInteger(kKey, "FirstRun", 5), 1);
}

// Two stores (as in two threads and two processes) writing different values at
// the same time: every write survives, none undoes another.
TEST(SettingsStore, ConcurrentWritersLoseNothing) {
  TempDir dir;
  const auto file = dir / "registry.ini";
  constexpr int kWrites = 25;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SettingsStore store(file);
    bool ok = true;
    // Writing the call before && ok makes every write run even after one fails.
    for (int i = 0; i < kWrites; ++i) ok = store.WriteInteger("Child", "v" + std::to_string(i), i) && ok;
    ::_exit(ok ? 0 : 1);
  }
  SettingsStore first(file);
  SettingsStore second(file);
  std::thread other([&] {
    // second shares the file with first from another thread; results are checked only after all
    // writers finish.
    for (int i = 0; i < kWrites; ++i) second.WriteInteger("Thread", "v" + std::to_string(i), i);
  });
  for (int i = 0; i < kWrites; ++i) first.WriteInteger("Parent", "v" + std::to_string(i), i);
  other.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Each section must end with all 25 keys; a save that wrote over another writer's entries would
  // leave fewer.
  const IniFile result(file);
  for (const char* section : {"Child", "Parent", "Thread"}) {
    EXPECT_EQ(result.Keys(section).size(), static_cast<std::size_t>(kWrites)) << section;
  }
}

}  // namespace
}  // namespace corvane::platform
