#!/usr/bin/env python3
"""Draws the application icon as a PNG for each size in SIZES, each on its own pixel grid.

The SVG (../app.svg) is drawn on a 128-unit canvas with its edges on an 8-unit grid, which at
24 px is 1.5 px: scaled as a whole it turns soft. Here each size gets whole-pixel edges chosen to
stay as close to the SVG's proportions as its grid allows, with the bars kept equally wide and
equally spaced, the yellow line at least a pixel thick and a pixel clear of the tallest bar.
Only the rounded corners are antialiased, from their exact covered area.

    draw-icons.py            writes 16.png ... 256.png next to this script
    draw-icons.py --check    exits 1 if a committed PNG differs from what this script draws
    draw-icons.py --print    shows each size's edges in pixels

Python 3's standard library only, so that nothing beyond it is needed to redraw them.
"""

import itertools
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 20, 22, 24, 32, 40, 48, 64, 128, 256)
# The web app's, which its manifest names.
SIZES += (192, 512)
CANVAS = 128

# The SVG's geometry in its units.
BACKGROUND_RADIUS = 28
BAR_LEFT, BAR_WIDTH, BAR_GAP = 16, 16, 8
BAR_TOPS = (88, 64, 48, 40)
BAR_BOTTOM = 112
BAR_RADIUS = 2
LINE_TOP, LINE_BOTTOM = 24, 32
LINE_RADIUS = 4

BLUE = (0x1F, 0x5F, 0xA8)
YELLOW = (0xFF, 0xC8, 0x3D)
WHITE = (0xFF, 0xFF, 0xFF)

# Below a pixel a rounded corner only greys its corner pixel, which reads as blur, not shape.
SMALLEST_RADIUS = 1.0


def near(value):
    """Whole numbers within a pixel of value, the candidates for an edge."""
    return range(math.floor(value) - 1, math.ceil(value) + 2)


def horizontal(size):
    """Left edge, width and gap of the bars: the choice nearest the SVG's eight bar edges."""
    k = size / CANVAS
    ideal = [(BAR_LEFT + i * (BAR_WIDTH + BAR_GAP)) * k for i in range(4)]
    best = None
    for left, width, gap in itertools.product(
        near(BAR_LEFT * k), near(BAR_WIDTH * k), near(BAR_GAP * k)
    ):
        if left < 1 or width < 1 or gap < 1 or left + 4 * width + 3 * gap > size - 1:
            continue
        error = 0.0
        for i in range(4):
            x0 = left + i * (width + gap)
            error += (x0 - ideal[i]) ** 2 + (x0 + width - ideal[i] - BAR_WIDTH * k) ** 2
        # Lengths count as well as positions: a bar or gap a pixel off its width shows more
        # than an edge half a pixel off its place.
        error += (width - BAR_WIDTH * k) ** 2 + (gap - BAR_GAP * k) ** 2
        if best is None or error < best[0] - 1e-9:
            best = (error, left, width, gap)
    return best[1:]


def vertical(size):
    """Top and bottom of the line, the bars' tops and their common bottom, in pixels."""
    k = size / CANVAS
    best = None
    for line_top, line_bottom, bottom in itertools.product(
        near(LINE_TOP * k), near(LINE_BOTTOM * k), near(BAR_BOTTOM * k)
    ):
        if line_top < 1 or line_bottom <= line_top or bottom > size - 1:
            continue
        # Each top on its own, given the constraints between them: tops strictly rising from
        # left to right, the tallest a pixel or more below the line, every bar at least a pixel.
        for tops in itertools.product(*(near(t * k) for t in BAR_TOPS)):
            if not all(a > b for a, b in zip(tops, tops[1:])):
                continue
            if tops[-1] <= line_bottom or tops[0] >= bottom:
                continue
            edges = [(line_top, LINE_TOP), (line_bottom, LINE_BOTTOM), (bottom, BAR_BOTTOM)]
            edges += list(zip(tops, BAR_TOPS))
            error = sum((px - units * k) ** 2 for px, units in edges)
            error += (line_bottom - line_top - (LINE_BOTTOM - LINE_TOP) * k) ** 2
            error += (tops[-1] - line_bottom - (BAR_TOPS[-1] - LINE_BOTTOM) * k) ** 2
            if best is None or error < best[0] - 1e-9:
                best = (error, line_top, line_bottom, tops, bottom)
    return best[1:]


def radius(units, size, x0, y0, x1, y1):
    r = min(units * size / CANVAS, (x1 - x0) / 2, (y1 - y0) / 2)
    return r if r >= SMALLEST_RADIUS else 0.0


