#!/usr/bin/env python3
"""Draws the plain pictures of the account screens into the UIRes folder.

"white.png" is the ground of a text field: opaque white with a light grey
edge. "blueBtn.png" is a button: the theme's blue with rounded, transparent
corners. They are generated at build time so that the repository holds only
this source.

Usage: make_ui_pictures.py OUTPUT_FOLDER
"""

import os
import sys

import pngfile

BLUE = (0, 187, 253)
EDGE = (200, 200, 200)


def field(width, height):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            border = x in (0, width - 1) or y in (0, height - 1)
            row.append(EDGE + (255,) if border else (255, 255, 255, 255))
        rows.append(row)
    return rows


def button(width, height, radius):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # Distance from the nearest corner circle's centre, for corners only.
            cx = radius if x < radius else (width - 1 - radius if x > width - 1 - radius else x)
            cy = radius if y < radius else (height - 1 - radius if y > height - 1 - radius else y)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
            row.append(BLUE + (255,) if inside else (0, 0, 0, 0))
        rows.append(row)
    return rows


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    pngfile.write(os.path.join(folder, "white.png"), field(32, 32))
    pngfile.write(os.path.join(folder, "blueBtn.png"), button(200, 56, 12))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
