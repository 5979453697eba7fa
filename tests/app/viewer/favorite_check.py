#!/usr/bin/python3
"""Reads a favourite DICOM file back for favoriteFileTest, independently of
the program's own reader.

usage: favorite_check.py FAVOURITE [SOURCE]

Prints "key=value" lines: rows, columns, samples, bits, signed, photometric,
slope, intercept, study, series, sop, patient, and "values=" (the rescaled
pixel values, or the raw samples of a colour image, comma-separated). With
SOURCE (the DICOM file the favourite was taken from) it also prints
"geometry=ok" when Image Position and Orientation (Patient) and Pixel Spacing
agree within 1e-3, and "pixels=ok" when the rescaled values are equal;
otherwise a sentence saying what differs. SOURCE may be a folder: the file
in it at the favourite's Image Position (Patient) is the source.
"""
import os
import sys

import numpy as np
import pydicom


def rescaled(ds):
    slope = float(getattr(ds, "RescaleSlope", 1.0))
    intercept = float(getattr(ds, "RescaleIntercept", 0.0))
    return ds.pixel_array.astype(np.float64) * slope + intercept


def at_same_position(fav, folder):
    """The file below folder whose Image Position (Patient) is the favourite's."""
    want = np.array([float(v) for v in fav.ImagePositionPatient])
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            try:
                ds = pydicom.dcmread(path, stop_before_pixels=True)
                here = np.array([float(v) for v in ds.ImagePositionPatient])
            except Exception:
                continue
            if here.shape == want.shape and np.max(np.abs(here - want)) <= 1e-3:
                return path
    return None


def main():
    fav = pydicom.dcmread(sys.argv[1])
    out = {
        "rows": fav.Rows, "columns": fav.Columns, "samples": fav.SamplesPerPixel, "bits": fav.BitsAllocated,
        "signed": fav.PixelRepresentation, "photometric": fav.PhotometricInterpretation,
        "slope": float(getattr(fav, "RescaleSlope", 1.0)), "intercept": float(getattr(fav, "RescaleIntercept", 0.0)),
        "study": fav.StudyInstanceUID, "series": fav.SeriesInstanceUID, "sop": fav.SOPInstanceUID,
        "patient": str(fav.PatientName),
    }
    values = fav.pixel_array.ravel() if fav.SamplesPerPixel == 3 else rescaled(fav).ravel()
    out["values"] = ",".join("%.6g" % v for v in values)
    if len(sys.argv) > 2:
        source = sys.argv[2]
        if os.path.isdir(source):
            source = at_same_position(fav, source)
            if source is None:
                print("geometry=no source file at Image Position %s" % list(fav.ImagePositionPatient))
                print("pixels=no source file")
                return
        print("source=%s" % source)
        src = pydicom.dcmread(source)
        problems = []
        for name in ("ImagePositionPatient", "ImageOrientationPatient", "PixelSpacing"):
            a = np.array([float(v) for v in getattr(fav, name)])
            b = np.array([float(v) for v in getattr(src, name)])
            if a.shape != b.shape or np.max(np.abs(a - b)) > 1e-3:
                problems.append("%s %s, source %s" % (name, list(a), list(b)))
        out["geometry"] = "ok" if not problems else "; ".join(problems)
        a, b = rescaled(fav), rescaled(src)
        if a.shape != b.shape:
            out["pixels"] = "shape %s, source %s" % (a.shape, b.shape)
        else:
            diff = np.abs(a - b)
            out["pixels"] = "ok" if np.max(diff) < 1e-6 else "%d values differ, largest by %g" % (
                np.count_nonzero(diff >= 1e-6), np.max(diff))
    for key, value in out.items():
        print("%s=%s" % (key, value))


if __name__ == "__main__":
    main()
