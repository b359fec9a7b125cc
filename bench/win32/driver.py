#!/usr/bin/env python3
"""Benchmarks the Windows program under Wine against its floors; prints one table.

Each round runs, on one Xvfb server, one program after the other:

  minimal   the least Win32 program that shows what the window shows (two labels updated on a
            high-resolution waitable timer every 50 ms, a button whose click restarts them): the
            floor for CPU
  program   the real kevrane-calculator.exe, as users get it, unchanged

and beside each of their runs, over the same seconds, a bare sleeper: a Windows program that wakes
at its previous wake-up + 50 ms on the same kind of timer and does nothing else, the floor for the
pace. The sleeper runs in a Wine prefix of its own, so that the wineserver of the programs' prefix
serves the measured program alone: CPU is the program's process plus that wineserver's, since
under Wine every wait, timer and message crosses it.

The programs write no trace. What they draw reaches the X server, where tools/x11/xframes watches
the window (the DAMAGE extension): each generation repaints the two labels in one burst, and the
bursts' starts are the generations. The run is started by a click on the button (XTEST, through
build-bench/tools/xpoke) and the window closed by WM_DELETE_WINDOW, as a window manager's close
box would, which must end it with status 0.

Wine is not Windows: Wine's wineserver, its timers and its X11 driver are in every figure here,
and none of them says what Windows 10 or 11 would measure.
"""

import argparse
import contextlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from driver import (XCLOSE, Failure, TraceReader, Xvfb, median, measure_load, ms,  # noqa: E402
                    now, percentile)

# A generation repaints both labels within a millisecond or two; 50 ms separate generations.
BURST_GAP_NS = 20_000_000


class WinePrefix:
    """A Wine prefix in FOLDER with its own wineserver, started here so that its PID is known."""

    def __init__(self, folder, display):
        self.folder = os.path.abspath(folder)
        self.env = dict(display.env, WINEPREFIX=self.folder, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d")

    def __enter__(self):
        if not os.path.exists(os.path.join(self.folder, "system.reg")):
            os.makedirs(os.path.dirname(self.folder), exist_ok=True)
            # wineboot's status says nothing about the prefix; its registry does.
            subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, check=True)
            if not os.path.exists(os.path.join(self.folder, "system.reg")):
                raise Failure(f"wineboot made no prefix in {self.folder}")
        self.server = subprocess.Popen(["wineserver", "--foreground", "--persistent"],
                                       env=self.env)
        # The server works in the folder of its socket, which clients look for.
        socket = f"/proc/{self.server.pid}/cwd/socket"
        deadline = time.monotonic() + 20
        while not os.path.exists(socket):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"the wineserver of {self.folder} did not start")
            time.sleep(0.02)
        self.pid = self.server.pid
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        self.server.wait()

    @staticmethod
    def windows_path(path):
        """The path of a Unix file as Wine's drive Z: shows it."""
        return "Z:" + path.replace("/", "\\")


class Running:
    """A Windows program running under Wine."""

    def __init__(self, prefix, command):
        self.process = subprocess.Popen(["wine", *command], env=prefix.env,
                                        stdout=subprocess.DEVNULL)
        self.pid = self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def find_window(display, title, running):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=display.env, capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        if running.process.poll() is not None:
            raise Failure(f"{title!r} exited with status {running.process.returncode} at start")
        time.sleep(0.05)
    raise Failure(f"no window {title!r} was mapped")


def frames(stamps):
    """The starts of the bursts of drawing in STAMPS."""
    return [stamp for previous, stamp in zip([None] + stamps, stamps)
            if previous is None or stamp - previous > BURST_GAP_NS]


def pace(stamps):
    intervals = [ms(b - a) for a, b in zip(stamps, stamps[1:])]
    if len(intervals) < 10:
        raise Failure(f"only {len(stamps)} generations seen during the run")
    mean = statistics.fmean(intervals)
    return {"generations_per_s": 1000 / mean, "pace_mean": mean, "pace_min": min(intervals),
            "pace_p99": percentile(intervals, 0.99)}


