#!/usr/bin/env python3
"""Benchmarks the Windows program under Wine against its floors; prints one table.

Each round runs, on one Xvfb server, one program after the other:

  minimal   the least Win32 program that shows what the window shows (two labels updated a pause
            apart on a high-resolution waitable timer, a button whose click restarts them): the
            floor for CPU
  program   the real kevrane-calculator.exe, as users get it, unchanged

and beside each of their runs, over the same seconds, a bare sleeper: a Windows program that wakes
a pause after its previous wake-up on the same kind of timer and does nothing else, the floor for
the pace. The sleeper runs in a Wine prefix of its own, so that the wineserver of the programs'
prefix serves the measured program alone: CPU is the program's process plus that wineserver's,
since under Wine every wait, timer and message crosses it. The pause is the engine's
(kevrane::Engine::kPauseSeconds): the floors take it from there, this driver from the build's
bench/win32/appinfo.json.

The programs write no trace. What they draw reaches the X server, where tools/x11/xframes watches
the window (the DAMAGE extension): each generation repaints the two labels in one burst, and the
bursts' starts are the generations. The run is started by a click on the button (XTEST, through
build-bench/tools/xpoke) and the window closed by WM_DELETE_WINDOW, as a window manager's close
box would, which must end it with status 0.

Wine is not Windows: Wine's wineserver, its timers and its X11 driver are in every figure here,
and none of them says what Windows 10 or 11 would measure.
"""

import contextlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchlib import Failure, now, session  # noqa: E402
from benchlib.displays import Xvfb  # noqa: E402
from benchlib.judge import (Row, cell, compare, format_comparison, median, pace,  # noqa: E402
                            percent)
from benchlib.procstat import measure_load  # noqa: E402
from benchlib.trace import TraceReader  # noqa: E402
from benchlib.x11 import Window  # noqa: E402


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


