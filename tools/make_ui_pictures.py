#!/usr/bin/env python3
"""Draws the plain pictures of the account screens into the UIRes folder.

"white.png" is plain opaque white: the ground of a text field, and the scroll
views' bar. "blueBtn.png" is a button: the theme's blue with rounded, transparent
corners, and "whiteBtn.png" the same in white, for buttons that are tinted to
show a state. "editnormal.png" and "editfocus.png" are the frames drawn around a
text field (grey, and the theme's blue while it has the focus), stretched as
nine-slice pictures; "cursor.png" and "cursorBlack.png" are the text caret for
dark and light grounds. They are generated at build time so that the repository holds only
this source.

Usage: make_ui_pictures.py OUTPUT_FOLDER
"""

import sys

import pngfile

BLUE = (0, 187, 253)


def plain(width, height):
    return [[(255, 255, 255, 255)] * width for _ in range(height)]


def button(width, height, radius):
    return button_of(BLUE, width, height, radius)


def button_of(colour, width, height, radius):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # Distance from the nearest corner circle's centre, for corners only.
            cx = radius if x < radius else (width - 1 - radius if x > width - 1 - radius else x)
            cy = radius if y < radius else (height - 1 - radius if y > height - 1 - radius else y)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
            row.append(colour + (255,) if inside else (0, 0, 0, 0))
        rows.append(row)
    return rows


def frame(width, height, border, colour):
    """A white field with a border of the colour, for nine-slice stretching."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            edge = x < border or y < border or x >= width - border or y >= height - border
            row.append(colour + (255,) if edge else (255, 255, 255, 255))
        rows.append(row)
    return rows


def caret(colour):
    return [[colour + (255,)] * 2 for _ in range(24)]


def pictures():
    yield "white.png", plain(16, 16)
    yield "blueBtn.png", button(200, 56, 12)
    # 50 x 50: the text field stretches them with caps of 20 around a 10 x 10 middle.
    yield "editnormal.png", frame(50, 50, 2, (160, 160, 160))
    yield "editfocus.png", frame(50, 50, 2, BLUE)
    yield "whiteBtn.png", button_of((255, 255, 255), 200, 56, 12)
    yield "cursor.png", caret((255, 255, 255))
    yield "cursorBlack.png", caret((0, 0, 0))


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
