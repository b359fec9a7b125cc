"""The display servers that the benchmark's programs run on, each its own for one invocation."""

import os
import shutil
import subprocess
import tempfile
import time

from . import Failure


class Xvfb:
    name = "X11"
    clicks = True
    physical = "kevrane-bench-xlib"

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        self.runtime = tempfile.mkdtemp(prefix="kevrane-bench-x11-")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("WAYLAND_DISPLAY", None)
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Weston:
    """A headless Weston 10 with the pixman renderer, its socket in a runtime dir of its own."""
    name = "Wayland"
    clicks = False
    physical = "kevrane-bench-wayland"

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="kevrane-bench-wayland-")
        os.chmod(self.runtime, 0o700)
        socket = f"kevrane-bench-{os.getpid()}"
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        self.server = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={socket}",
             "--idle-time=0"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(self.runtime, socket)):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise Failure("weston did not start; its log: "
                              + open(os.path.join(self.runtime, "weston.log")).read())
            time.sleep(0.05)
        time.sleep(0.5)  # its shell client maps the desktop before our windows come
        self.env = dict(env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
