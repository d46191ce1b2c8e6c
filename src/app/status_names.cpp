/*
 * Maps status and address-translation numbers to fixed texts through three five-entry tables
 * indexed by the number.
 */
#include "app/status_names.h"

#include <array>

namespace corvane::app {
namespace {

constexpr std::array<const char*, 5> kActionCaptions = {"离线(&F)", "上线(&O)", "忙碌(&B)", "离开(&T)",
                                                        "自定义(&C)"};
constexpr std::array<const char*, 5> kDisplayTexts = {"离线", "在线", "忙碌", "离开", "其它"};
constexpr std::array<const char*, 5> kNatLabels = {"外网A", "内网A", "内网B", "内网C", "外网C"};
constexpr const char* kOther = "其它";

// Guards every table lookup: numbers outside 0..4 get an empty caption or kOther instead of
// reading past a table.
bool InRange(int value) { return value >= 0 && value < 5; }

}  // namespace

std::string StatusActionCaption(int status) { return InRange(status) ? kActionCaptions[status] : ""; }

std::string StatusDisplayText(int status) { return InRange(status) ? kDisplayTexts[status] : kOther; }

std::string NatTypeLabel(int nat_type) { return InRange(nat_type) ? kNatLabels[nat_type] : kOther; }

}  // namespace corvane::app
