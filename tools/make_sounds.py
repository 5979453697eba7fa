#!/usr/bin/env python3
"""Writes the application's two short sound effects into a folder:
dingdong.wav (two bell tones, high then low) and waterfall.wav (a soft
rushing sound that swells and fades). 22050 Hz, mono, 16-bit PCM.

Usage: make_sounds.py OUTPUT_FOLDER
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def bell(frequency, seconds, start):
    """Samples of a decaying tone with one overtone, delayed by start seconds."""
    out = [0.0] * int(start * RATE)
    for i in range(int(seconds * RATE)):
        t = i / RATE
        envelope = math.exp(-4.0 * t) * min(1.0, t / 0.005)
        out.append(envelope * (0.7 * math.sin(2 * math.pi * frequency * t)
                               + 0.3 * math.sin(2 * math.pi * 2.76 * frequency * t)))
    return out


def mix(*tracks):
    length = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(length)]


def rushing(seconds):
    generator = random.Random(12389)  # the same file on every build
    out = []
    low = 0.0
    count = int(seconds * RATE)
    for i in range(count):
        low += 0.18 * (generator.uniform(-1.0, 1.0) - low)
        position = i / count
        out.append(low * math.sin(math.pi * position) ** 2 * 1.6)
    return out


def write(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.8 * 32767 / peak
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack("<h", int(s * scale)) for s in samples))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "dingdong.wav"), mix(bell(659.25, 0.7, 0.0), bell(523.25, 0.9, 0.35)))
    write(os.path.join(folder, "waterfall.wav"), rushing(1.0))


if __name__ == "__main__":
    main()
