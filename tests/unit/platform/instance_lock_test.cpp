/*
 * Tests NamedLock, a per-name lock backed by a file "<name>.lock" in the folder named by
 * CORVANE_RUNTIME_DIR. TryAcquire returns an owning object that holds the lock until it is
 * destroyed or assigned over, while IsHeld only asks. The tests fork children to check that the
 * lock is seen across processes, is free again once its holder is killed, and is never taken by a
 * query. The last tests cover refused names, a folder that others may write, and a symbolic link
 * in place of the lock file.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support_temp_dir.h"
#include "test_support.h"

namespace corvane::platform {
namespace {

using corvane::testing::TempDir;

constexpr const char* kRunning = "{DDB322A3-3413-443A-9105-2FC4E1483779}";

// Every test gets a runtime folder of its own.
class NamedLockTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // The lock folder points at a path that does not exist yet, so the first acquire creates it.
  test::ScopedEnv runtime_{"CORVANE_RUNTIME_DIR", (dir_ / "run").string()};
};

// A child process that runs `body` and reports its result as exit code.
template <typename Body>
int InChild(Body body) {
  // The child runs body and exits with its result without returning into the test framework; _exit
  // skips the parent's destructors and atexit handlers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal yields -1, which no test expects, so a crash fails the comparison.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NamedLockTest, HeldUntilReleased) {
  EXPECT_FALSE(NamedLock::IsHeld(kRunning));
  {
    auto lock = NamedLock::TryAcquire(kRunning);
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->Name(), kRunning);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "run" / "{DDB322A3-3413-443A-9105-2FC4E1483779}.lock"));
    // The runtime folder is created owner-only.
    EXPECT_EQ(test::ModeOf(dir_ / "run"), 0700u);
    EXPECT_TRUE(NamedLock::IsHeld(kRunning));
    // Even the holding process can't take the name a second time.
    EXPECT_FALSE(NamedLock::TryAcquire(kRunning).has_value());  // a second holder in this process
    EXPECT_FALSE(NamedLock::IsHeld("{1AC4E5CC-4D26-4B82-BC8A-1E57DC5D5C40}"));
  }
  EXPECT_FALSE(NamedLock::IsHeld(kRunning));
  EXPECT_TRUE(NamedLock::TryAcquire(kRunning).has_value());
}

TEST_F(NamedLockTest, MovingKeepsTheLock) {
  auto lock = NamedLock::TryAcquire(kRunning);
  ASSERT_TRUE(lock.has_value());
  // Moving transfers ownership, so resetting the emptied optional does not release the lock.
  NamedLock moved = std::move(*lock);
  lock.reset();
  EXPECT_TRUE(NamedLock::IsHeld(kRunning));
  auto other = NamedLock::TryAcquire("other");
  ASSERT_TRUE(other.has_value());
  // Move-assigning over a holder releases its previous lock first.
  moved = std::move(*other);  // releases the first
  EXPECT_FALSE(NamedLock::IsHeld(kRunning));
  EXPECT_TRUE(NamedLock::IsHeld("other"));
}

TEST_F(NamedLockTest, AnotherProcessSeesOurLock) {
  auto lock = NamedLock::TryAcquire(kRunning);
  ASSERT_TRUE(lock.has_value());
  // Exit code 0 means the child saw the lock as held and its own acquire failed.
  EXPECT_EQ(InChild([] { return NamedLock::IsHeld(kRunning) && !NamedLock::TryAcquire(kRunning) ? 0 : 1; }), 0);
  lock.reset();
  EXPECT_EQ(InChild([] { return !NamedLock::IsHeld(kRunning) && NamedLock::TryAcquire(kRunning) ? 0 : 1; }), 0);
}

TEST_F(NamedLockTest, LockOfAKilledProcessIsGone) {
  int ready[2];
  // The pipe lets the child report after acquiring, so the parent checks only once the lock
  // exists.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = NamedLock::TryAcquire(kRunning);
    const char report = lock ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &report, 1);
    ::pause();
    ::_exit(0);
  }
  char report = 0;
  ASSERT_EQ(::read(ready[0], &report, 1), 1);
  ASSERT_EQ(report, 'y');
  EXPECT_TRUE(NamedLock::IsHeld(kRunning));
  EXPECT_FALSE(NamedLock::TryAcquire(kRunning).has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The killed child ran no destructor, yet the lock is free, so release does not depend on
  // cleanup in the holder.
  EXPECT_FALSE(NamedLock::IsHeld(kRunning));
  EXPECT_TRUE(NamedLock::TryAcquire(kRunning).has_value());
}

TEST_F(NamedLockTest, IsHeldNeverTakesTheLock) {
  // While one process keeps asking, another can still take the name every time.
  ASSERT_TRUE(NamedLock::TryAcquire(kRunning).has_value());  // the lock file exists from now on
  int asking[2];
  ASSERT_EQ(::pipe(asking), 0);
  const pid_t asker = ::fork();
  ASSERT_GE(asker, 0);
  if (asker == 0) {
    // The first query comes before the signal, so the parent's loop starts while the child is
    // already asking.
    NamedLock::IsHeld(kRunning);
    [[maybe_unused]] const ssize_t written = ::write(asking[1], "r", 1);
    for (;;) NamedLock::IsHeld(kRunning);
  }
  char ready = 0;
  ASSERT_EQ(::read(asking[0], &ready, 1), 1);
  int failures = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    // Each successful acquire releases at the end of the statement, so a failure could only come
    // from the asker's queries holding the lock.
    if (!NamedLock::TryAcquire(kRunning)) ++failures;
  }
  ::kill(asker, SIGKILL);
  ::waitpid(asker, nullptr, 0);
  ::close(asking[0]);
  ::close(asking[1]);
  // Over 500 ms of repeated tries, not one may fail.
  EXPECT_EQ(failures, 0);
}

TEST_F(NamedLockTest, UnusableNamesAreRefused) {
  // Empty names, dot names and names with a slash are refused by both calls.
  for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_FALSE(NamedLock::TryAcquire(name).has_value()) << name;
    EXPECT_FALSE(NamedLock::IsHeld(name)) << name;
  }
  // No file is created outside the runtime folder through "..".
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.lock"));
}

TEST_F(NamedLockTest, AFolderOthersMayWriteIsNotTrusted) {
  std::filesystem::create_directories(dir_ / "shared");
  ::chmod((dir_ / "shared").c_str(), 0777);
  test::ScopedEnv runtime("CORVANE_RUNTIME_DIR", (dir_ / "shared").string());
  EXPECT_FALSE(NamedLock::TryAcquire(kRunning).has_value());
  EXPECT_FALSE(NamedLock::IsHeld(kRunning));
  // A folder writable by everyone is refused, and neither call creates anything in it.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "shared"));
}

TEST_F(NamedLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  std::filesystem::create_directories(dir_ / "run");
  ::chmod((dir_ / "run").c_str(), 0700);
  std::filesystem::create_symlink(dir_ / "victim", dir_ / "run" / "name.lock");
  EXPECT_FALSE(NamedLock::TryAcquire("name").has_value());
  // The link target is not created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "victim"));
}

}  // namespace
}  // namespace corvane::platform