def frames(stamps, pause_ns):
    """The starts of the bursts of drawing in STAMPS. A generation repaints both labels within a
    millisecond or two, and a pause separates generations: a gap of two fifths of a pause lies
    well between the two."""
    return [stamp for previous, stamp in zip([None] + stamps, stamps)
            if previous is None or stamp - previous > pause_ns * 2 // 5]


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
        window = Window(args.xpoke, display.env, title, program.process, 30)
        watched = TraceReader(base + ".frames")
        watcher = subprocess.Popen([args.xframes, window.id, watched.path], env=display.env)
        time.sleep(1)  # the window has drawn itself and rests
        window.click()
        time.sleep(1)  # the run settles

        sleeper_before = len(sleeper_trace.stamps("count"))
        start = now()
        (cpu, _), (server_cpu, _), (x_cpu, _) = measure_load(
            [program.pid, programs.pid, display.server.pid], args.run_seconds)
        end = now()
        sleeper_counts = sleeper_trace.stamps("count")[sleeper_before:]

        seen = [stamp for stamp in frames(watched.stamps("frame"), args.pause_ns)
                if start <= stamp < end]
        figures = dict(pace(seen), run_cpu=cpu + server_cpu, program_cpu=cpu,
                       server_cpu=server_cpu, x_cpu=x_cpu)
        figures["alongside"] = pace(sleeper_counts)

        window.close()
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


# The "sleeper" rows compare with the sleeper beside the same run, the others with the minimal
# Win32 program of the same round.
ROWS = [
    Row("generations_per_s", "pace: generations a second", "sleeper", "{:.3f}",
        judge=lambda v, f, r, m: r >= 0.995, target=">= 0.995x floor"),
    Row("pace_mean", "pace: mean time per generation", "sleeper", "{:.3f} ms"),
    Row("pace_min", "pace: shortest generation", "sleeper", "{:.3f} ms"),
    Row("pace_p99", "pace: 99th percentile", "sleeper", "{:.3f} ms"),
    Row("run_cpu", "CPU while running: the program and its wineserver (of one core)", "minimal",
        "{:.3f} %", percent, judge=lambda v, f, r, m: r <= 1.1, target="<= 1.1x floor"),
    Row("program_cpu", "CPU while running: the program's process", "minimal", "{:.3f} %",
        percent),
    Row("server_cpu", "CPU while running: its wineserver", "minimal", "{:.3f} %", percent),
    Row("x_cpu", "X server's CPU meanwhile", "minimal", "{:.3f} %", percent),
    Row("close_status", "exit status after WM_DELETE_WINDOW", "minimal", "{:.0f}"),
]


def table(samples):
    lines = ["| figure | floor | target | floor | program | program / floor | minimal Win32 "
             "program | met |",
             "|---|---|---|---:|---:|---:|---:|---|"]
    missed = []
    for row in ROWS:
        def values(variant, alongside=False, row=row):
            return [row.convert((s["alongside"] if alongside else s)[row.key])
                    for s in samples[variant]]

        program = values("program")
        minimal = values("minimal")
        if row.floor == "sleeper":
            floor = values("program", alongside=True)
            # The minimal program against the sleeper beside its own run.
            own_floor = compare(row, minimal, values("minimal", alongside=True))
            minimal_text = f"{cell(row, minimal)} ({format_comparison(row, own_floor)})"
            floor_label = "bare sleeper"
        else:
            floor = minimal
            minimal_text = ""
            floor_label = "minimal Win32"
        ratio = compare(row, program, floor)
        met = ""
        if row.judge is not None:
            medians = {"program": median(program), "minimal": median(minimal)}
            ok = ratio is not None and row.judge(median(program), median(floor), ratio, medians)
            met = "yes" if ok else "NO"
            if not ok:
                missed.append(row.label)
        lines.append(f"| {row.label} | {floor_label} | {row.target} | {cell(row, floor)} | "
                     f"{cell(row, program)} | {format_comparison(row, ratio)} | {minimal_text} | "
                     f"{met} |")
    return lines, missed


def main():
    parser = session.parser(
        __doc__,
        "Targets: the pace >= 0.995x the sleeper's beside the same run, CPU (the program and its "
        "wineserver) <= 1.1x the minimal Win32 program's. Without --check they are shown, not "
        "enforced.")
    parser.add_argument("--build", required=True,
                        help="the native build directory (its tools/xpoke and tools/xframes)")
    parser.add_argument("--windows-build", required=True,
                        help="the cross build directory (the program and bench/win32)")
    args = session.parse(parser)
    args.xpoke = os.path.join(args.build, "tools", "xpoke")
    args.xframes = os.path.join(args.build, "tools", "xframes")
    bench = os.path.join(args.windows_build, "bench", "win32")
    args.minimal = os.path.join(bench, "kevrane-bench-win32-minimal.exe")
    args.sleeper = os.path.join(bench, "kevrane-bench-win32-sleeper.exe")
    args.program = os.path.join(args.windows_build, "window", "win32", "kevrane-calculator.exe")
    args.appinfo = session.appinfo(bench)
    args.pause_ns = round(1e9 * args.appinfo["pause_seconds"])

    began = time.monotonic()
    samples = {"minimal": [], "program": []}
    with session.trace_folder(args.keep_traces, "kevrane-wine-", samples) as workdir, \
            contextlib.ExitStack() as stack:
        display = stack.enter_context(Xvfb())
        wine = os.path.join(args.windows_build, "bench-wine")
        prefixes = (stack.enter_context(WinePrefix(os.path.join(wine, "programs"), display)),
                    stack.enter_context(WinePrefix(os.path.join(wine, "sleeper"), display)))
        for index in range(args.rounds):
            for variant in ("minimal", "program"):
                samples[variant].append(one_run(args, display, prefixes, variant, workdir, index))

    lines, missed = table(samples)
    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    return session.report(
        f"{wine_version} (64-bit prefixes), Xvfb at 96 dpi, no window manager; {args.rounds} "
        f"rounds, runs of {args.run_seconds:g} s; medians over the rounds, ratios are medians of "
        f"the per-round ratios; took {time.monotonic() - began:.0f} s",
        lines, missed, args.check)


if __name__ == "__main__":
    session.run(main)
