/*
 * Tests the folder functions, which derive each root from environment variables: a CORVANE_
 * variable wins, then the matching XDG variable, then a default under HOME, or under /tmp for the
 * runtime folder. The fixture pins HOME and unsets every other variable, so each test sets only
 * what it checks and everything is restored afterwards.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace corvane::platform {
namespace {

using test::ScopedEnv;

// Every variable the roots depend on, unset or set for one test.
class PathsTest : public ::testing::Test {
 protected:
  // A fixed HOME makes the defaults predictable.
  ScopedEnv home_{"HOME", "/home/tester"};
  ScopedEnv corvane_home_{"CORVANE_HOME", std::nullopt};
  ScopedEnv sysdir_{"CORVANE_SYSDIR", std::nullopt};
  ScopedEnv download_{"CORVANE_DOWNLOAD_DIR", std::nullopt};
  ScopedEnv resources_{"CORVANE_RESOURCES", std::nullopt};
  ScopedEnv runtime_{"CORVANE_RUNTIME_DIR", std::nullopt};
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv xdg_runtime_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(PathsTest, DefaultsUnderTheHomeFolder) {
  EXPECT_EQ(ProgramFolder(), "/home/tester/.local/share/Corvane");
  EXPECT_EQ(MachineFolder(), "/home/tester/.config/Corvane");
  EXPECT_EQ(SystemFolder(), "/home/tester/.config/Corvane/system");
  EXPECT_EQ(DefaultDownloadFolder(), "/home/tester/Corvane");
  EXPECT_EQ(AutostartFolder(), "/home/tester/.config/autostart");
  // With no runtime variable set, the folder is per user and named with the numeric uid.
  EXPECT_EQ(RuntimeFolder(), "/tmp/corvane-" + std::to_string(::getuid()));
}

TEST_F(PathsTest, XdgVariablesMoveTheRoots) {
  ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(ProgramFolder(), "/xdg/data/Corvane");
  EXPECT_EQ(MachineFolder(), "/xdg/config/Corvane");
  // Autostart follows XDG_CONFIG_HOME and has no CORVANE_ override here.
  EXPECT_EQ(AutostartFolder(), "/xdg/config/autostart");
  EXPECT_EQ(RuntimeFolder(), "/run/user/1000");
}

TEST_F(PathsTest, OwnVariablesWinOverXdg) {
  ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  ScopedEnv home("CORVANE_HOME", "/c/home");
  ScopedEnv sysdir("CORVANE_SYSDIR", "/c/sys");
  ScopedEnv download("CORVANE_DOWNLOAD_DIR", "/c/down");
  ScopedEnv resources("CORVANE_RESOURCES", "/c/res");
  ScopedEnv own_runtime("CORVANE_RUNTIME_DIR", "/c/run");
  EXPECT_EQ(ProgramFolder(), "/c/home");
  EXPECT_EQ(MachineFolder(), "/c/sys");
  // SystemFolder is the system subfolder of MachineFolder, both by default and when overridden.
  EXPECT_EQ(SystemFolder(), "/c/sys/system");
  EXPECT_EQ(DefaultDownloadFolder(), "/c/down");
  EXPECT_EQ(ResourceFolder(), "/c/res");
  EXPECT_EQ(RuntimeFolder(), "/c/run");
}

TEST_F(PathsTest, UserFolderDropsTheNineCharacters) {
  ScopedEnv home("CORVANE_HOME", "/c/home");
  EXPECT_EQ(UserFolder("100234"), "/c/home/100234");
  EXPECT_EQ(UserFolder(R"(1\2/3:4*5?6"7<8>9|0)"), "/c/home/1234567890");
  // With the slashes removed, "...." is one ordinary path component rather than a parent
  // reference.
  EXPECT_EQ(UserFolder("../..用户"), "/c/home/....用户");  // dots stay: only the nine go
}

TEST_F(PathsTest, ExecutableFolderHoldsTheTestProgram) {
  // The folder comes from the running binary, which here is test_platform.
  EXPECT_TRUE(std::filesystem::exists(ExecutableFolder() / "test_platform"));
}

}  // namespace
}  // namespace corvane::platform
