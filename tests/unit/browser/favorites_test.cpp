/*
 * Checks loading favourites from a folder of internet shortcuts, storing typed addresses in the
 * settings store, and registering the program as the default browser, each inside a temporary
 * directory.
 */
#include "browser/favorites.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/browser_registration.h"
#include "support_temp_dir.h"

namespace corvane::browser {
namespace {

// Folders sort before shortcuts, ".url" is removed from captions, and a 45-character name is cut
// to 40 bytes plus "..".
TEST(FavoritesTest, FoldersComeFirstAndShortcutsLoseTheirExtension) {
  corvane::testing::TempDir dir;
  const auto folder = dir / kFavoritesFolderName;
  std::filesystem::create_directories(folder / "音乐");
  ASSERT_TRUE(WriteInternetShortcut(folder / "音乐" / "site.url", "http://site/"));
  ASSERT_TRUE(WriteInternetShortcut(folder / "a page.url", "http://a/"));
  ASSERT_TRUE(WriteInternetShortcut(folder / (std::string(45, 'x') + ".url"), "http://x/"));
  const std::vector<FavoriteNode> nodes = LoadFavorites(folder);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(nodes[0].folder);
  EXPECT_EQ(nodes[0].caption, "音乐");
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].url, "http://site/");
  EXPECT_EQ(nodes[1].caption, "a page");
  EXPECT_EQ(nodes[1].url, "http://a/");
  EXPECT_EQ(nodes[2].caption, std::string(40, 'x') + "..");
  EXPECT_TRUE(LoadFavorites(dir / "missing").empty());
  // Characters unfit for a file name are removed, and ".url" is added unless the name already ends
  // in it, in any case.
  EXPECT_EQ(ShortcutFileName("A/B: title"), "AB title.url");
  EXPECT_EQ(ShortcutFileName("x.URL"), "x.URL");
}

TEST(FavoritesTest, TypedUrlsStopAtTheFirstGapAndKeepForty) {
  corvane::testing::TempDir dir;
  platform::SettingsStore store(dir / "registry.ini");
  store.WriteString(kTypedUrlsKey, "url1", " http://one ");
  store.WriteString(kTypedUrlsKey, "url2", "http://two");
  store.WriteString(kTypedUrlsKey, "url4", "http://four");
  // Reading goes url1, url2 and so on, stopping at the first missing number, so url4 is never
  // reached. Values are trimmed.
  EXPECT_EQ(LoadTypedUrls(store), (std::vector<std::string>{"http://one", "http://two"}));
  SaveTypedUrls(store, {"http://new"});
  EXPECT_EQ(store.ReadString(kTypedUrlsKey, "url1"), "http://new");
  EXPECT_FALSE(store.ValueExists(kTypedUrlsKey, "url2"));
  // Saving one entry removes url2, but url4, beyond the gap, is left in place.
  EXPECT_EQ(store.ReadString(kTypedUrlsKey, "url4"), "http://four");

  std::vector<std::string> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("http://h/" + std::to_string(i));
  SaveTypedUrls(store, fifty);
  EXPECT_EQ(store.ReadString(kTypedUrlsKey, "url40"), "http://h/39");
  // Of fifty entries only forty are written, url1 to url40.
  EXPECT_FALSE(store.ValueExists(kTypedUrlsKey, "url41"));
  SaveTypedUrls(store, {"http://a", "about:blank", "http://b"});
  EXPECT_EQ(LoadTypedUrls(store), std::vector<std::string>{"http://a"});
}

TEST(FavoritesTest, RegistrationMakesTheEntryTheDefaultHandler) {
  corvane::testing::TempDir dir;
  // The XDG variables point registration into the temporary directory. The verb is compared with
  // its case, as the "ce" check shows.
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  EXPECT_FALSE(IsDefaultBrowser(kOwnVerb));
  ASSERT_TRUE(RegisterBrowser(kOwnVerb, "/opt/corvane/corvane"));
  EXPECT_TRUE(IsDefaultBrowser("CE"));
  EXPECT_FALSE(IsDefaultBrowser("ce"));
  EXPECT_TRUE(std::filesystem::exists(ApplicationsFolder() / DesktopEntryName("CE")));
  ASSERT_TRUE(UnregisterBrowser(kOwnVerb));
  EXPECT_FALSE(IsDefaultBrowser("CE"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace corvane::browser
