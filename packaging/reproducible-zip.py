#!/usr/bin/env python3
"""Writes a .zip the same byte for byte wherever and whenever it is made: a file goes in under
its own name, a folder's files under their paths in it (sorted), all of them under PREFIX/ when
one is given; in the order given, each with the time SOURCE_DATE_EPOCH (in UTC), the attributes
of a plain file (with --windows as Windows records them, else the Unix mode 0644, readable by
all) and no extra fields."""

import argparse
import os
import time
import zipfile
from pathlib import Path


def members(paths):
    """(name in the archive, path) for each file to pack."""
    for path in map(Path, paths):
        if path.is_dir():
            yield from sorted((inside.relative_to(path).as_posix(), inside)
                              for inside in path.rglob("*") if inside.is_file())
        else:
            yield path.name, path


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--prefix", help="the folder in the archive that holds every entry")
    parser.add_argument("--windows", action="store_true",
                        help="MS-DOS attributes, as Explorer writes a file, and no Unix mode")
    parser.add_argument("archive")
    parser.add_argument("paths", nargs="+", metavar="path")
    args = parser.parse_args()
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        parser.error("set SOURCE_DATE_EPOCH (scripts/package sets it from the last commit)")
    # A .zip holds local times of two-second steps from 1980 on.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    partial = args.archive + ".partial"
    with zipfile.ZipFile(partial, "w") as out:
        for name, path in members(args.paths):
            entry = zipfile.ZipInfo(f"{args.prefix}/{name}" if args.prefix else name,
                                    date_time=stamp)
            if args.windows:
                entry.create_system = 0  # MS-DOS: the attributes below, no Unix modes
                entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            else:
                entry.create_system = 3  # Unix, for the mode below
                entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(entry, path.read_bytes(), compresslevel=9)
    os.replace(partial, args.archive)


if __name__ == "__main__":
    main()
