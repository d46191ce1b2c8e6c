# Loaded into gdb by kill_phases.sh: when the program stops at the breakpoint
# the lab set, it gets SIGKILL after AIM_DELAY_MS milliseconds of running on,
# so the kill lands inside the step that breakpoint begins.
import os
import signal
import threading

import gdb

delay_s = float(os.environ.get("AIM_DELAY_MS", "0")) / 1000.0


def on_stop(event):
    if not isinstance(event, gdb.BreakpointEvent):
        return
    pid = gdb.selected_inferior().pid
    print("aimed kill: stopped at the step, SIGKILL in %.1f ms" % (delay_s * 1000.0), flush=True)
    threading.Timer(delay_s, lambda: os.kill(pid, signal.SIGKILL)).start()


gdb.events.stop.connect(on_stop)
