/*
 * Ends the process through _exit, skipping all normal exit handling.
 */
#include "app/process.h"

#include <unistd.h>

namespace corvane::app {

void KillOwnProcess() { _exit(0); }

}  // namespace corvane::app
