#pragma once
// Fresh identifiers for transfers, offers and database rows.

#include <chrono>
#include <string>

namespace corvane::app {

// A random (version 4) GUID in upper case with braces,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; when the system has no random
// source, TimeStampId of now. Safe from any thread.
std::string NewUniqueId();

// The local time as "yyyymmddhhnnsszzz" (zzz: milliseconds).
std::string TimeStampId(std::chrono::system_clock::time_point when);

}  // namespace corvane::app
