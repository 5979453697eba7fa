#!/usr/bin/env python3
"""Draws the pictures of the viewer screens into the resource folder.

The capture list's: "res/sprite.png" (the thumbnail shown while an item's
picture is loaded or made: a grey tile with a lighter frame),
"res/chat_dicom.png" (the badge under a DICOM item's thumbnail),
"imgs/chkNone.png" and "imgs/chkDone.png" (the check box, empty and ticked)
and "res/chat_txtbk.png" (the bubble behind a time marker or the list's
introduction; stretched with cap insets 6, 6, 38, 12, so its corners lie in
the outer 6 pixels).

Usage: make_viewer_pictures.py RESOURCE_FOLDER
"""

import os
import sys

import pngfile

CLEAR = (0, 0, 0, 0)
WAITING = (120, 120, 124, 255)
WAITING_FRAME = (200, 200, 204, 255)
BADGE = (232, 112, 24, 255)
BADGE_MARK = (255, 255, 255, 255)
BOX_FRAME = (90, 90, 96, 255)
BOX_GROUND = (255, 255, 255, 255)
TICKED = (40, 170, 80, 255)
BUBBLE = (70, 110, 160, 255)


def rounded(width, height, radius, colour):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            cx = radius if x < radius else (width - 1 - radius if x > width - 1 - radius else x)
            cy = radius if y < radius else (height - 1 - radius if y > height - 1 - radius else y)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
            row.append(colour if inside else CLEAR)
        rows.append(row)
    return rows


def framed(size, frame, ground, border):
    return [[frame if min(x, y, size - 1 - x, size - 1 - y) < border else ground for x in range(size)]
            for y in range(size)]


def waiting():
    return framed(96, WAITING_FRAME, WAITING, 4)


def badge():
    rows = rounded(60, 24, 6, BADGE)
    # Three white bars: a file's lines of text.
    for y in (7, 11, 15):
        for x in range(12, 48):
            rows[y][x] = BADGE_MARK
            rows[y + 1][x] = BADGE_MARK
    return rows


def tick():
    rows = framed(24, BOX_FRAME, TICKED, 2)
    # A check mark from (5, 12) down to (10, 17), then up to (19, 6).
    points = [(5 + i, 12 + i) for i in range(6)] + [(10 + i, 17 - i) for i in range(10)]
    for x, y in points:
        for dx in (0, 1):
            for dy in (0, 1):
                rows[y + dy][x + dx] = BADGE_MARK
    return rows


def pictures():
    for folder in ("res", "imgs"):
        os.makedirs(os.path.join(sys.argv[1], folder), exist_ok=True)
    yield "res/sprite.png", waiting()
    yield "res/chat_dicom.png", badge()
    yield "imgs/chkNone.png", framed(24, BOX_FRAME, BOX_GROUND, 2)
    yield "imgs/chkDone.png", tick()
    yield "res/chat_txtbk.png", rounded(50, 24, 5, BUBBLE)


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
