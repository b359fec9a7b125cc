#!/usr/bin/env python3
"""Benchmarks the calculator window against its floors on X11 and on Wayland; prints one table.

Each round runs, on each display, one program after the other:

  minimal   the least Qt Widgets program that shows what the window shows (two labels updated a
            pause apart by a precise timer, a button whose click restarts them): the floor for
            CPU, start-up, the close and the click's way to its handler
  timerfd   the real window (kevrane-bench-window, the program's KVform, traced) with the Linux
            pump, the build's default, through the whole scenario
  timer     the same window with the portable pump: its pace and CPU
  spin      the same window with a pause that never sleeps: the baseline that CPU must stay far
            below
  physical  the physical floor: a client of the display server with no toolkit that draws the two
            texts a pause apart and wakes once a generation (kevrane-bench-xlib on X11, core Xlib;
            kevrane-bench-wayland on Wayland, wl_shm buffers): what any program showing them
            costs at least

and beside each of their runs, over the same seconds, a bare sleeper: a process that wakes a pause
after its previous wake-up and does nothing else, the floor for the pace. A virtual machine's
late timer interrupts come in stretches of seconds, so only a sleeper of the same seconds gives
the 99th percentile a floor; it costs the machine one wake-up a pause. The pause is the engine's
(kevrane::Engine::kPauseSeconds): the floors take it from there, the targets from the build's
bench/appinfo.json.

So a load that passes over the machine moves a program and its floors alike. Every target is a
ratio against the floor of the same round (the median over the rounds), except the few that
are absolute.

On X11 (Xvfb) the clicks are real: XTEST through the server, and the close is WM_DELETE_WINDOW.
Wayland (a headless Weston) takes no synthetic input from outside, so there each program clicks
its own button some time after its first frame (--start-after-ms) and the close is SIGTERM, which
closes the window the way its close box does.

All times are CLOCK_MONOTONIC, which the traced programs, the X11 poking tool and this script
share.
"""

import contextlib
import os
import select
import signal
import subprocess
import sys
import time

from benchlib import Failure, ms, now, session
from benchlib.displays import Weston, Xvfb
from benchlib.judge import (Row, cell, compare, format_comparison, kib_to_mib, median, pace,
                            percent, pooled)
from benchlib.procstat import measure_load
from benchlib.trace import TraceReader
from benchlib.x11 import Window


class Program:
    """One running instance of a traced program."""

    live = set()

    def __init__(self, args, display, variant, trace_path, start_after_ms=None):
        command = {
            "sleeper": [os.path.join(args.build, "bench", "kevrane-bench-sleeper")],
            "minimal": [os.path.join(args.build, "bench", "kevrane-bench-minimal")],
            "physical": [os.path.join(args.build, "bench", display.physical)],
        }.get(variant, [os.path.join(args.build, "bench", "kevrane-bench-window"),
                        "--pump", variant])
        if start_after_ms is not None:
            command += ["--start-after-ms", str(start_after_ms)]
        command.append(trace_path)
        self.trace = TraceReader(trace_path)
        self.started = now()
        self.process = subprocess.Popen(command, env=display.env)
        Program.live.add(self)
        self.pid = self.process.pid
        self.pidfd = os.pidfd_open(self.pid)
        self.window = None
        if variant != "sleeper":
            self.first_frame = self._wait_for("paint", 0, 20, "the window never showed")
            if display.clicks and variant != "physical":
                title = args.appinfo["minimal_title" if variant == "minimal" else "title"]
                self.window = Window(args.xpoke, display.env, title, self.process, 20)

    def _wait_for(self, event, after, timeout, complaint):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.trace.stamps(event, after)
            if found:
                return found[0]
            if self.process.poll() is not None:
                raise Failure(f"{complaint}: it exited with status {self.process.returncode}")
            time.sleep(0.005)
        raise Failure(complaint)

    def peak_rss_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise Failure("no VmHWM")

    def handled(self, sent, timeout=10):
        """When the handler of the click sent at SENT started."""
        return self._wait_for("click", sent, timeout, "a click never reached the handler")

    def wait_until_counting(self, generations, timeout=120):
        """Waits until the innermost run has counted GENERATIONS since it last (re)started, which
        means the program has worked through every click sent before."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            counts = [fields[0] for _, event, fields in self.trace.read() if event == "count"]
            if counts and int(counts[-1]) >= generations:
                return
            time.sleep(0.05)
        raise Failure("the run never settled")

    def close(self):
        """Closes the window (WM_DELETE_WINDOW on X11, SIGTERM elsewhere); returns nanoseconds to
        the process's exit."""
        if self.window is not None:
            sent = self.window.close()
        else:
            sent = now()
            self.process.send_signal(signal.SIGTERM)
        return self._exited(sent)

    def stop(self):
        """Ends a process that has no window to close."""
        self.process.send_signal(signal.SIGTERM)
        self._exited(now(), expect_success=False)

    def _exited(self, sent, expect_success=True):
        ready, _, _ = select.select([self.pidfd], [], [], 10)
        exited = now()
        if not ready:
            self.kill()
            raise Failure("the program did not exit after the close")
        os.close(self.pidfd)
        status = self.process.wait()
        Program.live.discard(self)
        if expect_success and status != 0:
            raise Failure(f"exit status {status} after the close")
        return exited - sent

    def kill(self):
        self.process.kill()
        self.process.wait()
        Program.live.discard(self)


