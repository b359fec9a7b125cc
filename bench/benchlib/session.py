"""What every driver does around its rounds: its common arguments, the build's facts, the folder
for the traces, the report and the exit status."""

import argparse
import contextlib
import json
import os
import sys
import tempfile

from . import Failure


def parser(doc, epilog, traces=True):
    """The arguments that every driver takes, described by the first paragraph of DOC; with
    TRACES, --keep-traces too."""
    arguments = argparse.ArgumentParser(description=doc.split("\n\n")[0], epilog=epilog)
    arguments.add_argument("--rounds", "--pairs", dest="rounds", type=int, default=3,
                           help="rounds of all the programs (default 3)")
    arguments.add_argument("--run-seconds", type=float, default=30,
                           help="length of each run, pace and CPU (default 30)")
    if traces:
        arguments.add_argument("--keep-traces", metavar="DIR",
                               help="write the programs' traces into DIR and keep them, with "
                                    "every round's figures in DIR/figures.json")
    arguments.add_argument("--check", action="store_true",
                           help="exit with status 1 when a target is missed")
    return arguments


def parse(arguments):
    args = arguments.parse_args()
    if args.run_seconds < 2 or args.rounds < 1:
        arguments.error("--run-seconds must be at least 2 and --rounds at least 1")
    return args


def appinfo(folder):
    """The facts of the build that the benchmark needs, from FOLDER/appinfo.json: the windows'
    titles and the engine's pause."""
    with open(os.path.join(folder, "appinfo.json")) as facts:
        return json.load(facts)


@contextlib.contextmanager
def trace_folder(keep, prefix, samples):
    """The folder for the programs' traces: KEEP, where they stay, with every round's figures
    (SAMPLES as the rounds leave them) in KEEP/figures.json; else a temporary one, in memory
    where possible, so that the traces cost no disk writes."""
    if not keep:
        memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
        with tempfile.TemporaryDirectory(prefix=prefix, dir=memory) as folder:
            yield folder
        return
    os.makedirs(keep, exist_ok=True)
    try:
        yield keep
    finally:
        with open(os.path.join(keep, "figures.json"), "w") as kept:
            json.dump(samples, kept, indent=1)


def report(setting, lines, missed, check):
    """Prints the machine and SETTING, the report's LINES, and on stderr the targets MISSED;
    returns the exit status, 1 where a target was missed and CHECK asks that this fail."""
    print(f"Machine: {os.cpu_count()} cores, {os.uname().release}; {setting}")
    print()
    print("\n".join(lines))
    if missed:
        print(file=sys.stderr)
        print("missed: " + "; ".join(missed), file=sys.stderr)
    return 1 if missed and check else 0


def run(main, *failures):
    """Runs a driver's MAIN; where it could not measure (Failure, or one of FAILURES), says why
    and exits with status 2."""
    try:
        sys.exit(main())
    except (Failure, *failures) as failure:
        print(f"{os.path.basename(sys.argv[0])}: {failure}", file=sys.stderr)
        sys.exit(2)
