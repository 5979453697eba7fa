#!/usr/bin/env python3
"""Writes the resources of the image nodes into the build's resource folder.

- "i.v" and "id.f": the GPU image node's vertex and fragment shaders, as the
  base64 text of their readable GLSL sources (imaging/render/shaders).
- "imageSDK/spriteExample.png": the placeholder an image pane shows until its
  first slice arrives (64 x 64, the pane's dark grey with a lighter frame).
- "imageSDK/play.png", "imageSDK/pause.png": the cine button's two faces
  (64 x 64, a light triangle or two bars on clear dark grey).
- "imageSDK/leftArrow.png", "imageSDK/rightArrow.png": the cine step buttons
  (64 x 64, a light arrow head pointing left or right).
- "UIRes/black22.png", "UIRes/white22.png": a render window's background
  (22 x 22, plain).

Usage: make_render_resources.py VERTEX_GLSL FRAGMENT_GLSL OUTPUT_FOLDER
"""

import base64
import os
import sys

from pngfile import encode as png

SIZE = 64
BACKGROUND = (24, 24, 24)
EDGE = (60, 60, 60)
FACE = (230, 230, 230)


def placeholder():
    return [[EDGE if x in (0, SIZE - 1) or y in (0, SIZE - 1) else BACKGROUND for x in range(SIZE)]
            for y in range(SIZE)]


def plain(colour, size):
    return [[colour] * size for _ in range(size)]


def play():
    # A triangle pointing right, inside a 12-pixel margin.
    rows = []
    for y in range(SIZE):
        half = SIZE // 2 - 12
        reach = 12 + 2 * max(0, half - abs(y - SIZE // 2))
        rows.append([FACE if 12 <= x < reach and 12 <= y < SIZE - 12 else BACKGROUND for x in range(SIZE)])
    return rows


def arrow(right):
    # An arrow head: its point 14 pixels in from one side, its base 18 from the other.
    rows = []
    for y in range(SIZE):
        spread = abs(y - SIZE // 2)
        row = []
        for x in range(SIZE):
            along = (SIZE - 1 - x) if right else x  # distance from the pointed side
            inside = 14 <= along < SIZE - 18 and spread <= (along - 14) * 0.75
            row.append(FACE if inside else BACKGROUND)
        rows.append(row)
    return rows


def pause():
    return [[FACE if 12 <= y < SIZE - 12 and (16 <= x < 28 or 36 <= x < 48) else BACKGROUND for x in range(SIZE)]
            for y in range(SIZE)]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    vertex, fragment, out = argv[1:]
    for source, name in ((vertex, "i.v"), (fragment, "id.f")):
        with open(source, "rb") as f:
            write(os.path.join(out, name), base64.b64encode(f.read()) + b"\n")
    write(os.path.join(out, "imageSDK", "spriteExample.png"), png(placeholder()))
    write(os.path.join(out, "imageSDK", "play.png"), png(play()))
    write(os.path.join(out, "imageSDK", "pause.png"), png(pause()))
    write(os.path.join(out, "imageSDK", "leftArrow.png"), png(arrow(False)))
    write(os.path.join(out, "imageSDK", "rightArrow.png"), png(arrow(True)))
    write(os.path.join(out, "UIRes", "black22.png"), png(plain((0, 0, 0), 22)))
    write(os.path.join(out, "UIRes", "white22.png"), png(plain((255, 255, 255), 22)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
