#pragma once
// Texts of the own and friends' status numbers and of the address-translation
// types, as the status menu, the status strip and the friend tree show them.

#include <string>

namespace corvane::app {

enum OwnStatus { kStatusOffline = 0, kStatusOnline = 1, kStatusBusy = 2, kStatusAway = 3, kStatusCustom = 4 };

// The status menu's action caption: "离线(&F)", "上线(&O)", "忙碌(&B)", "离开(&T)",
// "自定义(&C)"; empty outside 0..4.
std::string StatusActionCaption(int status);
// What the strip and the friend tree show: "离线", "在线", "忙碌", "离开", "其它";
// "其它" outside 0..4 too.
std::string StatusDisplayText(int status);
// The address-translation label: "外网A", "内网A", "内网B", "内网C", "外网C" for
// types 0..4, "其它" for anything else.
std::string NatTypeLabel(int nat_type);

}  // namespace corvane::app
