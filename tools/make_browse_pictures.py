#!/usr/bin/env python3
"""Draws the icons of the DICOM node list and of the patient list below the
resource root (most into its imgs folder).

Device icons (32 x 32, white line drawings: a phone, a tablet, a laptop, a
desktop screen), the Wi-Fi marks that tell whether a node was seen lately
(green or red arcs), the favourite stars (filled gold or an outline), and the
help picture shown while the task list is empty. They are generated at build
time so that the repository holds only this source.

Usage: make_browse_pictures.py RESOURCE_ROOT
"""

import math
import sys

import pngfile

CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
GREEN = (40, 200, 80, 255)
RED = (230, 50, 50, 255)
GOLD = (255, 200, 0, 255)
GREY = (150, 150, 150, 255)
BLUE = (0, 187, 253, 255)


def canvas(width, height, fill=CLEAR):
    return [[fill] * width for _ in range(height)]


def rect(pixels, x0, y0, x1, y1, colour, outline=0):
    """Fills x0 <= x < x1, y0 <= y < y1 (y downwards); with outline > 0 only
    a frame of that width."""
    for y in range(y0, y1):
        for x in range(x0, x1):
            inner = x0 + outline <= x < x1 - outline and y0 + outline <= y < y1 - outline
            if outline == 0 or not inner:
                pixels[y][x] = colour


def device_android():
    p = canvas(32, 32)
    rect(p, 9, 2, 23, 30, WHITE, 2)
    rect(p, 14, 26, 18, 28, WHITE)
    return p


def device_ios():
    p = canvas(32, 32)
    rect(p, 5, 3, 27, 29, WHITE, 2)
    rect(p, 15, 25, 17, 27, WHITE)
    return p


def device_mac():
    p = canvas(32, 32)
    rect(p, 6, 6, 26, 22, WHITE, 2)
    rect(p, 2, 23, 30, 26, WHITE)
    return p


def device_pc():
    p = canvas(32, 32)
    rect(p, 3, 4, 29, 22, WHITE, 2)
    rect(p, 14, 22, 18, 26, WHITE)
    rect(p, 9, 26, 23, 28, WHITE)
    return p


def wifi(colour):
    """Three arcs over a dot, opening upwards, centred at the bottom."""
    size = 32
    p = canvas(size, size)
    cx, cy = 15.5, 27.0
    for y in range(size):
        for x in range(size):
            dx, dy = x - cx, y - cy
            distance = math.hypot(dx, dy)
            if distance <= 2.5:
                p[y][x] = colour
                continue
            if dy > 0 or abs(dx) > -dy * 1.1:
                continue
            for radius in (9, 16, 23):
                if abs(distance - radius) <= 1.6:
                    p[y][x] = colour
    return p


def star(filled):
    size = 32
    p = canvas(size, size)
    points = []
    for i in range(10):
        angle = math.pi / 2 + i * math.pi / 5
        radius = 14 if i % 2 == 0 else 6
        points.append((15.5 + radius * math.cos(angle), 16.5 - radius * math.sin(angle)))

    def inside(x, y):
        crossings = 0
        for i in range(len(points)):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                crossings += 1
        return crossings % 2 == 1

    for y in range(size):
        for x in range(size):
            centre = inside(x + 0.5, y + 0.5)
            if filled and centre:
                p[y][x] = GOLD
            elif not filled and centre:
                # an outline: inside, but next to a pixel outside
                edge = any(not inside(x + 0.5 + ox, y + 0.5 + oy)
                           for ox, oy in ((-1.5, 0), (1.5, 0), (0, -1.5), (0, 1.5)))
                if edge:
                    p[y][x] = GREY
    return p


