/*
 * Looks up each status number's menu caption and display text, and each translation type's label,
 * from fixed tables. Numbers outside the known range, such as 5 and -1, give an empty caption and
 * the shared fallback text.
 */
#include "app/status_names.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

struct StatusCase {
  int number;
  const char* caption;
  const char* display;
};

TEST(StatusNames, EveryStatusHasItsCaptionAndText) {
  const StatusCase cases[] = {{0, "离线(&F)", "离线"},  {1, "上线(&O)", "在线"},  {2, "忙碌(&B)", "忙碌"},
                              {3, "离开(&T)", "离开"},  {4, "自定义(&C)", "其它"}, {5, "", "其它"},
                              {-1, "", "其它"}};
  // The number streamed after each check names the failing row.
  for (const StatusCase& c : cases) {
    EXPECT_EQ(StatusActionCaption(c.number), c.caption) << c.number;
    EXPECT_EQ(StatusDisplayText(c.number), c.display) << c.number;
  }
}

TEST(StatusNames, TranslationTypeLabels) {
  const std::pair<int, const char*> cases[] = {{0, "外网A"}, {1, "内网A"}, {2, "内网B"}, {3, "内网C"},
                                               {4, "外网C"}, {5, "其它"},  {-1, "其它"}};
  for (const auto& [type, label] : cases) EXPECT_EQ(NatTypeLabel(type), label) << type;
}

}  // namespace
}  // namespace corvane::app
