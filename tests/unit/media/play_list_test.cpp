// Stepping the play list: offsets, wrapping, the attempt limit and where the
// focus ends after rows that do not play.

#include "media/play_list.h"

#include <gtest/gtest.h>

#include "media/play_options.h"

namespace corvane::media {
namespace {

// Tests for PlayList::Step, which moves from the focused row by an offset and hands each row it
// tries to a callback that returns whether that row played. Outcomes are checked through Step's
// result and through Focused and Marked. ListOf builds a list of `rows` network rows named
// song0.mp3, song1.mp3 and so on, with sizes 100, 101 and so on.
PlayList ListOf(int rows) {
  PlayList list;
  for (int i = 0; i < rows; ++i) list.Add(NetworkMusic("song" + std::to_string(i) + ".mp3", 100 + i));
  return list;
}

TEST(PlayListTest, RowsThatNeverPlayAreTriedOnceEachUpToOneHundredAndOne) {
  // Each pair is a row count and the attempts expected: 5 rows give 5 attempts, while 150 rows
  // stop at 101, and 101 rows give exactly 101.
  for (const auto& [rows, attempts] : {std::pair{5, 5}, std::pair{150, 101}, std::pair{101, 101}}) {
    PlayList list = ListOf(rows);
    list.Focus(2);
    std::vector<int> tried;
    // Every row refuses to play, so Step tries rows until its limit and then returns false.
    EXPECT_FALSE(list.Step(kStepNext, [&](int row) {
      tried.push_back(row);
      return false;
    }));
    ASSERT_EQ(static_cast<int>(tried.size()), attempts) << rows;
    // From focus 2, kStepNext starts at row 3 and goes on to 4.
    EXPECT_EQ(tried.front(), 3);
    EXPECT_EQ(tried[1], 4);
    EXPECT_EQ(list.Marked(), -1);
    // A full pass ends where it began.
    if (attempts == rows) {
      EXPECT_EQ(list.Focused(), 3) << rows;
    }
  }
}

TEST(PlayListTest, OffsetsWrapAtBothEndsAndTheRowThatPlaysIsMarked) {
  struct Case {
    int focused, offset, expected;
  };
  // -1 means no focused row: row 0 takes the focus first.
  const Case cases[] = {{0, kStepPrevious, 3}, {3, kStepNext, 0}, {-1, kStepSame, 0},
                        {-1, kStepNext, 1},    {2, kStepSame, 2}, {1, kStepPrevious, 0}};
  // Each case starts on a fresh four-row list: focus 0 with kStepPrevious wraps back to row 3, and
  // focus 3 with kStepNext wraps forward to row 0.
  for (const Case& c : cases) {
    PlayList list = ListOf(4);
    list.Focus(c.focused);
    int played = -1;
    EXPECT_TRUE(list.Step(c.offset, [&](int row) {
      played = row;
      return true;
    }));
    EXPECT_EQ(played, c.expected) << c.focused << " " << c.offset;
    EXPECT_EQ(list.Focused(), c.expected);
    EXPECT_EQ(list.Marked(), c.expected);
  }
}

TEST(PlayListTest, FailuresMoveOnToTheNextRowAndRandomStaysInTheList) {
  PlayList list = ListOf(4);
  list.Focus(2);
  EXPECT_TRUE(list.Step(kStepNext, [](int row) { return row == 1; }));  // 3, 0, then 1
  EXPECT_EQ(list.Marked(), 1);

  // Fifty random steps, each checked to land on one of rows 0 to 3.
  for (int i = 0; i < 50; ++i) {
    int played = -1;
    list.Step(kStepRandom, [&](int row) {
      played = row;
      return true;
    });
    ASSERT_GE(played, 0);
    ASSERT_LT(played, 4);
  }
}

TEST(PlayListTest, AnEmptyListDoesNothing) {
  PlayList list;
  bool called = false;
  // The lambda assigns true and returns it, so any call at all would show in `called`.
  EXPECT_FALSE(list.Step(kStepSame, [&](int) { return called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(list.Focused(), -1);
}

}  // namespace
}  // namespace corvane::media