def start_of_run_ms(args):
    """When a program that clicks itself does so: after the idle measurement."""
    return int(1000 * (args.settle_seconds + args.idle_seconds) + 300)


@contextlib.contextmanager
def sleeper_alongside(args, display, trace_path):
    """A bare sleeper for the seconds of a run: the pace's floor under the same load."""
    sleeper = Program(args, display, "sleeper", trace_path + ".sleeper")
    try:
        yield sleeper
    finally:
        if sleeper in Program.live:
            sleeper.stop()


def measure_run(program, sleeper, display, run_start, seconds, figures):
    """CPU, wake-ups and pace of the run that started at RUN_START, and the sleeper's over the
    same seconds, which go into figures["alongside"]."""
    time.sleep(1)  # the run settles
    (cpu, wakeups), (server_cpu, _), (sleeper_cpu, sleeper_wakeups) = measure_load(
        [program.pid, display.server.pid, sleeper.pid], seconds - 1)
    run_end = now()
    figures.update(run_cpu=cpu, run_wakeups=wakeups, server_cpu=server_cpu)
    figures.update(pace(program.trace.stamps("count", run_start, run_end)))
    figures["alongside"] = dict(run_cpu=sleeper_cpu, run_wakeups=sleeper_wakeups,
                                **pace(sleeper.trace.stamps("count", run_start, run_end)))


def start_run(program, display, figures):
    """Starts the run (a click from outside, or waits for the program's own); returns its start."""
    if display.clicks:
        sent = program.window.click()[0]
        handled = program.handled(sent)
        figures.setdefault("latency_depth1", []).append(handled - sent)
        return handled
    return program.handled(0, timeout=60)


def sample_window(args, display, variant, trace_path):
    """The whole scenario, for the program's default pump and for the minimal Qt floor."""
    figures = {"startup": [], "close_depth1": []}
    self_start = None if display.clicks else start_of_run_ms(args)
    program = Program(args, display, variant, trace_path, self_start)
    try:
        figures["startup"].append(program.first_frame - program.started)
        time.sleep(args.settle_seconds)
        figures["rss_start"] = program.peak_rss_kib()
        (figures["idle_cpu"], _), = measure_load([program.pid], args.idle_seconds)
        idle_end = now()

        with sleeper_alongside(args, display, trace_path) as sleeper:
            run_start = start_run(program, display, figures)
            if run_start < idle_end:
                raise Failure("the run started during the idle measurement; the machine is too "
                              "slow for --start-after-ms")
            measure_run(program, sleeper, display, run_start, args.run_seconds, figures)
        figures["rss_run"] = program.peak_rss_kib()

        if display.clicks:
            storm = program.window.click(args.clicks, args.click_gap_us)
            program.wait_until_counting(10)
            figures["rss_clicks"] = program.peak_rss_kib()
            bound = program.window.click(args.bound_clicks, 150_000)
            figures["latency_bound"] = [program.handled(sent) - sent for sent in bound]
            program.wait_until_counting(5)
            figures.update(clicks_figures(program.trace, storm, bound[0]))
            figures["close_bound"] = program.close()
        else:
            figures["close_depth1"].append(program.close())
    finally:
        if program in Program.live:
            program.kill()

    # Short lives: start-up, a click at depth 1 and the close at depth 1 a few more times.
    for index in range(args.starts):
        figures_short = {}
        program = Program(args, display, variant, f"{trace_path}.short{index}",
                          None if display.clicks else 200)
        try:
            figures["startup"].append(program.first_frame - program.started)
            start_run(program, display, figures_short)
            program.wait_until_counting(5)
            figures["close_depth1"].append(program.close())
        finally:
            if program in Program.live:
                program.kill()
        figures.setdefault("latency_depth1", []).extend(figures_short.get("latency_depth1", []))
    return figures


