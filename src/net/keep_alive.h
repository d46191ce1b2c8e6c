#pragma once
// The address-translation keep-alive (TKeepAllUserNATThd): command 15 with 76
// own account, 79 "1" (login mode) or "0" (periodic) and 52 the password (as
// in the heartbeat; the server's proof for a port other than the login's), plus 194 "1" once
// when LoginState's type-check mark is set (the mark is cleared). Login mode
// goes to the message server with retries and waits; periodic mode is sent
// without waiting. Before sending, the contact list's PunchAll runs (a hook).
// Blocking in login mode: up to about 19 s.

#include <cstdint>
#include <stop_token>

#include "net/client_command_dm.h"
#include "net/login_state.h"

namespace corvane::net {

inline constexpr std::int32_t kKeepAliveCode = 15;

enum class KeepAliveMode { kLogin, kPeriodic };

// The record; takes the type-check mark.
Bytes BuildKeepAliveCommand(const std::string& own_account, KeepAliveMode mode, LoginState& state);
// Sends it (see above); in login mode the reply, else empty. The retries of
// login mode (up to 4 under one serial) stop early once stop is requested or
// the program is ending.
Bytes SendKeepAlive(TClientCommandDM& dm, LoginState& state, KeepAliveMode mode,
                    std::stop_token stop = {});

}  // namespace corvane::net
