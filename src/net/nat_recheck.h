#pragma once
// "重新验证网络类型": asks the server to classify the own address translation
// again. Behind a private address the server can only tell from a keep-alive
// that carries the check flag (tag 194), so the flag is marked and a periodic
// keep-alive goes out at once, without waiting. With a public address command
// 41 (tag 51 = own account) asks for it directly, retried under one serial.
// The server pushes its answer later as command 39. Blocks up to about 19 s
// (the public case); run it off the UI thread.

#include <string_view>

#include "net/client_command_dm.h"
#include "net/login_state.h"

namespace corvane::net {

inline constexpr std::int32_t kNatRecheckCode = 41;

Bytes BuildNatRecheckCommand(std::string_view own_account);
// True when the keep-alive went out, or the server answered command 41 OK.
bool RecheckNatType(TClientCommandDM& dm, LoginState& state, std::string_view local_ip);

}  // namespace corvane::net
