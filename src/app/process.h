#pragma once
// Ending the own process after a fatal notice and at the end of shutdown.

namespace corvane::app {

// Terminates the process at once with exit code 0: no destructors, no atexit
// handlers, no stdio flush. Never returns.
[[noreturn]] void KillOwnProcess();

}  // namespace corvane::app
