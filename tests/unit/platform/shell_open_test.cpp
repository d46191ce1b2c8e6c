/*
 * Tests ShellOpen, which hands one target to xdg-open, and StartProgram, which runs a program with
 * given arguments. The fixture puts a recording script named xdg-open first on PATH and tells it
 * through RECORD where to write. Tests then wait for the record and compare the arguments exactly,
 * inspect the descriptors the child had open, and count this process's unreaped children.
 */
#include "platform/shell_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support_temp_dir.h"
#include "test_support.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// A stand-in program that records its arguments (NUL-terminated each) and its
// open descriptors, then says it is done by renaming the record into place.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" > \"$RECORD.tmp\"\n"
    "ls -l /proc/$$/fd > \"$RECORD.fds\" 2>/dev/null\n"
    "mv \"$RECORD.tmp\" \"$RECORD\"\n";

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "bin");
    // Installed as xdg-open, so a PATH lookup finds it ahead of the system one.
    InstallRecorder(dir_ / "bin" / "xdg-open");
  }
  static void InstallRecorder(const std::filesystem::path& file) {
    WriteFileBytes(file, kRecorder);
    std::filesystem::permissions(file, std::filesystem::perms(0755));
  }
  // The recorded arguments, empty after a few seconds without a record.
  std::vector<std::string> WaitForArguments() const {
    // Polls up to 500 times at 10 ms, about five seconds; the script renames the record into place
    // only when complete, so once it exists it is whole.
    for (int i = 0; i < 500 && !std::filesystem::exists(Record()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> args;
    const std::string bytes = ReadFileBytes(Record());
    // Splits on NUL; every argument ends with one, so the final find lands on the last byte, and a
    // missing record gives no arguments.
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }
  std::filesystem::path Record() const { return dir_ / "record"; }

  TempDir dir_;
  // bin comes first; /usr/bin and /bin stay for the utilities the script calls.
  test::ScopedEnv path_{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"};
  test::ScopedEnv record_{"RECORD", Record().string()};
};

// Our children that have ended but were never reaped.
int ZombieChildren() {
  int zombies = 0;
  DIR* proc = ::opendir("/proc");
  // Entries that are not processes, or processes that vanish mid-scan, fail to open or read and
  // are skipped.
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Only entries whose parent is this process and whose state is Z are counted.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  ::closedir(proc);
  return zombies;
}

TEST_F(ShellOpenTest, PassesTheTargetAsOneArgument) {
  // Spaces, query characters and shell syntax would split or run if passed through a shell; the
  // recorder must receive them as exactly one argument.
  const std::string target = "http://example.com/a b?x=1&y=$(id);`id`";
  ASSERT_TRUE(ShellOpen(target));
  EXPECT_EQ(WaitForArguments(), std::vector<std::string>{target});
}

TEST_F(ShellOpenTest, ATargetIsNeverAnOption) {
  // Targets with a leading dash, an empty target and one with an embedded NUL are refused.
  EXPECT_FALSE(ShellOpen("--help"));
  EXPECT_FALSE(ShellOpen("-x"));
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen(std::string("a\0b", 3)));
  // Gives any wrongly started recorder time to write before checking that none did.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(Record()));
}

TEST_F(ShellOpenTest, FalseWhenXdgOpenIsMissing) {
  test::ScopedEnv empty_path("PATH", (dir_ / "empty").string());
  // PATH names a folder that does not exist, so no xdg-open can be found.
  EXPECT_FALSE(ShellOpen("/tmp"));
}

TEST_F(ShellOpenTest, StartsAProgramWithItsArgumentsAndNoDescriptorsOfOurs) {
  const auto program = dir_ / "updater";
  InstallRecorder(program);
  const auto sentinel = dir_ / "sentinel-descriptor";
  WriteFileBytes(sentinel, "x");
  // This descriptor would survive exec into the child unless StartProgram closes it.
  const int inherited = ::open(sentinel.c_str(), O_RDONLY);  // deliberately not close-on-exec
  ASSERT_GE(inherited, 0);
  // The arguments include an empty string and shell syntax, and all must arrive verbatim.
  const bool started = StartProgram(program, {"--from", "/a b/c", "", "; rm -rf /"});
  ::close(inherited);
  ASSERT_TRUE(started);
  EXPECT_EQ(WaitForArguments(), (std::vector<std::string>{"--from", "/a b/c", "", "; rm -rf /"}));
  const std::string descriptors = ReadFileBytes(dir_ / "record.fds");
  EXPECT_FALSE(descriptors.empty());
  // The child's descriptor listing must not show the sentinel file.
  EXPECT_EQ(descriptors.find("sentinel-descriptor"), std::string::npos) << descriptors;
}

TEST_F(ShellOpenTest, FalseWhenTheProgramCannotStart) {
  EXPECT_FALSE(StartProgram(dir_ / "missing", {}));
  WriteFileBytes(dir_ / "not-executable", "#!/bin/sh\n");
  // A file without execute permission also fails to start, so the call returns false.
  EXPECT_FALSE(StartProgram(dir_ / "not-executable", {}));
}

TEST_F(ShellOpenTest, EndedChildrenAreReaped) {
  // Five short-lived children are started, plus one more through ShellOpen.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(StartProgram("/bin/true", {}));
  ASSERT_TRUE(ShellOpen("file:///"));
  WaitForArguments();
  int zombies = ZombieChildren();
  // Waits up to about five seconds for the children to be reaped.
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = ZombieChildren();
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace corvane::platform
