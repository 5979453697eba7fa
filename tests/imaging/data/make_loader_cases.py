#!/usr/bin/python3
"""Small series for the cache reader and pixel loader tests, one folder per pixel type.
Every value differs from its neighbours, so a slice given another slice's pixels, a transposed
copy or a wrong rescale shows.
usage: /usr/bin/python3 make_loader_cases.py OUTDIR
  u8/     two 8-bit grey files of different sizes (7x5 and 4x3): a "series" cache
  i16/    four CT slices 6x5, signed, intercept -1024: a "volume" of int16
  u16/    three MR slices 6x5, unsigned, slope 1 intercept 0: a "volume" of uint16
  f32/    three PT slices 6x5, slope 0.25: a "volume" of float
  rgb/    one RGB file 7x5: a "series" of RGB
  grey8_7x5.dcm  an 8-bit grey file as large as the RGB one (for a file changed after its scan)
"""
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import generate_uid, ExplicitVRLittleEndian

SC = "1.2.840.10008.5.1.4.1.1.7"
out = sys.argv[1]


def base(modality, rows, cols, study, series, number, name="Loader^Case"):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SC
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
    ds.SOPClassUID = SC; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = name; ds.PatientID = "LC001"; ds.PatientSex = "F"
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series; ds.StudyID = "1"; ds.SeriesNumber = 2
    ds.InstanceNumber = number; ds.PatientPosition = "HFS"
    ds.Rows = rows; ds.Columns = cols; ds.PixelSpacing = [0.7, 0.5]
    return ds


def grey(ds, values, bits, signed):
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = bits; ds.BitsStored = bits; ds.HighBit = bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    ds.PixelData = values.tobytes()


def stack(folder, modality, count, dtype, signed, slope, intercept, first):
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    study, series = generate_uid(), generate_uid()
    for k in range(count):
        ds = base(modality, 5, 6, study, series, k + 1)
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.ImagePositionPatient = [-1.5, -1.4, 2.5 * k]
        values = (first + k * 100 + np.arange(30).reshape(5, 6) * 3).astype(dtype)
        grey(ds, values, 16, signed)
        ds.RescaleSlope = slope; ds.RescaleIntercept = intercept
        ds.save_as(os.path.join(out, folder, "S%02d.dcm" % (k + 1)), write_like_original=False)


def rgb_file(path, study, series):
    ds = base("OT", 5, 7, study, series, 1)
    ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = "RGB"; ds.PlanarConfiguration = 0
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.PixelData = ((np.arange(5 * 7 * 3) * 7 + 3) % 256).astype(np.uint8).tobytes()
    ds.save_as(path, write_like_original=False)


def grey8_file(path, rows, cols, start, number, study, series):
    ds = base("OT", rows, cols, study, series, number)
    grey(ds, ((np.arange(rows * cols) * 11 + start) % 256).astype(np.uint8), 8, False)
    ds.save_as(path, write_like_original=False)


os.makedirs(os.path.join(out, "u8"), exist_ok=True)
study, series = generate_uid(), generate_uid()
grey8_file(os.path.join(out, "u8", "A.dcm"), 5, 7, 1, 1, study, series)
grey8_file(os.path.join(out, "u8", "B.dcm"), 3, 4, 50, 2, study, series)
stack("i16", "CT", 4, np.int16, True, 1.0, -1024.0, -300)
stack("u16", "MR", 3, np.uint16, False, 1.0, 0.0, 1000)
stack("f32", "PT", 3, np.uint16, False, 0.25, 0.0, 2000)
os.makedirs(os.path.join(out, "rgb"), exist_ok=True)
rgb_file(os.path.join(out, "rgb", "C.dcm"), generate_uid(), generate_uid())
grey8_file(os.path.join(out, "grey8_7x5.dcm"), 5, 7, 9, 1, generate_uid(), generate_uid())
print("wrote the loader cases to", out)
