#!/usr/bin/env python3
"""Draws the pictures of the viewer screens into the resource folder.

The capture list's: "res/sprite.png" (the thumbnail shown while an item's
picture is loaded or made: a grey tile with a lighter frame),
"res/chat_dicom.png" (the badge under a DICOM item's thumbnail),
"imgs/chkNone.png" and "imgs/chkDone.png" (the check box, empty and ticked)
and "res/chat_txtbk.png" (the bubble behind a time marker or the list's
introduction; stretched with cap insets 6, 6, 38, 12, so its corners lie in
the outer 6 pixels).

The menus', tool disk's and window/level dialog's: "imgs/Linear.png",
"imgs/Log10.png" and "imgs/Log10Inv.png" show the three opacity curves, white
on a dark tile. "imgs/bwInverse.png", "imgs/hotMetal.png", "imgs/geColor.png",
"imgs/perfusion.png" and "imgs/noClut.png" are a ramp of each colour table
(the tables of make_color_tables.py), low levels on the left, so the five menu
rows tell the tables apart. "imgs/return.png" is the tool disk's return arrow;
"imgs/toolDiskRing.png" the ground of the disk, a translucent dark ring;
"imgs/toolDiskItem.png" the disc under each ring item; "imgs/dialogGround.png"
the window/level dialog's panel. "UIRes/greyHigh.png" is the ground of a menu
row.

The image viewer screen's: "imgs/play.png" and "imgs/pause.png" (the cine
button, white on a blue disc); the quick tool bar's icons "res/fullscreen.png",
"res/fullscreen_exit.png" (corners pointing out, and in), "res/favoriteBlue.png"
(a star), "res/cameraBlue.png" (a camera) and "res/dcmInfoBlue.png" (an "i"),
blue on a light disc so they read over any image; "imgs/toolBtn.png" the ground
of the tool panels' buttons, "imgs/sliderBar.png" and "imgs/sliderBall.png" the
slice slider, "imgs/topBar.png" and "imgs/selectLine.png" the top bar's ground
and the line under it.

Usage: make_viewer_pictures.py RESOURCE_FOLDER
"""

import math
import os
import sys

import make_color_tables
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

SAMPLES = 4  # per side, for smooth edges
TILE = (40, 40, 40, 255)


def table(entries, t):
    """The entry of a 256-entry table at t (0..1)."""
    return tuple(entries[min(255, max(0, int(round(t * 255))))])


def grey(level, inverse):
    v = 255 - level if inverse else level
    return (v, v, v)


TABLES = {
    "bwInverse": [grey(i, True) for i in range(256)],
    "hotMetal": make_color_tables.HOT_METAL,
    "geColor": make_color_tables.GE_COLOR,
    # The pane swaps the file's red and blue; the table as shown is this one.
    "perfusion": make_color_tables.PERFUSION,
    "noClut": [grey(i, False) for i in range(256)],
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


def panel(width, height, radius, colour):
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


VIEWER_BLUE = (0, 110, 200)
ICON_GROUND = (235, 240, 248)


def icon(size, mark, colour=VIEWER_BLUE, ground=ICON_GROUND):
    """A light disc with a mark drawn in colour; mark(x, y) on -1..1."""
    half = size / 2.0
    rows = []
    disc_shares = coverage(size, size, lambda x, y: math.hypot(x, y) <= half - 1)
    mark_shares = coverage(size, size, lambda x, y: mark(x / (half - 1), -y / (half - 1)))
    for d_row, m_row in zip(disc_shares, mark_shares):
        row = []
        for d, m in zip(d_row, m_row):
            if d <= 0:
                row.append(CLEAR)
                continue
            c = tuple(int(round(g * (1 - m) + k * m)) for g, k in zip(ground, colour))
            row.append(c + (int(round(255 * d)),))
        rows.append(row)
    return rows


def corners(inward):
    def mark(x, y):
        ax, ay = abs(x), abs(y)
        if inward:
            ax, ay = 1.0 - ax + 0.25, 1.0 - ay + 0.25
        arm = 0.22 <= ax <= 0.62 and 0.22 <= ay <= 0.62
        return arm and (ax >= 0.5 or ay >= 0.5)
    return mark


def star(x, y):
    angle = math.atan2(y, x) - math.pi / 2
    r = math.hypot(x, y)
    k = (angle % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = 0.3 + 0.35 * abs(1.0 - 2.0 * k)
    return r <= edge


def camera(x, y):
    body = abs(x) <= 0.62 and -0.42 <= y <= 0.32
    top = abs(x + 0.1) <= 0.22 and 0.32 <= y <= 0.48
    lens = math.hypot(x, y + 0.05) <= 0.24
    return (body or top) and not lens or math.hypot(x, y + 0.05) <= 0.12


def info(x, y):
    return (abs(x) <= 0.1 and -0.55 <= y <= 0.15) or math.hypot(x, y - 0.42) <= 0.12


def play(x, y):
    return x >= -0.3 and abs(y) <= 0.55 * (0.55 - x) / 0.85 + 0.0 and x <= 0.55


def pause(x, y):
    return abs(y) <= 0.5 and 0.12 <= abs(x) <= 0.38


def box(width, height, colour):
    return [[colour + (255,)] * width for _ in range(height)]


def pictures():
    for folder in ("res", "imgs"):
        os.makedirs(os.path.join(sys.argv[1], folder), exist_ok=True)
    yield "res/sprite.png", waiting()
    yield "res/chat_dicom.png", badge()
    yield "imgs/chkNone.png", framed(24, BOX_FRAME, BOX_GROUND, 2)
    yield "imgs/chkDone.png", tick()
    yield "res/chat_txtbk.png", rounded(50, 24, 5, BUBBLE)
    yield "imgs/Linear.png", curve(48, lambda t: t)
    yield "imgs/Log10.png", curve(48, lambda t: math.log10(1.0 + 9.0 * t))
    yield "imgs/Log10Inv.png", curve(48, lambda t: (10.0 ** t - 1.0) / 9.0)
    for name, stops in TABLES.items():
        yield "imgs/%s.png" % name, ramp(stops, 128, 40)
    yield "imgs/return.png", arrow(64)
    yield "imgs/toolDiskRing.png", ring(320, 158.0, 52.0)
    yield "imgs/toolDiskItem.png", disc(84, 41.0, (0, 120, 190))
    yield "imgs/dialogGround.png", panel(520, 360, 14, (60, 60, 64))
    yield "UIRes/greyHigh.png", [[(70, 70, 74, 255)] * 16 for _ in range(16)]
    yield "imgs/play.png", icon(64, play, (255, 255, 255), VIEWER_BLUE)
    yield "imgs/pause.png", icon(64, pause, (255, 255, 255), VIEWER_BLUE)
    yield "res/fullscreen.png", icon(56, corners(False))
    yield "res/fullscreen_exit.png", icon(56, corners(True))
    yield "res/favoriteBlue.png", icon(56, star)
    yield "res/cameraBlue.png", icon(56, camera)
    yield "res/dcmInfoBlue.png", icon(56, info)
    yield "imgs/toolBtn.png", rounded(88, 40, 8, (62, 84, 112, 255))
    yield "imgs/sliderBar.png", rounded(240, 10, 4, (150, 160, 175, 255))
    yield "imgs/sliderBall.png", disc(30, 14.0, (0, 150, 255))
    yield "imgs/topBar.png", box(300, 60, (40, 44, 52))
    yield "imgs/selectLine.png", box(300, 3, VIEWER_BLUE)


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
