#pragma once
// `corvane-server admin ...`: what an operator does, on the data folder's
// store. Actions that must reach online clients (ban, unban, notice,
// maintenance) are left in the store's admin-action table; a running server
// carries them out within about a second. Prints results on stdout and errors
// in plain words on stderr; returns the exit code (0 done, 1 refused, 2 usage
// error or bad input).

#include <string>
#include <vector>

#include "server_settings.h"

namespace corvane::server {

int RunAdmin(const ServerSettings& settings, const std::vector<std::string>& words);

}  // namespace corvane::server