def clicks_figures(trace, storm, after_storm):
    """What the flood of clicks did, from the handler's entries in the trace."""
    events = trace.read()
    clicks = [(stamp, int(fields[0])) for stamp, event, fields in events
              if event == "click" and storm[0] <= stamp < after_storm]
    deepest = max(int(fields[1]) for stamp, event, fields in events if event == "count")
    return {
        "clicks_sent": len(storm),
        "clicks_delivered": len(clicks),
        # A click at the deepest level reached could only restart the innermost run: had it
        # nested, a deeper run would have shown its count.
        "deepest": deepest,
        "restarts": sum(1 for _, depth in clicks if depth == deepest),
        "backlog": clicks[-1][0] - storm[-1] if clicks else None,
    }


def sample_pump(args, display, variant, trace_path, seconds):
    """A shorter scenario for the portable pump and the spinning baseline: the run and the close."""
    figures = {"startup": [], "close_depth1": []}
    program = Program(args, display, variant, trace_path, None if display.clicks else 200)
    try:
        figures["startup"].append(program.first_frame - program.started)
        with sleeper_alongside(args, display, trace_path) as sleeper:
            run_start = start_run(program, display, figures)
            measure_run(program, sleeper, display, run_start, seconds, figures)
        figures["close_depth1"].append(program.close())
    finally:
        if program in Program.live:
            program.kill()
    return figures


def sample_physical(args, display, trace_path):
    """The physical floor counts from its first frame on: its run, then the end by a signal."""
    figures = {}
    program = Program(args, display, "physical", trace_path)
    try:
        with sleeper_alongside(args, display, trace_path) as sleeper:
            measure_run(program, sleeper, display, program.first_frame,
                        min(args.spin_seconds, args.run_seconds), figures)
        figures["rss_start"] = program.peak_rss_kib()
        program.stop()
    finally:
        if program in Program.live:
            program.kill()
    return figures


def one_round(args, display, workdir, index, samples):
    plan = [("minimal", lambda path: sample_window(args, display, "minimal", path)),
            ("timerfd", lambda path: sample_window(args, display, "timerfd", path)),
            ("timer", lambda path: sample_pump(args, display, "timer", path, args.run_seconds)),
            ("spin", lambda path: sample_pump(args, display, "spin", path,
                                              min(args.spin_seconds, args.run_seconds))),
            ("physical", lambda path: sample_physical(args, display, path))]
    for variant, run in plan:
        print(f"round {index + 1}/{args.rounds}, {display.name}: {variant} ...", file=sys.stderr,
              flush=True)
        figures = run(os.path.join(workdir, f"trace-{display.name}-{index}-{variant}.txt"))
        for key in ("rss_run", "rss_clicks"):
            if key in figures:
                figures[key + "_growth"] = figures[key] - figures["rss_start"]
        for run in (figures, figures.get("alongside", {})):
            if "run_cpu" in run and "pace_mean" in run:
                run["cpu_per_generation"] = run["run_cpu"] * run["pace_mean"] * 1e3
                run["run_wakeups_per_generation"] = run["run_wakeups"] * run["pace_mean"] / 1e3
        samples.setdefault(display.name, {}).setdefault(variant, []).append(figures)


