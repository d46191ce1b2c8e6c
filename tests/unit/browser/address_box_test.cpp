/*
 * Checks how typed text becomes an address and how the address list keeps its entries. Typed
 * addresses replace overlapping entries at the top, shown ones are added once, and comparisons
 * ignore letter case, percent-encoding and the refresh marker.
 */
#include "browser/address_box.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

TEST(AddressBoxTest, TypedTextBecomesAnAddressOrASearch) {
  struct Case {
    const char* typed;
    Completion completion;
    QuickSearch engine;
    const char* address;
  } cases[] = {
      {"www.host.example", Completion::kNone, QuickSearch::kNone, "http://www.host.example"},
      {"WWW.Host.example/", Completion::kNone, QuickSearch::kNone, "http://WWW.Host.example"},
      {"bbs.site", Completion::kNone, QuickSearch::kNone, "http://bbs.site"},
      {"ppp.alice.com", Completion::kNone, QuickSearch::kNone, "http://ppp.alice.com"},
      {"http://a.b/", Completion::kNone, QuickSearch::kNone, "http://a.b"},
      {"https://a.b/x", Completion::kNone, QuickSearch::kNone, "https://a.b/x"},
      {"word", Completion::kNone, QuickSearch::kNone, "word"},
      {"two words", Completion::kNone, QuickSearch::kBaidu,
       "http://www.baidu.com/baidu?word=two%20words&cl=3&ct=0&f=5&lm=0"},
      {"q", Completion::kNone, QuickSearch::kGoogle,
       "http://www.google.com/search?q=q&hl=zh-CN&inlang=zh-CN&ie=GB2312"},
      {"alice", Completion::kShift, QuickSearch::kGoogle, "http://alice.corvane.example"},
      {"sina", Completion::kAlt, QuickSearch::kNone, "http://www.sina.com.cn"},
      {"sina", Completion::kCtrl, QuickSearch::kNone, "http://www.sina.com"},
      {"sina", Completion::kCtrlShift, QuickSearch::kNone, "http://www.sina.net"},
      {"http://x.y", Completion::kCtrl, QuickSearch::kNone, "http://x.y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypedTextToAddress(c.typed, c.completion, c.engine, "corvane.example"), c.address) << c.typed;
}

TEST(AddressBoxTest, TypedTextReplacesAnOverlappingEntryOnTop) {
  // Two addresses overlap when one contains the other, regardless of case. The typed text takes
  // that entry's place on top, so the count stays 3, and about:blank also leaves it at 3.
  TAddressList list({"http://a.example/page", "http://b.example", "http://c.example"});
  list.NoteTyped("http://a.example");  // contained in the first entry
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"http://a.example", "http://b.example", "http://c.example"}));
  list.NoteTyped("HTTP://C.EXAMPLE/longer");  // contains the third
  EXPECT_EQ(list.Entries().front(), "HTTP://C.EXAMPLE/longer");
  EXPECT_EQ(list.Entries().size(), 3u);
  list.NoteTyped("about:blank");
  EXPECT_EQ(list.Entries().size(), 3u);
}

TEST(AddressBoxTest, ShownAddressesAreAppendedOnceAndTheListKeeps200) {
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("http://h/" + std::to_string(i));
  // The constructor keeps only kAddressListSize of the 250 entries. NoteShown returns the index of
  // an entry that matches regardless of case and appends a new address at the end. Encoded and
  // decoded forms count as one address, so the list grows by one only.
  TAddressList list(many);
  EXPECT_EQ(list.Entries().size(), kAddressListSize);
  EXPECT_EQ(list.NoteShown("HTTP://H/3"), 3u);
  EXPECT_EQ(list.NoteShown("http://new/a%20b"), kAddressListSize);
  EXPECT_EQ(list.NoteShown("http://new/a b"), kAddressListSize);
  EXPECT_EQ(list.Entries().size(), kAddressListSize + 1);
  EXPECT_TRUE(list.Remove("http://h/0"));
  EXPECT_FALSE(list.Remove("http://h/0"));
}

TEST(AddressBoxTest, ComparableFormDropsTheRefreshMarker) {
  EXPECT_EQ(ComparableAddress("http://ppp.a.com -u"), "http://ppp.a.com");
  EXPECT_EQ(ComparableAddress("http://x/a%20b"), "http://x/a b");
}

}  // namespace
}  // namespace corvane::browser
