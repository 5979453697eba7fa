#!/usr/bin/python3
"""Saved-image favourites for the capture list's tests: 8-bit MONOCHROME2
secondary captures with square pixels (spacing 1\\1) and one window (centre
128, width 256), each white in its top half and black in its bottom half, so
a thumbnail's extent and its way up both show on screen.
usage: /usr/bin/python3 make_favorite_images.py OUTDIR
  wide.dcm   256 columns by 128 rows (width / height 2.0)
  tall.dcm   128 columns by 256 rows (width / height 0.5)
"""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"


def image(path, columns, rows):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SECONDARY_CAPTURE
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = SECONDARY_CAPTURE
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.PatientName = "Favourite^Test"
    ds.PatientID = "FAV001"
    ds.Modality = "OT"
    ds.Rows = rows
    ds.Columns = columns
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.PixelRepresentation = 0
    ds.PixelSpacing = [1, 1]
    ds.WindowCenter = 128
    ds.WindowWidth = 256
    pixels = np.zeros((rows, columns), dtype=np.uint8)
    pixels[: rows // 2, :] = 255
    ds.PixelData = pixels.tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    image(os.path.join(argv[1], "wide.dcm"), 256, 128)
    image(os.path.join(argv[1], "tall.dcm"), 128, 256)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
