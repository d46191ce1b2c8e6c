/*
 * Lowers the calling thread's priority by one nice step.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>

#include <cerrno>

namespace corvane::platform {

void LowerThisThreadPriority() {
  // getpriority may legitimately return -1, so only errno tells a failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) setpriority(PRIO_PROCESS, 0, current + 1);
}

}  // namespace corvane::platform
