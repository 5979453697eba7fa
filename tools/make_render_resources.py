#!/usr/bin/env python3
"""Writes the resources of the image nodes into the build's resource folder.

- "i.v" and "id.f": the GPU image node's vertex and fragment shaders, as the
  base64 text of their readable GLSL sources (imaging/render/shaders).
- "imageSDK/spriteExample.png": the placeholder an image pane shows until its
  first slice arrives (64 x 64, the pane's dark grey with a lighter frame).

Usage: make_render_resources.py VERTEX_GLSL FRAGMENT_GLSL OUTPUT_FOLDER
"""

import base64
import os
import sys

from pngfile import encode as png

SIZE = 64
BACKGROUND = (24, 24, 24)
EDGE = (60, 60, 60)


def placeholder():
    return [[EDGE if x in (0, SIZE - 1) or y in (0, SIZE - 1) else BACKGROUND for x in range(SIZE)]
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