def display_target(display):
    """Targets that differ between the displays, by row key: (judge, target text).

    On Wayland Qt's own plugin wakes its threads several times a frame (frame callbacks, buffer
    releases), so that the minimal Qt program alone is above what X11 allows; there those
    limits hold only where that program meets them itself."""
    if display == "X11":
        return {
            "run_cpu_spin": (lambda v, f, r, m: r >= 50, ">= 50x below the floor"),
            "cpu_per_generation": (lambda v, f, r, m: r <= 0.85, "<= 0.85x floor"),
            "run_wakeups_per_generation": (lambda v, f, r, m: v <= 3, "about 2, or fewer"),
        }
    return {
        "cpu_per_generation": (lambda v, f, r, m: r <= 0.95, "<= 0.95x floor"),
        "run_cpu_spin": (lambda v, f, r, m: r >= 50 or f < 50 * m["minimal"],
                         ">= 50x below the floor, where the minimal Qt program is"),
        "run_wakeups_per_generation": (lambda v, f, r, m: v <= 3 or v <= 1.2 * f,
                                       "about 2, or fewer; <= 1.2x floor if the floor is above"),
    }


def rows(pause_ms):
    """The table's rows; judge="display" means that the target differs between the displays
    (display_target)."""
    return [
        Row("generations_per_s", "pace: generations a second", "sleeper", "{:.3f}",
            judge=lambda v, f, r, m: r >= 0.995, target=">= 0.995x floor"),
        Row("pace_mean", "pace: mean time per generation", "sleeper", "{:.3f} ms"),
        Row("pace_min", "pace: shortest generation", "sleeper", "{:.3f} ms",
            judge=lambda v, f, r, m: v >= pause_ms, target=f">= {pause_ms:g} ms"),
        Row("pace_p1", "pace: 1st percentile", "sleeper", "{:.3f} ms"),
        Row("pace_p99", "pace: 99th percentile", "sleeper", "{:.3f} ms", difference=True,
            judge=lambda v, f, r, m: r <= 0.5, target="<= floor + 0.5 ms"),
        Row("run_cpu", "CPU while running (of one core)", "minimal", "{:.3f} %", percent,
            judge=lambda v, f, r, m: r <= 1.1, target="<= 1.1x floor"),
        Row("run_cpu", "CPU while running, against the spinning baseline", "spin", "{:.3f} %",
            percent, inverse=True, judge="display", name="run_cpu_spin"),
        Row("cpu_per_generation", "CPU a generation", "minimal", "{:.0f} us", judge="display"),
        Row("cpu_per_generation", "CPU a generation, against a bare wake-up", "sleeper",
            "{:.0f} us", name="cpu_per_generation_sleeper"),
        Row("server_cpu", "display server's CPU meanwhile", "minimal", "{:.3f} %", percent),
        Row("idle_cpu", "CPU while idle (of one core)", "minimal", "{:.4f} %", percent,
            judge=lambda v, f, r, m: v < 0.1, target="< 0.1 %"),
        Row("run_wakeups", "wake-ups a second while running", "minimal", "{:.1f}"),
        Row("run_wakeups_per_generation", "wake-ups a generation", "minimal", "{:.2f}",
            judge="display"),
        Row("rss_start", "peak RSS after start", "minimal", "{:.1f} MiB", kib_to_mib),
        Row("rss_run_growth", "peak RSS growth after the run", "minimal", "{:.2f} MiB",
            kib_to_mib, judge=lambda v, f, r, m: v <= 5, target="<= 5 MiB"),
        Row("rss_clicks_growth", "peak RSS growth after the clicks", "minimal", "{:.2f} MiB",
            kib_to_mib, judge=lambda v, f, r, m: v <= 5, target="<= 5 MiB", displays=("X11",)),
        Row("startup", "start-up to first frame", "minimal", "{:.1f} ms", ms, sampled=True,
            judge=lambda v, f, r, m: r <= 1.3, target="<= 1.3x floor"),
        Row("close_depth1", "close to exit, depth 1", "minimal", "{:.1f} ms", ms, sampled=True,
            judge=lambda v, f, r, m: v < 100, target="< 100 ms"),
        Row("close_bound", "close to exit, at the bound (floor: after the clicks)", "minimal",
            "{:.1f} ms", ms, judge=lambda v, f, r, m: v < 100, target="< 100 ms",
            displays=("X11",)),
        Row("latency_depth1", "click to handler, depth 1 (floor: idle)", "minimal", "{:.2f} ms",
            ms, sampled=True, judge=lambda v, f, r, m: r <= 1.2, target="<= 1.2x floor",
            displays=("X11",)),
        Row("latency_bound", "click to handler, at the bound (floor: after the clicks)",
            "minimal", "{:.2f} ms", ms, sampled=True, judge=lambda v, f, r, m: r <= 1.2,
            target="<= 1.2x floor", displays=("X11",)),
        Row("clicks_delivered", "clicks delivered to the handler", "minimal", "{:.0f}",
            displays=("X11",)),
        Row("deepest", "deepest nesting reached", None, "{:.0f}", displays=("X11",)),
        Row("restarts", "restarts at the bound", None, "{:.0f}", displays=("X11",)),
        Row("backlog", "backlog: last click sent to last handled", "minimal", "{:.1f} ms", ms,
            displays=("X11",)),
    ]


