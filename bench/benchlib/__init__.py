"""What the benchmark's three drivers share (bench/driver.py, bench/win32/driver.py and
bench/web/driver.py), a job a module:

  displays   the X server and the Wayland compositor that a run of the benchmark starts
  x11        a window found by its title, clicked and closed from outside, as a user would
  procstat   what /proc says a process and its threads spent: CPU and context switches
  trace      the programs' traces, read while they grow
  judge      the figures' statistics, a figure against its floor, and the verdicts
  session    what every driver does around its rounds: the build's facts, the folder for the
             traces, the report and the exit status

All times are CLOCK_MONOTONIC nanoseconds, which the traced programs and the X11 tools share.
"""

import time


class Failure(RuntimeError):
    """The benchmark could not measure: the driver says why and exits with status 2."""


def now():
    return time.monotonic_ns()


def ms(nanoseconds):
    return nanoseconds / 1e6
