#!/usr/bin/env python3
"""Benchmarks the calculator window on an X server of its own and prints one table.

Each sample runs the real window (kevrane-bench-window, the product's KVform with its count
display traced) through one scenario: start-up, idle, a long run, thousands of clicks during the
run, a click at the nesting bound, and the close. A second, short instance measures the close at
depth 1. Samples alternate between the product's waiting pump and the spinning baseline (A B A B
...), and the table gives the median of each figure and the median of the per-pair ratios, so that
a passing load on the machine cannot fake either.

All times are CLOCK_MONOTONIC, which the traced window, the X11 poking tool and this script share.
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

TITLE = "Calculator for Kevrane Reduction Percentage"
# The button's centre as a fraction of the window, from the layout in twips.
BUTTON_X = (1200 + 4095 / 2) / 6525
BUTTON_Y = (360 + 1095 / 2) / 3225


def now():
    return time.monotonic_ns()


def ms(nanoseconds):
    return nanoseconds / 1e6


class Xvfb:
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
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + display
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()


class Program:
    """One instance of the window under measurement."""

    def __init__(self, args, spin, trace_path, env):
        self.args = args
        self.env = env
        self.trace_path = trace_path
        command = [os.path.join(args.build, "bench", "kevrane-bench-window")]
        if spin:
            command.append("--spin")
        command.append(trace_path)
        self.started = now()
        self.process = subprocess.Popen(command, env=env)
        self.pidfd = os.pidfd_open(self.process.pid)
        self.window, self.width, self.height = self._find_window()

    def _find_window(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                geometry = subprocess.run(
                    ["xdotool", "getwindowgeometry", "--shell", found[0]],
                    env=self.env, capture_output=True, text=True, check=True).stdout
                values = dict(line.split("=", 1) for line in geometry.split())
                return found[0], int(values["WIDTH"]), int(values["HEIGHT"])
            time.sleep(0.02)
        raise RuntimeError("the window was never mapped")

    def _tasks(self):
        base = f"/proc/{self.process.pid}/task"
        return [os.path.join(base, task) for task in os.listdir(base)]

    def cpu_and_wakeups(self):
        """On-CPU nanoseconds and context switches, summed over the process's threads."""
        cpu = switches = 0
        for task in self._tasks():
            try:
                with open(os.path.join(task, "schedstat")) as stat:
                    cpu += int(stat.read().split()[0])
                with open(os.path.join(task, "status")) as status:
                    for line in status:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt")):
                            switches += int(line.split()[1])
            except FileNotFoundError:
                pass  # a thread that just ended
        return cpu, switches

    def measure_load(self, seconds):
        cpu0, switches0 = self.cpu_and_wakeups()
        wall0 = now()
        time.sleep(seconds)
        cpu1, switches1 = self.cpu_and_wakeups()
        wall = now() - wall0
        return (cpu1 - cpu0) / wall, (switches1 - switches0) / (wall / 1e9)

    def peak_rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmHWM")

    def click(self, count=1, gap_us=0):
        """Clicks the button COUNT times; returns the time each click was sent.

        The pointer goes to the button first and rests there a moment, as a user's does, so that
        the button's hover repaint is not counted as the click's latency."""
        if count:
            self.click(0)
            time.sleep(0.2)
        x = int(self.width * BUTTON_X)
        y = int(self.height * BUTTON_Y)
        sent = subprocess.run(
            [self.args.xpoke, "click", self.window, str(x), str(y), str(count), str(gap_us)],
            env=self.env, capture_output=True, text=True, check=True).stdout.split()
        return [int(stamp) for stamp in sent]

    def close(self):
        """Sends WM_DELETE_WINDOW; returns nanoseconds to the process's exit, and its status."""
        sent = int(subprocess.run([self.args.xpoke, "close", self.window], env=self.env,
                                  capture_output=True, text=True, check=True).stdout)
        ready, _, _ = select.select([self.pidfd], [], [], 10)
        exited = now()
        if not ready:
            self.process.kill()
            raise RuntimeError("the program did not exit after the close request")
        os.close(self.pidfd)
        return exited - sent, self.process.wait()

    def wait_until_counting(self, generations=10, timeout=120):
        """Waits until the run has counted GENERATIONS since it last restarted, which means the
        program has worked through every click sent before."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            counts = [text for _, event, text in self.trace() if event == "count"]
            if counts and int(counts[-1]) >= generations:
                return
            time.sleep(0.1)
        raise RuntimeError("the run never settled after the clicks")

    def trace(self):
        events = []
        with open(self.trace_path) as trace:
            for line in trace:
                if not line.endswith("\n"):
                    break  # still being written
                stamp, event, *text = line.split()
                events.append((int(stamp), event, text[0] if text else ""))
        return events


def first_count_after(events, moment, text="1"):
    for stamp, event, shown in events:
        if event == "count" and shown == text and stamp >= moment:
            return stamp
    raise RuntimeError("no generation 1 shown after the click")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def sample(args, spin, env, workdir, index):
    """One pass of the scenario; returns {figure: value}."""
    figures = {}
    trace_path = os.path.join(workdir, f"trace-{index}-{'spin' if spin else 'wait'}.txt")
    program = Program(args, spin, trace_path, env)
    time.sleep(1)
    figures["rss_start"] = program.peak_rss_kib()
    figures["idle_cpu"], _ = program.measure_load(args.idle_seconds)

    run_click = program.click()[0]
    time.sleep(1)
    figures["run_cpu"], figures["run_wakeups"] = program.measure_load(args.run_seconds - 1)
    figures["rss_run"] = program.peak_rss_kib()

    storm = program.click(args.clicks, args.click_gap_us)
    program.wait_until_counting()
    figures["rss_clicks"] = program.peak_rss_kib()
    bound_click = program.click()[0]
    program.wait_until_counting(generations=5)
    figures["close_bound"], status_bound = program.close()
    if status_bound != 0:
        raise RuntimeError(f"exit status {status_bound} at the nesting bound")

    events = program.trace()
    paint = next(stamp for stamp, event, _ in events if event == "paint")
    figures["startup"] = paint - program.started
    figures["latency_depth1"] = first_count_after(events, run_click) - run_click
    figures["latency_bound"] = first_count_after(events, bound_click) - bound_click
    run = [stamp for stamp, event, _ in events if event == "count" and run_click <= stamp < storm[0]]
    intervals = [ms(b - a) for a, b in zip(run, run[1:])]
    figures["pace_mean"] = statistics.fmean(intervals)
    figures["pace_p1"] = percentile(intervals, 0.01)
    figures["pace_p99"] = percentile(intervals, 0.99)
    figures["pace_min"] = min(intervals)
    figures["generations_per_s"] = 1000 / figures["pace_mean"]
    figures["run_wakeups_per_generation"] = figures["run_wakeups"] * figures["pace_mean"] / 1000
    figures["clicks_answered"] = sum(
        1 for stamp, event, shown in events if event == "count" and shown == "1" and stamp >= storm[0])

    # The close at depth 1, in an instance of its own.
    program = Program(args, spin, trace_path + ".depth1", env)
    time.sleep(0.5)
    program.click()
    time.sleep(1)
    figures["close_depth1"], status_depth1 = program.close()
    if status_depth1 != 0:
        raise RuntimeError(f"exit status {status_depth1} at depth 1")
    return figures


# figure, label, unit conversion, format, target test on the waiting median (or None)
ROWS = [
    ("pace_mean", "pace: mean time per generation", lambda v: v, "{:.3f} ms",
     lambda v, r: abs(v - 50) <= 0.5, "within 1% of 50 ms"),
    ("generations_per_s", "pace: generations a second", lambda v: v, "{:.2f}",
     lambda v, r: v >= 19.8, ">= 19.8"),
    ("pace_min", "pace: shortest generation", lambda v: v, "{:.3f} ms",
     lambda v, r: v >= 50, ">= 50 ms"),
    ("pace_p1", "pace: 1st percentile", lambda v: v, "{:.3f} ms", None, ""),
    ("pace_p99", "pace: 99th percentile", lambda v: v, "{:.3f} ms",
     lambda v, r: v < 52, "< 52 ms"),
    ("run_cpu", "CPU while running (of one core)", lambda v: 100 * v, "{:.3f} %",
     lambda v, r: v <= 1 and r >= 50, "<= 1 %, >= 50x less"),
    ("idle_cpu", "CPU while idle (of one core)", lambda v: 100 * v, "{:.4f} %",
     lambda v, r: v < 0.1, "< 0.1 %"),
    ("run_wakeups", "wake-ups a second while running", lambda v: v, "{:.1f}", None, ""),
    ("run_wakeups_per_generation", "wake-ups a generation", lambda v: v, "{:.2f}",
     lambda v, r: v <= 3, "about 2, or fewer"),
    ("rss_start", "peak RSS after start", lambda v: v / 1024, "{:.1f} MiB", None, ""),
    ("rss_run_growth", "peak RSS growth after the long run", lambda v: v / 1024, "{:.2f} MiB",
     lambda v, r: v <= 5, "<= 5 MiB"),
    ("rss_clicks_growth", "peak RSS growth after the clicks", lambda v: v / 1024, "{:.2f} MiB",
     lambda v, r: v <= 5, "<= 5 MiB"),
    ("startup", "start-up to first frame", ms, "{:.1f} ms", lambda v, r: v < 300, "< 300 ms"),
    ("close_depth1", "close to exit, depth 1", ms, "{:.1f} ms", lambda v, r: v < 100, "< 100 ms"),
    ("close_bound", "close to exit, at the bound", ms, "{:.1f} ms",
     lambda v, r: v < 100, "< 100 ms"),
    ("latency_depth1", "click to handler, depth 1", ms, "{:.2f} ms",
     lambda v, r: v < 5, "< 5 ms"),
    ("latency_bound", "click to handler, at the bound", ms, "{:.2f} ms",
     lambda v, r: v < 5, "< 5 ms"),
    ("clicks_answered", "runs started or restarted by the clicks", lambda v: v, "{:.0f}", None, ""),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build directory")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--run-seconds", type=float, default=60)
    parser.add_argument("--idle-seconds", type=float, default=5)
    parser.add_argument("--clicks", type=int, default=10000)
    parser.add_argument("--click-gap-us", type=int, default=1000,
                        help="pause between those clicks: 1000 is a fast auto-clicker; 0 floods "
                             "the X server faster than any program can take the clicks, and "
                             "then measures Qt's queue of them more than the program")
    parser.add_argument("--check", action="store_true",
                        help="exit with status 1 when a target is missed")
    args = parser.parse_args()
    args.xpoke = os.path.join(args.build, "tools", "xpoke")

    samples = {False: [], True: []}
    with Xvfb() as server, tempfile.TemporaryDirectory() as workdir:
        env = dict(os.environ, DISPLAY=server.display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=workdir)
        env.pop("WAYLAND_DISPLAY", None)
        for index in range(args.pairs):
            for spin in (False, True):
                print(f"pair {index + 1}/{args.pairs}: {'spinning' if spin else 'waiting'} ...",
                      file=sys.stderr, flush=True)
                figures = sample(args, spin, env, workdir, index)
                figures["rss_run_growth"] = figures["rss_run"] - figures["rss_start"]
                figures["rss_clicks_growth"] = figures["rss_clicks"] - figures["rss_start"]
                samples[spin].append(figures)

    print(f"Machine: {os.cpu_count()} cores, {os.uname().release}; {args.pairs} pairs, "
          f"runs of {args.run_seconds:g} s, {args.clicks} clicks {args.click_gap_us} us apart; "
          f"medians")
    print()
    print("| figure | product (waits) | product's range | baseline (spins) | spins / waits "
          "| target | met |")
    print("|---|---:|---:|---:|---:|---|---|")
    missed = 0
    for key, label, convert, form, target, target_text in ROWS:
        waits = [convert(s[key]) for s in samples[False]]
        spins = [convert(s[key]) for s in samples[True]]
        ratios = [b / a for a, b in zip(waits, spins) if a]
        wait, spin = statistics.median(waits), statistics.median(spins)
        ratio = statistics.median(ratios) if ratios else float("nan")
        met = ""
        if target is not None:
            ok = target(wait, ratio)
            missed += not ok
            met = "yes" if ok else "NO"
        spread = f"{form.format(min(waits))} – {form.format(max(waits))}"
        print(f"| {label} | {form.format(wait)} | {spread} | {form.format(spin)} | {ratio:.2f} | "
              f"{target_text} | {met} |")
    return 1 if missed and args.check else 0


if __name__ == "__main__":
    sys.exit(main())