FLOOR_NAMES = {"sleeper": "bare sleeper", "minimal": "minimal Qt", "spin": "spinning pump"}

# The figures that the physical floor's column sets the program against, by row name.
PHYSICAL = {"generations_per_s", "run_cpu", "cpu_per_generation", "server_cpu", "run_wakeups",
            "run_wakeups_per_generation", "rss_start"}


def table(samples, pause_ms):
    displays = [name for name in ("X11", "Wayland") if name in samples]
    lines = []
    header = "| figure | floor | target |"
    rule = "|---|---|---|"
    for name in displays:
        header += (f" {name}: floor | {name}: program | {name}: program / floor | "
                   f"{name}: portable pump | {name}: met | {name}: ÷ physical floor |")
        rule += "---:|---:|---:|---:|---|---:|"
    lines += [header, rule]
    missed = []
    for row in rows(pause_ms):
        targets = []
        line = ""
        for name in displays:
            judge = row.judge
            if judge == "display":
                judge, target_text = display_target(name)[row.name]
                targets.append(f"{name}: {target_text}")
            elif row.target and not targets:
                targets.append(row.target)
            if name not in row.displays:
                line += " | | | | | |"
                continue
            by_variant = samples[name]

            def values(variant, alongside=False, row=row, by_variant=by_variant):
                runs = [s.get("alongside", {}) if alongside else s
                        for s in by_variant.get(variant, [])]
                if row.sampled:
                    return [[row.convert(v) for v in s.get(row.key) or []] for s in runs]
                return [row.convert(s[row.key]) if s.get(row.key) is not None else None
                        for s in runs]

            def floor_of(variant, row=row, by_variant=by_variant):
                """The floor of VARIANT's runs: the sleeper beside each of them, or another
                program of the same rounds."""
                if row.floor == "sleeper":
                    return values(variant, alongside=True)
                if row.inverse:
                    return [row.convert(s["run_cpu"]) for s in by_variant["spin"]]
                return values(row.floor) if row.floor else []

            program = values("timerfd")
            floor_values = floor_of("timerfd")
            comparison = compare(row, program, floor_values) if row.floor else None
            portable = values("timer")
            portable_floor = floor_of("timer")
            portable_comparison = compare(row, portable, portable_floor) if row.floor else None
            portable_text = cell(row, portable)
            met = ""
            if judge is not None and median(pooled(program)) is not None:
                floor_median = median(pooled(floor_values)) if floor_values else None
                medians = {variant: median(pooled(values(variant))) for variant in by_variant}
                ok = judge(median(pooled(program)), floor_median, comparison, medians)
                met = "yes" if ok else "NO"
                if not ok:
                    missed.append(f"{name}: {row.label}")
                portable_floor_median = (median(pooled(portable_floor)) if portable_floor
                                         else None)
                if portable_text and not judge(median(pooled(portable)), portable_floor_median,
                                               portable_comparison, medians):
                    portable_text += " (misses)"
            if portable_text and portable_comparison is not None:
                portable_text += f" ({format_comparison(row, portable_comparison)})"
            floor_text = cell(row, floor_values) if row.floor else ""
            physical_text = ""
            if row.name in PHYSICAL:
                physical = values("physical")
                physical_text = cell(row, physical)
                if physical_text:
                    physical_text += f" ({format_comparison(row, compare(row, program, physical))})"
            line += (f" {floor_text} | {cell(row, program)} | {format_comparison(row, comparison)}"
                     f" | {portable_text} | {met} | {physical_text} |")
        lines.append(f"| {row.label} | {FLOOR_NAMES.get(row.floor, '')} | {'; '.join(targets)} |"
                     + line)
    return lines, missed