def layout(size):
    """The shapes of one size, back to front: (colour, x0, y0, x1, y1, corner radius)."""
    left, width, gap = horizontal(size)
    line_top, line_bottom, tops, bottom = vertical(size)
    right = left + 4 * width + 3 * gap
    shapes = [
        (BLUE, 0, 0, size, size, radius(BACKGROUND_RADIUS, size, 0, 0, size, size)),
        (YELLOW, left, line_top, right, line_bottom,
         radius(LINE_RADIUS, size, left, line_top, right, line_bottom)),
    ]
    for i, top in enumerate(tops):
        x0 = left + i * (width + gap)
        shapes.append((WHITE, x0, top, x0 + width, bottom,
                       radius(BAR_RADIUS, size, x0, top, x0 + width, bottom)))
    return shapes


def disc_area(a, b, c, d, r):
    """Area of [a, b] x [c, d] (inside [0, r] squared) that lies within u^2 + v^2 <= r^2."""

    def integral(u):  # of sqrt(r^2 - u^2)
        u = min(max(u, 0.0), r)
        return (u * math.sqrt(max(r * r - u * u, 0.0)) + r * r * math.asin(u / r)) / 2

    u_full = math.sqrt(max(r * r - d * d, 0.0))  # up to here the circle is above d
    u_none = math.sqrt(max(r * r - c * c, 0.0))  # from here it is below c
    area = (d - c) * max(0.0, min(b, u_full) - a)
    lo, hi = max(a, u_full), min(b, u_none)
    if hi > lo:
        area += integral(hi) - integral(lo) - c * (hi - lo)
    return area


def coverage(shape, px, py):
    """The part of pixel (px, py) that the shape covers."""
    _, x0, y0, x1, y1, r = shape
    if not (x0 <= px < x1 and y0 <= py < y1):
        return 0.0
    if r == 0.0:
        return 1.0
    covered = 1.0
    for cx, sx in ((x0 + r, -1), (x1 - r, 1)):
        for cy, sy in ((y0 + r, -1), (y1 - r, 1)):
            # The pixel in the corner's own frame: distances outwards from the circle's centre.
            us = sorted(((px - cx) * sx, (px + 1 - cx) * sx))
            vs = sorted(((py - cy) * sy, (py + 1 - cy) * sy))
            a, b = max(us[0], 0.0), min(us[1], r)
            c, d = max(vs[0], 0.0), min(vs[1], r)
            if b > a and d > c:
                covered -= (b - a) * (d - c) - disc_area(a, b, c, d, r)
    return max(covered, 0.0)


def render(size):
    """Rows of RGBA bytes: the shapes laid over one another (source over, sRGB values)."""
    shapes = layout(size)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            alpha, premultiplied = 0.0, [0.0, 0.0, 0.0]
            for shape in shapes:
                cover = coverage(shape, px, py)
                if cover > 0.0:
                    premultiplied = [c * cover + p * (1 - cover)
                                     for c, p in zip(shape[0], premultiplied)]
                    alpha = cover + alpha * (1 - cover)
            if alpha > 0.0:
                row += bytes(min(255, round(p / alpha)) for p in premultiplied)
            else:
                row += bytes(3)
            row.append(round(alpha * 255))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def decoded(data):
    """The rows of one of our own PNGs (8-bit RGBA, unfiltered rows), to compare pixels."""
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width = struct.unpack(">I", body[:4])[0]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    if any(raw[i] != 0 for i in range(0, len(raw), stride)):
        return None
    return [raw[i + 1:i + stride] for i in range(0, len(raw), stride)]


def main(argv):
    here = Path(__file__).resolve().parent
    mode = argv[1] if len(argv) > 1 else "--write"
    if mode not in ("--write", "--check", "--print") or len(argv) > 2:
        usage = next(part for part in __doc__.split("\n\n") if "--check" in part)
        print("Usage:\n" + usage, file=sys.stderr)
        return 2
    stale = []
    for size in SIZES:
        path = here / f"{size}.png"
        if mode == "--print":
            print(f"{size:3} px:", *(f"{s[1]},{s[2]}-{s[3]},{s[4]} r{s[5]:g}" for s in layout(size)))
            continue
        rows = render(size)
        if mode == "--check":
            if not path.exists() or decoded(path.read_bytes()) != rows:
                stale.append(path.name)
            continue
        path.write_bytes(png(size, rows))
    if stale:
        print("not what draw-icons.py draws (run it to redraw them):", *stale, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
