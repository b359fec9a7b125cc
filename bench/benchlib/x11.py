"""A program's window on an X server, driven from outside as a user drives it: found by its
title, its button clicked through XTEST (tools/x11/xpoke, which stamps each click) and closed as
a window manager's close box closes it."""

import os
import subprocess
import sys
import time

from . import Failure

# The end-to-end tests' close box, which stamps the moment its request left.
XCLOSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "window", "tests",
                      "xclose.py")


class Window:
    """The first window titled TITLE that PROCESS (a Popen) maps within TIMEOUT seconds, and the
    centre of its button in the layout at the window's size."""

    def __init__(self, xpoke, env, title, process, timeout):
        self.xpoke, self.env = xpoke, env
        self.id = self._find(title, process, timeout)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.id], env=env,
                                  capture_output=True, text=True, check=True).stdout
        size = dict(line.split("=", 1) for line in geometry.split())
        self.button = subprocess.run([xpoke, "button", size["WIDTH"], size["HEIGHT"]],
                                     capture_output=True, text=True, check=True).stdout.split()

    def _find(self, title, process, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            if process.poll() is not None:
                raise Failure(f"{title!r} exited with status {process.returncode} at start")
            time.sleep(0.02)
        raise Failure(f"no window {title!r} was mapped")

    def click(self, count=1, gap_us=0):
        """Clicks the button COUNT times; returns the time each click was sent.

        The pointer goes to the button first and rests there a moment, as a user's does, so that
        the button's hover repaint is not counted as the click's latency."""
        command = [self.xpoke, "click", self.id, *self.button]
        subprocess.run(command + ["0"], env=self.env, check=True, capture_output=True)
        time.sleep(0.2)
        sent = subprocess.run(command + [str(count), str(gap_us)], env=self.env,
                              capture_output=True, text=True, check=True).stdout.split()
        return [int(stamp) for stamp in sent]

    def close(self):
        """Sends WM_DELETE_WINDOW; returns when it left."""
        return int(subprocess.run([sys.executable, XCLOSE, self.id], env=self.env,
                                  capture_output=True, text=True, check=True).stdout)
