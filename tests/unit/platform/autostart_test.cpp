/*
 * Tests SetAutoRun, IsAutoRun and RemoveAutoRun against a temporary folder, with XDG_CONFIG_HOME
 * pointed into it so entries land under the test's own directory. The fixture creates the folder
 * and the variable before each test and restores them afterwards. The tests check the exact file
 * written, how the Exec line quotes paths, which names and paths are refused without creating
 * anything, removal, the fallback to HOME/.config, and the false result when the autostart path
 * cannot be a folder.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include "support_temp_dir.h"
#include "test_support.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;

class AutostartTest : public ::testing::Test {
 protected:
  // The file name is lower case however the name is written: "Corvane" becomes corvane.desktop,
  // and IsAutoRun("corvane") finds it.
  std::filesystem::path Entry() const { return dir_ / "config" / "autostart" / "corvane.desktop"; }
  TempDir dir_;
  // Declared after dir_, so it is built once the folder exists and destroyed before the folder
  // goes.
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
};

TEST_F(AutostartTest, WritesADesktopEntry) {
  EXPECT_FALSE(IsAutoRun("Corvane"));
  ASSERT_TRUE(SetAutoRun("Corvane", "/opt/corvane/bin/corvane"));
  EXPECT_TRUE(IsAutoRun("corvane"));
  EXPECT_EQ(ReadFileBytes(Entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Corvane\n"
            "Exec=\"/opt/corvane/bin/corvane\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

struct ExecCase {
  const char* what;
  const char* path;
  const char* exec_line;
};

class AutostartExec : public AutostartTest, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(AutostartExec, QuotesThePathForTheExecKey) {
  ASSERT_TRUE(SetAutoRun("Corvane", GetParam().path));
  const std::string contents = ReadFileBytes(Entry());
  EXPECT_NE(contents.find(std::string("\nExec=") + GetParam().exec_line + "\n"), std::string::npos) << contents;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutostartExec,
    ::testing::Values(ExecCase{"spaces", "/home/a b/corvane", R"("/home/a b/corvane")"},
                      ExecCase{"chinese", "/home/用户/corvane", R"("/home/用户/corvane")"},
                      ExecCase{"quote", "/x/a\"b", R"("/x/a\\"b")"},
                      ExecCase{"dollar_backtick", "/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`")"},
                      ExecCase{"backslash", "/x/a\\b", R"("/x/a\\\\b")"},
                      ExecCase{"percent", "/x/100%u", R"("/x/100%%u")"}),
    [](const auto& info) { return std::string(info.param.what); });

// A relative path, a newline, an invalid UTF-8 byte, a name containing "..", and an empty name are
// all refused before any folder is created.
TEST_F(AutostartTest, RefusesWhatCannotBeAnEntry) {
  EXPECT_FALSE(SetAutoRun("Corvane", "relative/corvane"));
  EXPECT_FALSE(SetAutoRun("Corvane", "/x/line\nbreak"));
  EXPECT_FALSE(SetAutoRun("Corvane", "/x/\xFF"));
  EXPECT_FALSE(SetAutoRun("../Corvane", "/x/corvane"));
  EXPECT_FALSE(SetAutoRun("", "/x/corvane"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config" / "autostart"));
}

TEST_F(AutostartTest, RemovesTheEntry) {
  ASSERT_TRUE(SetAutoRun("Corvane", "/x/corvane"));
  // Removal matches the name without regard to case and still returns true when there is no entry
  // to remove.
  EXPECT_TRUE(RemoveAutoRun("CORVANE"));
  EXPECT_FALSE(IsAutoRun("Corvane"));
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  EXPECT_TRUE(RemoveAutoRun("Corvane"));  // nothing left to remove
}

TEST_F(AutostartTest, FallsBackToTheHomeConfigFolder) {
  // With XDG_CONFIG_HOME cleared, the entry goes under HOME/.config/autostart.
  test::ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv home("HOME", (dir_ / "home").string());
  ASSERT_TRUE(SetAutoRun("Corvane", "/x/corvane"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "home" / ".config" / "autostart" / "corvane.desktop"));
}

TEST_F(AutostartTest, UnwritableFolderGivesFalse) {
  std::filesystem::create_directories(dir_ / "config");
  // A regular file where the autostart folder belongs makes SetAutoRun return false rather than
  // throw.
  corvane::testing::WriteFileBytes(dir_ / "config" / "autostart", "a file, not a folder");
  EXPECT_FALSE(SetAutoRun("Corvane", "/x/corvane"));
  EXPECT_FALSE(IsAutoRun("Corvane"));
}

}  // namespace
}  // namespace corvane::platform
