"""Writes 8-bit RGB or RGBA PNG files from rows of pixel tuples.

Shared by the tools that draw the build's pictures, so that the repository
holds only their sources.
"""

import os
import struct
import sys
import zlib


def encode(pixels):
    """PNG bytes of pixels: rows (top first) of equal length, each pixel a
    tuple of 3 (RGB) or 4 (RGBA) values 0-255."""
    height = len(pixels)
    width = len(pixels[0])
    channels = len(pixels[0][0])
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write(path, pixels):
    """Writes the file whole or not at all (through a temporary beside it)."""
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(encode(pixels))
    os.replace(temporary, path)


def run(argv, usage, pictures):
    """The drawing tools' command line: one output folder, made when missing,
    into which each (file name, pixels) of pictures() is written; a name may
    hold sub-folders, which are made too. Returns the exit code."""
    if len(argv) != 2:
        sys.stderr.write(usage)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, pixels in pictures():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, pixels)
    return 0
