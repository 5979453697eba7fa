#!/usr/bin/env python3
"""Draws the pictures of the display protocols (100 x 60 PNG files).

Each picture is a sketch of the panes that its view mode opens: grey panes on
the theme's dark background, the volume pane in the theme's blue. They are
generated at build time so that the repository holds only this source.

Usage: make_protocol_pictures.py OUTPUT_FOLDER
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 100, 60
BACKGROUND = (44, 44, 44)
PANE = (100, 100, 100)
EDGE = (166, 166, 166)
VOLUME = (0, 187, 253)

# Panes as (x, y, width, height, colour) in pixels, y downwards.
LAYOUTS = {
    # many slices of one series side by side
    "browser2d": [(4 + c * 31, 4 + r * 27, 29, 25, PANE) for r in range(2) for c in range(3)],
    # two series side by side
    "compare2d": [(4, 4, 45, 52, PANE), (51, 4, 45, 52, PANE)],
    # three planes and the volume
    "mpr3d": [(4, 4, 45, 25, PANE), (51, 4, 45, 25, PANE), (4, 31, 45, 25, PANE), (51, 31, 45, 25, VOLUME)],
    # one large plane, two small ones
    "mpr": [(4, 4, 60, 52, PANE), (66, 4, 30, 25, PANE), (66, 31, 30, 25, PANE)],
    # three planes in a row
    "mpr2": [(4, 4, 29, 52, PANE), (35, 4, 30, 52, PANE), (67, 4, 29, 52, PANE)],
}


def draw(panes):
    pixels = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    for x0, y0, w, h, colour in panes:
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                border = x in (x0, x0 + w - 1) or y in (y0, y0 + h - 1)
                pixels[y][x] = EDGE if border else colour
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, panes in LAYOUTS.items():
        target = os.path.join(folder, name + ".png")
        temporary = target + ".tmp"
        with open(temporary, "wb") as out:
            out.write(png(draw(panes)))
        os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