def one_run(args, display, prefixes, variant, workdir, index):
    """Starts VARIANT and a sleeper beside it, clicks its button, measures the run, closes it."""
    programs, sleepers = prefixes
    title = args.appinfo["minimal_title" if variant == "minimal" else "title"]
    exe = args.minimal if variant == "minimal" else args.program
    base = os.path.join(workdir, f"{variant}-{index}")
    sleeper_trace = TraceReader(base + ".sleeper")
    sleeper = Running(sleepers, [args.sleeper, WinePrefix.windows_path(sleeper_trace.path)])
    program = Running(programs, [exe])
    watcher = None
    try:
        window = find_window(display, title, program)
        watched = TraceReader(base + ".frames")
        watcher = subprocess.Popen([args.xframes, window, watched.path], env=display.env)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  env=display.env, capture_output=True, text=True,
                                  check=True).stdout
        size = dict(line.split("=", 1) for line in geometry.split())
        button = subprocess.run([args.xpoke, "button", size["WIDTH"], size["HEIGHT"]],
                                capture_output=True, text=True, check=True).stdout.split()
        time.sleep(1)  # the window has drawn itself and rests
        subprocess.run([args.xpoke, "click", window, *button, "0"], env=display.env, check=True,
                       capture_output=True)
        time.sleep(0.2)
        subprocess.run([args.xpoke, "click", window, *button, "1"], env=display.env, check=True,
                       capture_output=True)
        time.sleep(1)  # the run settles

        sleeper_before = len(sleeper_trace.stamps("count"))
        start = now()
        (cpu, _), (server_cpu, _), (x_cpu, _) = measure_load(
            [program.pid, programs.pid, display.server.pid], args.run_seconds)
        end = now()
        sleeper_counts = sleeper_trace.stamps("count")[sleeper_before:]

        seen = [stamp for stamp in frames(watched.stamps("frame")) if start <= stamp < end]
        figures = dict(pace(seen), run_cpu=cpu + server_cpu, program_cpu=cpu,
                       server_cpu=server_cpu, x_cpu=x_cpu)
        figures["alongside"] = pace(sleeper_counts)

        subprocess.run([sys.executable, XCLOSE, window], env=display.env, check=True,
                       capture_output=True)
        try:
            figures["close_status"] = program.process.wait(timeout=10)
        except subprocess.TimeoutExpired as expired:
            raise Failure(f"{title!r} did not exit after the close") from expired
        if figures["close_status"] != 0:
            raise Failure(f"{title!r} exited with status {figures['close_status']} on the close")
        return figures
    finally:
        program.stop()
        sleeper.stop()
        if watcher is not None:
            watcher.terminate()
            watcher.wait()


# key, label, form, convert, target: (text, judge(ratio)) or None; "sleeper" rows compare with
# the sleeper beside the same run, the others with the minimal Win32 program of the same round.
ROWS = [
    ("generations_per_s", "pace: generations a second", "sleeper", "{:.3f}", None,
     (">= 0.995x floor", lambda r: r >= 0.995)),
    ("pace_mean", "pace: mean time per generation", "sleeper", "{:.3f} ms", None, None),
    ("pace_min", "pace: shortest generation", "sleeper", "{:.3f} ms", None, None),
    ("pace_p99", "pace: 99th percentile", "sleeper", "{:.3f} ms", None, None),
    ("run_cpu", "CPU while running: the program and its wineserver (of one core)", "minimal",
     "{:.3f} %", 100, ("<= 1.1x floor", lambda r: r <= 1.1)),
    ("program_cpu", "CPU while running: the program's process", "minimal", "{:.3f} %", 100,
     None),
    ("server_cpu", "CPU while running: its wineserver", "minimal", "{:.3f} %", 100, None),
    ("x_cpu", "X server's CPU meanwhile", "minimal", "{:.3f} %", 100, None),
    ("close_status", "exit status after WM_DELETE_WINDOW", "minimal", "{:.0f}", None, None),
]


