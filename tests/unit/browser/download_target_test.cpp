/*
 * Checks that a proposed download name is cut to a bare, cleaned file name within the byte limit,
 * that a taken name gets the first free "(n)" suffix, and the status texts.
 */
#include "browser/download_target.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane::browser {
namespace {

namespace fs = std::filesystem;

TEST(DownloadTargetTest, OnlyTheNamesLastPartSurvivesCleaned) {
  struct Case {
    std::string proposed;
    std::string saved;
  } cases[] = {
      {"mdac_typ.exe", "mdac_typ.exe"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\system.ini", "system.ini"},
      {"/absolute/path/setup.exe", "setup.exe"},
      {"dir/", kFallbackDownloadName},
      {"..", kFallbackDownloadName},
      {".", kFallbackDownloadName},
      {"", kFallbackDownloadName},
      {"...hidden", "hidden"},
      {" name . ", "name"},
      {"a\nb\tc\x7f.exe", "abc.exe"},
      {"what?<is>:this|\"*.txt", "what__is__this___.txt"},
      {"驱动程序.exe", "驱动程序.exe"},
      {"C:evil.exe", "C_evil.exe"},
  };
  for (const Case& c : cases) {
    const std::string saved = SafeDownloadName(c.proposed);
    EXPECT_EQ(saved, c.saved) << c.proposed;
    // Whatever the row, the result holds no separator and is its own file name.
    EXPECT_EQ(saved.find_first_of("/\\"), std::string::npos) << c.proposed;
    EXPECT_EQ(fs::path(saved).filename().string(), saved) << c.proposed;
  }
}

TEST(DownloadTargetTest, ALongNameIsCutInItsStemAtACharacterBoundary) {
  // The stem is shortened so the whole name is kMaxDownloadNameBytes long while ".exe" stays.
  const std::string long_stem(300, 'x');
  const std::string cut = SafeDownloadName(long_stem + ".exe");
  EXPECT_EQ(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with(".exe"));
  // Three-byte characters: the cut never leaves half of one.
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "驱";
  const std::string cut_chinese = SafeDownloadName(chinese + ".exe");
  EXPECT_LE(cut_chinese.size(), kMaxDownloadNameBytes);
  // With the 4 bytes of ".exe" taken off, the rest must be whole three-byte characters.
  EXPECT_EQ((cut_chinese.size() - 4) % 3, 0u) << cut_chinese.size();
  EXPECT_TRUE(cut_chinese.ends_with(".exe"));
  // An extension too long to keep is cut with the rest.
  EXPECT_EQ(SafeDownloadName("a." + long_stem).size(), kMaxDownloadNameBytes);
}

TEST(DownloadTargetTest, ATakenNameGetsTheFirstFreeNumber) {
  const fs::path folder = "/downloads";
  std::set<fs::path> taken;
  // The taken-check is passed in, so no file system is touched. "(n)" goes before the extension,
  // counting from 1.
  auto is_taken = [&](const fs::path& path) { return taken.contains(path); };
  EXPECT_EQ(UniqueDownloadPath(folder, "mdac_typ.exe", is_taken), folder / "mdac_typ.exe");
  taken = {folder / "mdac_typ.exe", folder / "mdac_typ(1).exe"};
  EXPECT_EQ(UniqueDownloadPath(folder, "mdac_typ.exe", is_taken), folder / "mdac_typ(2).exe");
  taken = {folder / "README"};
  EXPECT_EQ(UniqueDownloadPath(folder, "README", is_taken), folder / "README(1)");
  // Everything taken: no path at all.
  EXPECT_EQ(UniqueDownloadPath(folder, "x.bin", [](const fs::path&) { return true; }), fs::path());
}

TEST(DownloadTargetTest, StatusTexts) {
  // The percentage is capped at 100, as with 300 of 200. With no known total (0 or below), the
  // count is shown in kilobytes, so 4096 bytes gives "4K".
  EXPECT_EQ(DownloadProgressText("a.exe", 0, 200), "正在下载 a.exe (0%)");
  EXPECT_EQ(DownloadProgressText("a.exe", 100, 200), "正在下载 a.exe (50%)");
  EXPECT_EQ(DownloadProgressText("a.exe", 300, 200), "正在下载 a.exe (100%)");
  EXPECT_EQ(DownloadProgressText("a.exe", 4096, 0), "正在下载 a.exe (4K)");
  EXPECT_EQ(DownloadProgressText("a.exe", 4096, -1), "正在下载 a.exe (4K)");
  EXPECT_EQ(DownloadDoneText("/d/a.exe"), "下载完毕: /d/a.exe");
  EXPECT_EQ(DownloadFailedText("a.exe"), "下载失败: a.exe");
}

}  // namespace
}  // namespace corvane::browser
