// The shared-file total of the login reply and the heartbeat, over the real
// index: counted at first use, kept for a few seconds, then counted again.
#include <gtest/gtest.h>

#include "shared_file_total.h"
#include "sqlite_shared_file_store.h"
#include "support_temp_dir.h"

namespace corvane::server {
namespace {

SharedFile File(const std::string& name) {
  SharedFile file;
  file.name = name;
  file.name_lower = name;
  file.size = 10;
  file.file_id = name + "\x03" "10";
  return file;
}

TEST(SharedFileTotal, CountsTheIndexAndRecountsWhenTheCountIsOld) {
  corvane::testing::TempDir dir;
  SqliteSharedFileStore files(dir / "files.db");
  std::int64_t now = 0;
  SharedFileTotal total(files, [&now] { return now; });
  EXPECT_EQ(total.Get(), 0);
  files.Add(10000, {File("a.mp3"), File("b.mp3")}, 100);
  files.Add(10001, {File("a.mp3")}, 100);
  now = SharedFileTotal::kMaxAgeMs - 1;
  EXPECT_EQ(total.Get(), 0) << "still the count of a moment ago";
  now = SharedFileTotal::kMaxAgeMs;
  EXPECT_EQ(total.Get(), 3);
}

}  // namespace
}  // namespace corvane::server
