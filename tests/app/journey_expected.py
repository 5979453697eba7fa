#!/usr/bin/python3
"""What the viewer's measurement labels must read, computed from the DICOM files
themselves with pydicom and numpy (Debian's; run with /usr/bin/python3).

usage: journey_expected.py SERIES_FOLDER COMMAND [POINTS...]
  value  X,Y,Z              the pixel under a point:      value=, index=, label=
  line   X,Y,Z X,Y,Z        a line's length:              length= (mm, "%.1f")
  region X,Y,Z X,Y,Z ...    a polygon's area and pixels:  label=, count=

Points are in the viewer's world millimetres. For a patient lying head first
supine the viewer's world is (x, z, -y) of the patient's (x, y, z), so the
patient point is (X, -Z, Y). A point belongs to the slice whose plane lies
nearest to it.

The region follows the statistics rule: the polygon in slice millimetres (x
along the rows, y down the columns, the first pixel's centre at 0); its area
by the shoelace formula and its size by its bounding box; a pixel is inside
when its centre passes the even-odd crossing test; the values are the
modality values (slope and intercept applied); the deviation is the sample
deviation (divided by n - 1, by 1 for a single pixel). Numbers are printed as
the labels print them: "%.2f" without trailing zeros or point.
"""
import os
import sys

import numpy as np
import pydicom


def number(value, decimals=2):
    text = "%.*f" % (decimals, value)
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def load(folder):
    slices = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        try:
            ds = pydicom.dcmread(path)
        except Exception:
            continue
        if "PixelData" not in ds:
            continue
        ipp = np.array([float(v) for v in ds.ImagePositionPatient])
        iop = [float(v) for v in ds.ImageOrientationPatient]
        row, column = np.array(iop[:3]), np.array(iop[3:])
        slices.append((ds, ipp, row, column, np.cross(row, column)))
    return slices


def patient(text):
    x, y, z = (float(v) for v in text.split(","))
    return np.array([x, -z, y])


def nearest(slices, point):
    return min(slices, key=lambda s: abs(np.dot(point - s[1], s[4])))


def in_slice(entry, point):
    _, ipp, row, column, _ = entry
    d = point - ipp
    return float(np.dot(d, row)), float(np.dot(d, column))


def values(ds):
    pixels = ds.pixel_array.astype(np.float64)
    return pixels * float(getattr(ds, "RescaleSlope", 1)) + float(getattr(ds, "RescaleIntercept", 0))


def spacing(ds):
    # PixelSpacing is (row spacing, column spacing): y first.
    sy, sx = (float(v) for v in ds.PixelSpacing)
    return sx, sy


def point_in_polygon(xs, ys, x, y):
    inside = False
    n = len(xs)
    for i in range(n):
        j = n - 1 if i == 0 else i - 1
        if (ys[i] <= y < ys[j]) or (ys[j] <= y < ys[i]):
            if (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i] > x:
                inside = not inside
    return inside


def main():
    folder, command, points = sys.argv[1], sys.argv[2], [patient(p) for p in sys.argv[3:]]
    slices = load(folder)
    if command == "line":
        print("length=%.1f" % float(np.linalg.norm(points[1] - points[0])))
        return
    entry = nearest(slices, points[0])
    ds = entry[0]
    pixels = values(ds)
    sx, sy = spacing(ds)
    if command == "value":
        x, y = in_slice(entry, points[0])
        column, row = int(np.floor(x / sx + 0.5)), int(np.floor(y / sy + 0.5))
        if not (0 <= column < pixels.shape[1] and 0 <= row < pixels.shape[0]):
            print("label=Unknown")
            return
        print("value=%s" % number(pixels[row, column]))
        print("index=%d" % int(ds.pixel_array[0, 0]))
        print("instance=%d" % int(ds.InstanceNumber))
        return
    if command == "region":
        mm = [in_slice(entry, p) for p in points]
        xs, ys = [p[0] for p in mm], [p[1] for p in mm]
        area = 0.5 * abs(sum(xs[i] * ys[(i + 1) % len(xs)] - xs[(i + 1) % len(xs)] * ys[i] for i in range(len(xs))))
        width, height = max(xs) - min(xs), max(ys) - min(ys)
        kept = []
        for j in range(pixels.shape[0]):
            if j * sy < min(ys) - sy or j * sy > max(ys) + sy:
                continue
            for i in range(pixels.shape[1]):
                if i * sx < min(xs) - sx or i * sx > max(xs) + sx:
                    continue
                if point_in_polygon(xs, ys, i * sx, j * sy):
                    kept.append(pixels[j, i])
        kept = np.array(kept, dtype=np.float64)
        n = len(kept)
        if n == 0:
            mean = deviation = total = low = high = 0.0
        else:
            total = float(kept.sum())
            mean = total / n
            deviation = float(np.sqrt(((kept - mean) ** 2).sum() / (n - 1 if n >= 2 else 1)))
            low, high = float(kept.min()), float(kept.max())
        label = "Area:%s,W:%s H:%s Unit:cm\nAvg:%s,StdDev:%s,Total:%s\nMin:%s,Max:%s" % (
            number(area * 0.01), number(width * 0.1), number(height * 0.1), number(mean), number(deviation),
            number(total), number(low), number(high))
        print("count=%d" % n)
        print("label=%s" % label.replace("\n", "|"))
        return
    sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