def main():
    parser = session.parser(
        __doc__,
        "Floors: the pace against the bare sleeper, CPU against the minimal Qt program (and far "
        "below the spinning baseline), start-up, close and clicks against the minimal Qt "
        "program; CPU, wake-ups and memory are also shown against the physical floor, a client "
        "with no toolkit. Without --check the targets are shown, not enforced.")
    parser.add_argument("--build", required=True, help="the build directory")
    parser.add_argument("--idle-seconds", type=float, default=5,
                        help="idle CPU measurement before the run (default 5)")
    parser.add_argument("--spin-seconds", type=float, default=10,
                        help="run of the spinning baseline and of the physical floor, at most "
                             "--run-seconds (default 10)")
    parser.add_argument("--clicks", type=int, default=10000,
                        help="clicks sent during the run, X11 (default 10000)")
    parser.add_argument("--click-gap-us", type=int, default=1000,
                        help="pause between those clicks: 1000 is a fast auto-clicker; 0 floods "
                             "the X server faster than any program can take the clicks, and "
                             "then measures Qt's queue of them more than the program")
    parser.add_argument("--bound-clicks", type=int, default=30,
                        help="clicks, 150 ms apart, at the nesting bound after the flood "
                             "(default 30)")
    parser.add_argument("--starts", type=int, default=10,
                        help="short extra lives per window and round for start-up, the click at "
                             "depth 1 and the close at depth 1 (default 10)")
    parser.add_argument("--displays", default="x11,wayland",
                        help="comma-separated: x11, wayland (default both)")
    args = session.parse(parser)
    args.xpoke = os.path.join(args.build, "tools", "xpoke")
    args.settle_seconds = 1.0
    args.appinfo = session.appinfo(os.path.join(args.build, "bench"))
    wanted = [name.strip().lower() for name in args.displays.split(",") if name.strip()]
    servers = {"x11": Xvfb, "wayland": Weston}
    if not wanted or any(name not in servers for name in wanted):
        parser.error("--displays takes x11 and/or wayland")

    began = time.monotonic()
    samples = {}
    with session.trace_folder(args.keep_traces, "kevrane-bench-", samples) as workdir, \
            contextlib.ExitStack() as stack:
        displays = [stack.enter_context(servers[name]()) for name in wanted]
        try:
            for index in range(args.rounds):
                for display in displays:
                    one_round(args, display, workdir, index, samples)
        finally:
            for program in list(Program.live):
                program.kill()

    lines, missed = table(samples, 1000 * args.appinfo["pause_seconds"])
    qt = subprocess.run(["pkg-config", "--modversion", "Qt6Core"], capture_output=True,
                        text=True).stdout.strip() or "?"
    return session.report(
        f"Qt {qt}, Xvfb and headless Weston (pixman); {args.rounds} rounds, runs of "
        f"{args.run_seconds:g} s, {args.clicks} clicks {args.click_gap_us} us apart (X11); "
        f"medians over the rounds, ratios are medians of the per-round ratios (start-ups, "
        f"clicks and closes: of all their samples); took {time.monotonic() - began:.0f} s",
        lines, missed, args.check)


if __name__ == "__main__":
    session.run(main)
