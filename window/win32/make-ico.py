#!/usr/bin/env python3
"""Packs PNG drawings into one Windows icon file, each stored as a PNG entry.

Windows Vista and later read PNG entries at every size, so the drawings go in as they are,
byte for byte, and the icon shows exactly the pixels of the Linux one.

Usage: make-ico.py OUTPUT.ico PNG...
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make-ico.py: {name} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def main(output, inputs):
    images = []
    for name in inputs:
        with open(name, "rb") as file:
            data = file.read()
        width, height = png_size(data, name)
        if not (1 <= width <= 256 and 1 <= height <= 256):
            sys.exit(f"make-ico.py: {name} is {width}x{height}; an icon holds 1 to 256 pixels")
        images.append((width, height, data))
    images.sort(key=lambda image: image[0])

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for width, height, data in images:
        # 0 stands for 256; no palette; one plane of 32 bits a pixel.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(data), offset)
        offset += len(data)
    with open(output, "wb") as file:
        file.write(header + directory + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2:])
