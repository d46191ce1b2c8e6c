/*
 * Tests how the browser's global options are loaded from and saved to an INI file, and how they
 * are read. A missing file gives defaults, and loading writes back only a false FirstLoadInfo
 * under "Set", so only the first run counts as the first start. A save and reload keeps every
 * setting except that key. The rest checks the pure helpers: exemption keyword matching,
 * RestoreFilterDefaults, PageDownloadFlags and the conversion between comma lists and line lists.
 */
#include "browser/web_global_option.h"

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support_temp_dir.h"

namespace corvane::browser {
namespace {

TEST(WebGlobalOptionTest, MissingFileGivesDefaultsAndLeavesOnlyTheFirstStartKey) {
  corvane::testing::TempDir dir;
  const auto file = dir / kWebOptionFile;
  const TWebGlobalOption options = LoadBrowserOptions(file);
  EXPECT_TRUE(options.FirstLoadInfo);  // this run still counts as the first
  EXPECT_TRUE(options.FilterDapWindow);
  EXPECT_FALSE(options.FilterAd);
  EXPECT_TRUE(options.AutoFillUrl);
  EXPECT_EQ(options.Search(), QuickSearch::kNone);
  EXPECT_EQ(options.NoFrmFilterKey, kDefaultExemptKeys);
  // Loading a missing file writes this file, so reading it back shows what the load left behind.
  platform::IniFile ini(file);
  ASSERT_EQ(ini.Sections(), std::vector<std::string>{"Set"});
  EXPECT_EQ(ini.Keys("Set"), std::vector<std::string>{"FirstLoadInfo"});
  EXPECT_FALSE(ini.ReadBool("Set", "FirstLoadInfo", true));
  // Because the first load stored false, a second load no longer reports a first start.
  EXPECT_FALSE(LoadBrowserOptions(file).FirstLoadInfo);
}

TEST(WebGlobalOptionTest, SavedSettingsComeBackButNotTheFirstStartKey) {
  corvane::testing::TempDir dir;
  const auto file = dir / kWebOptionFile;
  TWebGlobalOption options = LoadBrowserOptions(file);
  options.FilterAd = true;
  options.NewWinBack = true;
  // Search() maps AutoSearchType 1 to QuickSearch::kBaidu, as checked after the reload.
  options.AutoSearchType = 1;
  // The non-ASCII keyword checks that the list text survives the round trip byte for byte.
  options.NoADFilterKey = "login,中文";
  options.CloseClearCook = true;
  // Set to true before saving so the reload shows that the saved value is not what comes back.
  options.FirstLoadInfo = true;
  ASSERT_TRUE(SaveBrowserOptions(file, options));
  const TWebGlobalOption loaded = LoadBrowserOptions(file);
  EXPECT_FALSE(loaded.FirstLoadInfo);
  EXPECT_TRUE(loaded.FilterAd);
  EXPECT_TRUE(loaded.NewWinBack);
  EXPECT_EQ(loaded.Search(), QuickSearch::kBaidu);
  EXPECT_EQ(loaded.NoADFilterKey, "login,中文");
  EXPECT_TRUE(loaded.CloseClearCook);
}

TEST(WebGlobalOptionTest, ExemptionKeywordsIgnoreCaseAndEmptyEntries) {
  TWebGlobalOption options;
  // The default lists match these URLs whatever their case: "Login" and "MEMBER" count as hits.
  EXPECT_TRUE(IsPopupExempt(options, "http://site/Login.asp"));
  EXPECT_TRUE(IsAdExempt(options, "HTTP://X/MEMBER/"));
  EXPECT_FALSE(IsAdExempt(options, "http://ads.example/banner"));
  // Entries that are blank after trimming are skipped, so a list of only blanks exempts nothing
  // rather than matching every URL.
  options.NoFrmFilterKey = " , ,";
  EXPECT_FALSE(IsPopupExempt(options, "http://anything/"));
  // Blanks around an entry are trimmed, so " Ads " matches "ADS" in the URL.
  options.NoFrmFilterKey = " Ads ";
  EXPECT_TRUE(IsPopupExempt(options, "http://x/ADS/1"));
}

TEST(WebGlobalOptionTest, FilterDefaultsKeepListsAndOtherSettings) {
  TWebGlobalOption options;
  options.FilterDapWindow = false;
  options.FilterAd = true;
  options.NO_Scripts = true;
  options.NoDLImages = true;
  options.NewWinBack = true;
  options.NoFrmFilterKey = "x";
  // Only the filtering switches go back to their defaults; NewWinBack and the keyword list keep
  // the values set above.
  RestoreFilterDefaults(options);
  EXPECT_TRUE(options.FilterDapWindow);
  EXPECT_FALSE(options.FilterAd);
  EXPECT_FALSE(options.NO_Scripts);
  EXPECT_FALSE(options.NoDLImages);
  EXPECT_TRUE(options.NewWinBack);
  EXPECT_EQ(options.NoFrmFilterKey, "x");
}

TEST(WebGlobalOptionTest, PageFlagsFollowTheBlockingSettings) {
  TWebGlobalOption options;
  DownloadFlags flags = PageDownloadFlags(options);
  // With default options every kind of content is downloaded and silent mode is off.
  EXPECT_TRUE(flags.images && flags.scripts && flags.sounds);
  EXPECT_FALSE(flags.silent);
  options.NoDLImages = true;
  options.NO_Scripts = true;
  options.Silent = true;
  flags = PageDownloadFlags(options);
  EXPECT_FALSE(flags.images);
  EXPECT_FALSE(flags.scripts);
  EXPECT_TRUE(flags.silent);
}

TEST(WebGlobalOptionTest, KeywordListsAsLines) {
  // KeysToLines ends each key with a newline, and LinesToKeys drops empty lines and trims blanks,
  // so "a\n\n b \n" gives "a,b".
  EXPECT_EQ(KeysToLines("a,b"), "a\nb\n");
  EXPECT_EQ(LinesToKeys("a\n\n b \n"), "a,b");
}

}  // namespace
}  // namespace corvane::browser
