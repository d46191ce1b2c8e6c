// The reading side of a listening file: reads stop at the mark of what has
// arrived and wait there until it moves on; a read a seek placed past the
// mark does not wait; cancelling ends a waiting read.

#include "media/growing_file.h"

#include <gtest/gtest.h>

#include <future>

namespace corvane::media {
namespace {

using namespace std::chrono_literals;

TEST(GrowingFileTest, ReadsUpToTheMarkAtOnce) {
  GrowingFile file(1000);
  EXPECT_EQ(file.Wait(0, 4096, false), 1000);
  EXPECT_EQ(file.Wait(900, 50, false), 50);
  EXPECT_EQ(file.Wait(999, 4096, false), 1);
  // Past the mark, after a seek there: the file as it stands.
  EXPECT_FALSE(file.PastMark(1000));
  EXPECT_TRUE(file.PastMark(1001));
  EXPECT_EQ(file.Wait(5000, 128, true), 128);
  // The mark never moves back.
  file.SetReadable(10);
  EXPECT_EQ(file.Wait(0, 4096, false), 1000);
}

TEST(GrowingFileTest, AReadAtTheMarkWaitsUntilMoreArrives) {
  GrowingFile file(1000);
  auto read = std::async(std::launch::async, [&] { return file.Wait(1000, 4096, false); });
  EXPECT_EQ(read.wait_for(200ms), std::future_status::timeout);
  file.SetReadable(3048);
  ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(read.get(), 2048);
}

TEST(GrowingFileTest, CancellingEndsAWaitingReadAndEveryLaterOne) {
  GrowingFile file(0);
  auto read = std::async(std::launch::async, [&] { return file.Wait(0, 4096, false); });
  EXPECT_EQ(read.wait_for(100ms), std::future_status::timeout);
  file.Cancel();
  ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(read.get(), -1);
  EXPECT_EQ(file.Wait(0, 10, true), -1);
}

}  // namespace
}  // namespace corvane::media
