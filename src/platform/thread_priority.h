#pragma once
// Background threads yield to the rest of the program: each lowers its own
// priority one step below where it was started.

namespace corvane::platform {

// One step below the calling thread's current priority (nice value + 1). On
// Linux the nice value of PRIO_PROCESS 0 is the calling thread's own, so only
// this thread changes. Failures are ignored: the thread merely keeps its priority.
void LowerThisThreadPriority();

}  // namespace corvane::platform
