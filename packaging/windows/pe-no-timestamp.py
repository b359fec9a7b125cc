#!/usr/bin/env python3
"""Sets the time stamp in a PE file's COFF header to 0, as the linker's --no-insert-timestamp
does: the same sources must give the same file, whenever they are built.

Usage: pe-no-timestamp.py FILE
"""

import struct
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    path = sys.argv[1]
    with open(path, "r+b") as pe:
        data = pe.read(4096)
        if data[:2] != b"MZ":
            sys.exit(f"{path}: not a PE file")
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header:header + 4] != b"PE\0\0":
            sys.exit(f"{path}: no PE signature")
        # The signature, then the machine (2 bytes) and the number of sections (2 bytes).
        pe.seek(header + 8)
        pe.write(struct.pack("<I", 0))


if __name__ == "__main__":
    main()
