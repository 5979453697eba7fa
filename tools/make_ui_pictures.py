#!/usr/bin/env python3
"""Draws the plain pictures of the screens below the resource root.

"UIRes/white.png" is plain opaque white: the ground of a text field, and the
scroll views' bar. "UIRes/blueBtn.png" is a button: the theme's blue with
rounded, transparent corners. "UIRes/rotation.png" is the busy indicator's
spinner: a white ring with a gap, transparent outside, so its turning shows.
"UIRes/noPicture.png" stands in for a picture that is not loaded yet: a grey
tile with a frame and a mountain. "imgs/newFiles.png" is the ground of the
badges that count new files: a red disc. "UIRes/whiteBtn.png" is the button
in white, for buttons tinted to show a state. "UIRes/editnormal.png" and
"UIRes/editfocus.png" are the frames drawn around a text field (grey, and the
theme's blue while it has the focus), stretched as nine-slice pictures;
"UIRes/cursor.png" and "UIRes/cursorBlack.png" are the text caret for dark and
light grounds. They are generated at build time so
that the repository holds only this source.

Usage: make_ui_pictures.py RESOURCE_FOLDER
"""

import math
import sys

import pngfile

BLUE = (0, 187, 253)
RED = (230, 36, 36)
CLEAR = (0, 0, 0, 0)
SAMPLES = 4  # per side, for smooth edges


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
            row.append(colour + (255,) if inside else CLEAR)
        rows.append(row)
    return rows


def coverage(size, inside):
    """Rows of the share of each pixel's samples for which inside(x, y) holds,
    (x, y) measured from the picture's centre, y up."""
    rows = []
    centre = size / 2.0
    for py in range(size):
        row = []
        for px in range(size):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES - centre
                    y = centre - (py + (sy + 0.5) / SAMPLES)
                    hits += 1 if inside(x, y) else 0
            row.append(hits / float(SAMPLES * SAMPLES))
        rows.append(row)
    return rows


def tinted(shares, colour):
    return [[colour + (int(round(255 * share)),) if share > 0 else CLEAR for share in row] for row in shares]


def ring(size, outer, inner, gap_degrees):
    def inside(x, y):
        r = math.hypot(x, y)
        # The gap opens clockwise from straight up.
        angle = math.degrees(math.atan2(x, y)) % 360.0
        return inner <= r <= outer and angle >= gap_degrees
    return tinted(coverage(size, inside), (255, 255, 255))


def disc(size, radius, colour):
    return tinted(coverage(size, lambda x, y: math.hypot(x, y) <= radius), colour)


def no_picture(size):
    ground = (96, 96, 96, 255)
    frame = (150, 150, 150, 255)
    hill = (130, 130, 130, 255)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            border = min(x, y, size - 1 - x, size - 1 - y) < 4
            # A mountain standing on the lower third.
            peak = abs(x - size * 0.45) < (y - size * 0.35) and y < size * 0.75
            row.append(frame if border else (hill if peak else ground))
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
    yield "UIRes/white.png", plain(16, 16)
    yield "UIRes/blueBtn.png", button(200, 56, 12)
    yield "UIRes/rotation.png", ring(64, 28.0, 20.0, 60.0)
    yield "UIRes/noPicture.png", no_picture(128)
    # Drawn at twice its size under a count (the badges), at its own size as
    # the new-files mark of a row: small enough that a badge stays beside
    # its button, inside the window.
    yield "imgs/newFiles.png", disc(14, 6.5, RED)
    yield "UIRes/whiteBtn.png", button_of((255, 255, 255), 200, 56, 12)
    # 50 x 50: the text field stretches them with caps of 20 around a 10 x 10 middle.
    yield "UIRes/editnormal.png", frame(50, 50, 2, (160, 160, 160))
    yield "UIRes/editfocus.png", frame(50, 50, 2, BLUE)
    yield "UIRes/cursor.png", caret((255, 255, 255))
    yield "UIRes/cursorBlack.png", caret((0, 0, 0))


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
