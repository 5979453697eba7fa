#!/usr/bin/env python3
"""Draws the pictures of the viewer screens' menus, tool disk and window/level
dialog below the resource root.

"imgs/Linear.png", "imgs/Log10.png" and "imgs/Log10Inv.png" show the three
opacity curves, white on a dark tile. "imgs/bwInverse.png", "imgs/hotMetal.png",
"imgs/geColor.png", "imgs/perfusion.png" and "imgs/noClut.png" are a ramp of
each colour table, dark to bright from left to right, so the five menu rows
tell the tables apart. "imgs/return.png" is the tool disk's return arrow.
"imgs/toolDiskRing.png" is the ground of the disk: a translucent dark ring;
"imgs/toolDiskItem.png" the disc under each ring item; "imgs/dialogGround.png"
the window/level dialog's panel. "UIRes/greyHigh.png" is the ground of a menu
row. They are generated at build time so that the repository holds only this
source.

Usage: make_viewer_pictures.py RESOURCE_FOLDER
"""

import math
import sys

import pngfile

CLEAR = (0, 0, 0, 0)
SAMPLES = 4  # per side, for smooth edges
TILE = (40, 40, 40, 255)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def table(stops, t):
    """The colour at t (0..1) of a table given by evenly spaced stops."""
    scaled = t * (len(stops) - 1)
    i = min(int(scaled), len(stops) - 2)
    return lerp(stops[i], stops[i + 1], scaled - i)


TABLES = {
    "bwInverse": [(255, 255, 255), (0, 0, 0)],
    "hotMetal": [(0, 0, 0), (200, 0, 0), (255, 140, 0), (255, 255, 80), (255, 255, 255)],
    "geColor": [(0, 0, 0), (0, 0, 180), (0, 200, 220), (0, 200, 0), (240, 240, 0), (255, 60, 0), (255, 255, 255)],
    "perfusion": [(0, 0, 0), (90, 0, 160), (0, 0, 255), (0, 255, 0), (255, 255, 0), (255, 0, 0)],
    "noClut": [(0, 0, 0), (255, 255, 255)],
}


def ramp(stops, width, height):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            border = y < 2 or y >= height - 2 or x < 2 or x >= width - 2
            row.append((90, 90, 90, 255) if border else table(stops, (x - 2) / float(width - 5)) + (255,))
        rows.append(row)
    return rows


def curve(size, f):
    """A dark tile with the graph of f (0..1 -> 0..1) drawn in white."""
    rows = [[TILE] * size for _ in range(size)]
    margin = 6
    span = size - 2 * margin
    for step in range(span * 8 + 1):
        t = step / float(span * 8)
        x = margin + t * span
        y = size - 1 - margin - f(t) * span
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                px, py = int(round(x + dx * 0.7)), int(round(y + dy * 0.7))
                if 0 <= px < size and 0 <= py < size:
                    rows[py][px] = (255, 255, 255, 255)
    return rows


def coverage(width, height, inside):
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES - width / 2.0
                    y = height / 2.0 - (py + (sy + 0.5) / SAMPLES)
                    hits += 1 if inside(x, y) else 0
            row.append(hits / float(SAMPLES * SAMPLES))
        rows.append(row)
    return rows


def tinted(shares, colour, alpha=255):
    return [[colour + (int(round(alpha * share)),) if share > 0 else CLEAR for share in row] for row in shares]


def ring(size, outer, inner):
    return tinted(coverage(size, size, lambda x, y: inner <= math.hypot(x, y) <= outer), (30, 30, 30), 215)


def disc(size, radius, colour):
    return tinted(coverage(size, size, lambda x, y: math.hypot(x, y) <= radius), colour)


def rounded(width, height, radius, colour):
    def inside(x, y):
        cx = min(max(x, -width / 2.0 + radius), width / 2.0 - radius)
        cy = min(max(y, -height / 2.0 + radius), height / 2.0 - radius)
        return math.hypot(x - cx, y - cy) <= radius
    return tinted(coverage(width, height, inside), colour, 245)


def arrow(size):
    """A curved arrow pointing left, white: back to the first panel."""
    def inside(x, y):
        r = math.hypot(x, y)
        angle = math.degrees(math.atan2(y, x)) % 360.0
        arc = size * 0.26 <= r <= size * 0.38 and not (200.0 < angle < 300.0)
        # The head at the arc's lower-left end, pointing down and left.
        hx, hy = x + size * 0.22, y + size * 0.24
        head = hx >= -size * 0.02 and hy <= size * 0.02 and hx - hy <= size * 0.2 and hy >= -size * 0.2 + hx * 0
        return arc or (head and hx + (-hy) <= size * 0.22)
    return tinted(coverage(size, size, inside), (255, 255, 255))


def pictures():
    yield "imgs/Linear.png", curve(48, lambda t: t)
    yield "imgs/Log10.png", curve(48, lambda t: math.log10(1.0 + 9.0 * t))
    yield "imgs/Log10Inv.png", curve(48, lambda t: (10.0 ** t - 1.0) / 9.0)
    for name, stops in TABLES.items():
        yield "imgs/%s.png" % name, ramp(stops, 128, 40)
    yield "imgs/return.png", arrow(64)
    yield "imgs/toolDiskRing.png", ring(320, 158.0, 52.0)
    yield "imgs/toolDiskItem.png", disc(84, 41.0, (0, 120, 190))
    yield "imgs/dialogGround.png", rounded(520, 360, 14, (60, 60, 64))
    yield "UIRes/greyHigh.png", [[(70, 70, 74, 255)] * 16 for _ in range(16)]


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
