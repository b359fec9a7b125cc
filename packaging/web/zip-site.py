#!/usr/bin/env python3
"""Writes a .zip of a folder's files, each under PREFIX/ and its path in the folder, the same
byte for byte wherever and whenever it is made: the entries sorted by path, each with the time
SOURCE_DATE_EPOCH (in UTC), the mode of a plain file readable by all (0644) and no extra fields.

Usage: zip-site.py ARCHIVE FOLDER PREFIX
"""

import os
import sys
import time
import zipfile
from pathlib import Path


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().split("\n\n")[1])
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        sys.exit("zip-site.py: set SOURCE_DATE_EPOCH (scripts/package sets it from the last "
                 "commit)")
    # A .zip holds local times of two-second steps from 1980 on.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    archive, folder, prefix = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    files = sorted(path.relative_to(folder).as_posix()
                   for path in folder.rglob("*") if path.is_file())
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as out:
        for name in files:
            entry = zipfile.ZipInfo(f"{prefix}/{name}", date_time=stamp)
            entry.create_system = 3  # Unix, for the mode below
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(entry, (folder / name).read_bytes(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
