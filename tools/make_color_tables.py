#!/usr/bin/env python3
"""Writes the image pane's colour tables as property lists into a folder.

Each file holds three arrays, "Red", "Green" and "Blue", of 256 entries
(strings holding 0-255); entry i colours grey level i.
- "HotMetal.plist": black through red, orange and yellow to white.
- "GEcolor.plist": black through blue, green, yellow and red to white.
- "Perfusion.plist": black through blue, cyan, green and yellow to red. The
  pane swaps this file's "Red" and "Blue" arrays when it loads it, so the file
  holds the red ramp under "Blue" and the blue ramp under "Red": after the
  swap, low levels are blue and high levels red.

Usage: make_color_tables.py OUTPUT_FOLDER
"""

import os
import sys


def ramp(points):
    """256 (r, g, b) entries linear between the (level, (r, g, b)) points."""
    table = []
    for i in range(256):
        for (a, ca), (b, cb) in zip(points, points[1:]):
            if a <= i <= b:
                t = (i - a) / (b - a)
                table.append(tuple(round(x + (y - x) * t) for x, y in zip(ca, cb)))
                break
    return table


HOT_METAL = ramp([(0, (0, 0, 0)), (95, (190, 0, 0)), (160, (255, 128, 0)), (220, (255, 230, 60)),
                  (255, (255, 255, 255))])
GE_COLOR = ramp([(0, (0, 0, 0)), (64, (0, 0, 200)), (112, (0, 200, 80)), (160, (230, 230, 0)),
                 (208, (230, 40, 0)), (255, (255, 255, 255))])
PERFUSION = ramp([(0, (0, 0, 0)), (51, (0, 0, 255)), (102, (0, 255, 255)), (153, (0, 255, 0)),
                  (204, (255, 255, 0)), (255, (255, 0, 0))])


def plist(red, green, blue):
    def array(name, values):
        return "<key>%s</key><array>%s</array>" % (name, "".join("<string>%d</string>" % v for v in values))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<plist version="1.0"><dict>%s%s%s</dict></plist>\n'
            % (array("Red", red), array("Green", green), array("Blue", blue)))


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, table in (("HotMetal", HOT_METAL), ("GEcolor", GE_COLOR)):
        write(os.path.join(out, name + ".plist"), plist(*zip(*table)))
    red, green, blue = zip(*PERFUSION)
    # Stored swapped: the loader swaps them back.
    write(os.path.join(out, "Perfusion.plist"), plist(blue, green, red))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