def table(samples):
    lines = ["| figure | floor | target | floor | program | program / floor | minimal Win32 "
             "program | met |",
             "|---|---|---|---:|---:|---:|---:|---|"]
    missed = []
    for key, label, floor_name, form, scale, target in ROWS:
        def value(sample, key=key, scale=scale):
            return sample[key] * (scale or 1)

        program = [value(s) for s in samples["program"]]
        minimal = [value(s) for s in samples["minimal"]]
        if floor_name == "sleeper":
            floor = [value(s["alongside"]) for s in samples["program"]]
            # The minimal program against the sleeper beside its own run.
            minimal_ratio = median([m / value(s["alongside"])
                                    for m, s in zip(minimal, samples["minimal"])])
            minimal_text = f"{form.format(median(minimal))} ({minimal_ratio:.3f}x)"
            floor_label = "bare sleeper"
        else:
            floor = minimal
            minimal_text = ""
            floor_label = "minimal Win32"
        ratios = [p / f for p, f in zip(program, floor) if f]
        ratio = median(ratios)
        met = ""
        if target is not None:
            met = "yes" if ratio is not None and target[1](ratio) else "NO"
            if met == "NO":
                missed.append(label)
        lines.append(f"| {label} | {floor_label} | {target[0] if target else ''} | "
                     f"{form.format(median(floor))} | {form.format(median(program))} | "
                     f"{'' if ratio is None else f'{ratio:.3f}x'} | {minimal_text} | {met} |")
    return lines, missed


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Targets: the pace >= 0.995x the sleeper's beside the same run, CPU (the program "
               "and its wineserver) <= 1.1x the minimal Win32 program's. Without --check they "
               "are shown, not enforced.")
    parser.add_argument("--build", required=True,
                        help="the native build directory (its tools/xpoke and tools/xframes)")
    parser.add_argument("--windows-build", required=True,
                        help="the cross build directory (the program and bench/win32)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds (default 3)")
    parser.add_argument("--run-seconds", type=float, default=30,
                        help="length of each run, pace and CPU (default 30)")
    parser.add_argument("--keep-traces", metavar="DIR",
                        help="write the traces into DIR and keep them, with every round's "
                             "figures in DIR/figures.json")
    parser.add_argument("--check", action="store_true",
                        help="exit with status 1 when a target is missed")
    args = parser.parse_args()
    if args.run_seconds < 2 or args.rounds < 1:
        parser.error("--run-seconds must be at least 2 and --rounds at least 1")
    args.xpoke = os.path.join(args.build, "tools", "xpoke")
    args.xframes = os.path.join(args.build, "tools", "xframes")
    bench = os.path.join(args.windows_build, "bench", "win32")
    args.minimal = os.path.join(bench, "kevrane-bench-win32-minimal.exe")
    args.sleeper = os.path.join(bench, "kevrane-bench-win32-sleeper.exe")
    args.program = os.path.join(args.windows_build, "window", "win32", "kevrane-calculator.exe")
    with open(os.path.join(bench, "appinfo.json")) as appinfo:
        args.appinfo = json.load(appinfo)

    began = time.monotonic()
    samples = {"minimal": [], "program": []}
    with contextlib.ExitStack() as stack:
        if args.keep_traces:
            os.makedirs(args.keep_traces, exist_ok=True)
            workdir = args.keep_traces
        else:
            memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
            workdir = stack.enter_context(tempfile.TemporaryDirectory(prefix="kevrane-wine-",
                                                                      dir=memory))
        display = stack.enter_context(Xvfb())
        wine = os.path.join(args.windows_build, "bench-wine")
        prefixes = (stack.enter_context(WinePrefix(os.path.join(wine, "programs"), display)),
                    stack.enter_context(WinePrefix(os.path.join(wine, "sleeper"), display)))
        try:
            for index in range(args.rounds):
                for variant in ("minimal", "program"):
                    samples[variant].append(
                        one_run(args, display, prefixes, variant, workdir, index))
        finally:
            if args.keep_traces:
                with open(os.path.join(workdir, "figures.json"), "w") as kept:
                    json.dump(samples, kept, indent=1)

    lines, missed = table(samples)
    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    print(f"Machine: {os.cpu_count()} cores, {os.uname().release}; {wine_version} (64-bit "
          f"prefixes), Xvfb at 96 dpi, no window manager; {args.rounds} rounds, runs of "
          f"{args.run_seconds:g} s; medians over the rounds, ratios are medians of the per-round "
          f"ratios; took {time.monotonic() - began:.0f} s")
    print()
    print("\n".join(lines))
    if missed:
        print(file=sys.stderr)
        print("missed: " + "; ".join(missed), file=sys.stderr)
    return 1 if missed and args.check else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"driver.py: {failure}", file=sys.stderr)
        sys.exit(2)
