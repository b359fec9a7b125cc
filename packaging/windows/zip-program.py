#!/usr/bin/env python3
"""Writes a .zip of the given files, each at the top of the archive under its own name, the
same byte for byte wherever and whenever it is made: the entries in the order given, each with
the time SOURCE_DATE_EPOCH (in UTC), the attributes of a plain file as Windows records them and
no extra fields.

Usage: zip-program.py ARCHIVE FILE...
"""

import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip().split("\n\n")[1])
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        sys.exit("zip-program.py: set SOURCE_DATE_EPOCH (scripts/package sets it from the last "
                 "commit)")
    # A .zip holds local times of two-second steps from 1980 on.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    archive, files = sys.argv[1], sys.argv[2:]
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as out:
        for path in files:
            entry = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
            entry.create_system = 0  # MS-DOS: the attributes below, no Unix modes
            entry.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Explorer writes a file
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                out.writestr(entry, data.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