def help_picture():
    """An empty task list: a grey rounded box holding two faint task lines
    and a blue arrow pointing up at the send button."""
    width, height = 360, 200
    p = canvas(width, height)
    rect(p, 0, 0, width, height, (90, 90, 90, 160))
    rect(p, 30, 110, 330, 130, (200, 200, 200, 200))
    rect(p, 30, 150, 250, 170, (200, 200, 200, 200))
    for y in range(20, 90):
        half = max(0, (y - 20) // 2) if y < 50 else 6
        rect(p, 180 - half, y, 180 + half + 1, y + 1, BLUE)
    return p


def disc(size, colour, inner=None, inner_radius=0.0):
    p = canvas(size, size)
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= size / 2.0 - 0.5:
                p[y][x] = colour
            if inner is not None and d <= inner_radius:
                p[y][x] = inner
    return p


def person(colour):
    """A round head over shoulders in a 44 x 44 ring: the account button."""
    size = 44
    p = disc(size, (70, 70, 76, 255))
    c = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            if math.hypot(x - c, y - 15) <= 7:
                p[y][x] = colour
            if y >= 26 and math.hypot(x - c, y - 40) <= 13 and math.hypot(x - c, y - c) <= 20:
                p[y][x] = colour
    return p


def import_picture():
    """A tray with an arrow falling into it."""
    p = canvas(44, 44)
    rect(p, 6, 28, 38, 40, WHITE, 3)
    rect(p, 6, 28, 38, 31, CLEAR)
    rect(p, 20, 4, 24, 26, WHITE)
    for y in range(16, 28):
        half = 27 - y
        rect(p, 22 - half, y, 22 + half, y + 1, WHITE)
    return p


def search_picture():
    """A magnifying glass."""
    p = canvas(44, 44)
    for y in range(44):
        for x in range(44):
            d = math.hypot(x - 18, y - 18)
            if 9 <= d <= 13:
                p[y][x] = WHITE
            if abs((x - 18) - (y - 18)) <= 2.5 and 28 <= x <= 40 and 28 <= y <= 40:
                p[y][x] = WHITE
    return p


def favourite_button():
    """The gold star on a dark disc."""
    p = disc(48, (70, 70, 76, 255))
    s = star(True)
    for y in range(32):
        for x in range(32):
            if s[y][x] != CLEAR:
                p[y + 8][x + 8] = s[y][x]
    return p


def open_row():
    """A chevron pointing right: rows open from their right end."""
    p = canvas(24, 40)
    for y in range(40):
        for x in range(24):
            if abs(x - (18 - abs(y - 19.5) * 0.6)) <= 2.0 and 4 <= y <= 35:
                p[y][x] = (160, 160, 170, 255)
    return p


def prompt(kind):
    """The empty list's hints, 360 x 120: a desktop screen with a file going
    into it, or two linked nodes (a DICOM peer)."""
    width, height = 360, 120
    p = canvas(width, height)
    rect(p, 0, 0, width, height, (255, 255, 255, 40))
    if kind == "desktop":
        rect(p, 130, 14, 230, 80, WHITE, 4)
        rect(p, 170, 80, 190, 94, WHITE)
        rect(p, 150, 94, 210, 100, WHITE)
        rect(p, 40, 30, 80, 80, BLUE, 3)
        rect(p, 84, 52, 124, 58, BLUE)
    else:
        rect(p, 50, 30, 110, 90, WHITE, 4)
        rect(p, 250, 30, 310, 90, WHITE, 4)
        rect(p, 110, 57, 250, 63, GREEN)
    return p


def pictures():
    yield "imgs/device_Android.png", device_android()
    yield "imgs/device_iOS.png", device_ios()
    yield "imgs/device_Mac.png", device_mac()
    yield "imgs/device_PC.png", device_pc()
    yield "imgs/Wi-Fi-Green.png", wifi(GREEN)
    yield "imgs/Wi-Fi-Red.png", wifi(RED)
    yield "imgs/favierate.png", star(True)
    yield "imgs/favierateNone.png", star(False)
    yield "imgs/lhNodeHelp.png", help_picture()
    yield "imgs/logo.png", person(BLUE)
    yield "imgs/logout.png", person(GREY)
    yield "imgs/importImage.png", import_picture()
    yield "imgs/search.png", search_picture()
    yield "imgs/btnFavorite.png", favourite_button()
    yield "imgs/openRow.png", open_row()
    yield "res/redCircle.png", disc(60, RED)
    yield "res/desktopPrompt.png", prompt("desktop")
    yield "res/dicomNodePrompt.png", prompt("node")


if __name__ == "__main__":
    sys.exit(pngfile.run(sys.argv, __doc__, pictures))
