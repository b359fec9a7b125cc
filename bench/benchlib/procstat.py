"""What the kernel says a process spent, read from /proc: on-CPU time from each thread's
schedstat, context switches from its status."""

import os
import time

from . import now


def schedstat(pid):
    """On-CPU nanoseconds and context switches, summed over the process's threads."""
    cpu = switches = 0
    base = f"/proc/{pid}/task"
    for task in os.listdir(base):
        try:
            with open(os.path.join(base, task, "schedstat")) as stat:
                cpu += int(stat.read().split()[0])
            with open(os.path.join(base, task, "status")) as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that just ended
    return cpu, switches


def measure_load(pids, seconds):
    """Per pid: the share of a core it used and its context switches a second, over SECONDS."""
    before = [schedstat(pid) for pid in pids]
    wall0 = now()
    time.sleep(seconds)
    after = [schedstat(pid) for pid in pids]
    wall = now() - wall0
    return [((c1 - c0) / wall, (s1 - s0) / (wall / 1e9))
            for (c0, s0), (c1, s1) in zip(before, after)]


def tree_cpu(root):
    """On-CPU nanoseconds of every process below ROOT (not ROOT itself), by process."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (FileNotFoundError, ProcessLookupError):
                continue
            children.setdefault(parent, []).append(int(entry))
    cpu = {}
    pending = list(children.get(root, []))
    while pending:
        pid = pending.pop()
        pending.extend(children.get(pid, []))
        try:
            cpu[pid] = schedstat(pid)[0]
        except (FileNotFoundError, ProcessLookupError):
            continue  # ended meanwhile
    return cpu
