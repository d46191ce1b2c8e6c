// The quick-reply list and its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contacts/quick_replies.h"
#include "support_temp_dir.h"

namespace corvane::contacts {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;

// Until a file is saved, loading falls back to a built-in list of six replies; after a save the
// file's lines are the list, empty ones included.
TEST(QuickReplies, BuiltInListUntilSavedThenTheFileInGbk) {
  TempDir dir;
  const std::filesystem::path file = dir / kQuickReplyFile;
  EXPECT_EQ(LoadQuickReplies(file).size(), 6u);
  EXPECT_EQ(LoadQuickReplies(file).back(), "I服了U");
  ASSERT_TRUE(SaveQuickReplies(file, {"好的", "", "ok"}));
  // Each reply becomes one GBK line ending in CRLF, so the empty middle reply is a bare CRLF pair.
  EXPECT_EQ(ReadFileBytes(file), "\xBA\xC3\xB5\xC4\r\n\r\nok\r\n");
  EXPECT_EQ(LoadQuickReplies(file), (std::vector<std::string>{"好的", "", "ok"}));
}

}  // namespace
}  // namespace corvane::contacts
