#!/usr/bin/python3
"""Independent region statistics of one DICOM slice, for the measurement tests (run with Debian's
/usr/bin/python3: python3-pydicom and python3-numpy).
usage: region_statistics.py FILE SHAPE...
  SHAPE: circle:CX,CY,R | polygon:X1,Y1,X2,Y2,... | point:X,Y   (slice millimetres: x along the rows,
         y down the columns, pixel (i, j) centred at (i*sx, j*sy))
Prints one line per shape:
  circle/polygon: "count min max mean std total area_mm2 width_mm height_mm"
  point:          "value V" or "unknown"
Pixels are pixel_array * slope + intercept; a pixel belongs to a region when its centre does (circle:
distance <= r; polygon: even-odd). Exits 2 when a region's boundary passes within 1e-3 pixel of a centre,
where the two implementations could fairly disagree."""
import sys
import numpy as np
import pydicom

EPS_PX = 1e-3


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def even_odd_mask(xs, ys, verts, sx, sy):
    inside = np.zeros(xs.shape, bool)
    n = len(verts)
    for k in range(n):
        (xa, ya), (xb, yb) = verts[k], verts[k - 1]
        if ya == yb:
            if np.any(np.abs(ys - ya) < EPS_PX * sy):
                fail("a horizontal edge lies on a row of centres")
            continue
        spans = ((ya <= ys) & (ys < yb)) | ((yb <= ys) & (ys < ya))
        cross = (xb - xa) * (ys - ya) / (yb - ya) + xa
        near = spans & (np.abs(cross - xs) < EPS_PX * sx)
        if np.any(near):
            fail("an edge passes within 1e-3 pixel of a centre")
        inside ^= spans & (cross > xs)
    for (xa, ya) in verts:
        if np.any(np.abs(ys[:, 0] - ya) < EPS_PX * sy):
            fail("a vertex lies level with a row of centres")
    return inside


def even_odd_area(verts):
    """Exact: between consecutive heights of vertices and edge crossings each inside width is linear."""
    n = len(verts)
    edges = [(np.array(verts[k], float), np.array(verts[(k + 1) % n], float)) for k in range(n)]
    heights = {v[1] for v in verts}
    for i in range(n):
        for j in range(i + 1, n):
            (a, b), (c, d) = edges[i], edges[j]
            r, s = b - a, d - c
            den = r[0] * s[1] - r[1] * s[0]
            if den == 0:
                continue
            q = c - a
            t = (q[0] * s[1] - q[1] * s[0]) / den
            u = (q[0] * r[1] - q[1] * r[0]) / den
            if 0 < t < 1 and 0 < u < 1:
                heights.add(a[1] + t * r[1])
    hs = sorted(heights)
    area = 0.0
    for lo, hi in zip(hs, hs[1:]):
        y = (lo + hi) / 2
        xs = sorted(a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
                    for a, b in edges if min(a[1], b[1]) < y < max(a[1], b[1]))
        area += sum(xs[k + 1] - xs[k] for k in range(0, len(xs) - 1, 2)) * (hi - lo)
    return area


def main():
    ds = pydicom.dcmread(sys.argv[1])
    values = ds.pixel_array.astype(np.float64) * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
    sy, sx = (float(v) for v in ds.PixelSpacing)   # row spacing, column spacing
    rows, cols = values.shape
    jj, ii = np.meshgrid(np.arange(rows), np.arange(cols), indexing="ij")
    xs, ys = ii * sx, jj * sy
    for spec in sys.argv[2:]:
        kind, numbers = spec.split(":")
        nums = [float(v) for v in numbers.split(",")]
        if kind == "point":
            c = np.floor(nums[0] / sx + 0.5)
            r = np.floor(nums[1] / sy + 0.5)
            if 0 <= c < cols and 0 <= r < rows:
                print("value %.6f" % values[int(r), int(c)])
            else:
                print("unknown")
            continue
        if kind == "circle":
            cx, cy, radius = nums
            distance = np.sqrt((xs - cx) ** 2 + (ys - cy) ** 2)
            if np.any(np.abs(distance - radius) < EPS_PX * min(sx, sy)):
                fail("the circle passes within 1e-3 pixel of a centre")
            mask = distance <= radius
            area, width, height = np.pi * radius * radius, 2 * radius, 2 * radius
        else:
            verts = list(zip(nums[0::2], nums[1::2]))
            mask = even_odd_mask(xs, ys, verts, sx, sy)
            area = even_odd_area(verts)
            width = max(v[0] for v in verts) - min(v[0] for v in verts)
            height = max(v[1] for v in verts) - min(v[1] for v in verts)
        picked = values[mask]
        if picked.size == 0:
            print("0 0 0 0 0 0 %.6f %.6f %.6f" % (area, width, height))
            continue
        std = picked.std(ddof=1) if picked.size > 1 else 0.0
        print("%d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f" % (picked.size, picked.min(), picked.max(), picked.mean(),
                                                               std, picked.sum(), area, width, height))


main()
