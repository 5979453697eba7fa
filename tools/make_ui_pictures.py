#!/usr/bin/env python3
"""Draws the plain pictures of the account screens into the UIRes folder.

"white.png" is plain opaque white: the ground of a text field, and the scroll
views' bar. "blueBtn.png" is a button: the theme's blue with rounded, transparent
corners. They are generated at build time so that the repository holds only
this source.

Usage: make_ui_pictures.py OUTPUT_FOLDER
"""

import sys

import pngfile

BLUE = (0, 187, 253)


def plain(width, height):
    return [[(255, 255, 255, 255)] * width for _ in range(height)]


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


def pictures():
    yield "white.png", plain(16, 16)
    yield "blueBtn.png", button(200, 56, 12)


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
