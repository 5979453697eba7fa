#!/usr/bin/python3
"""Small DICOM files for the dcmSDK reader tests, each showing one pixel or tag rule.
Values are all different, so a transposed, unmasked or unsigned read shows.
usage: /usr/bin/python3 make_reader_cases.py OUTDIR [RGB_SOURCE.dcm]
  signed12.dcm        16 allocated, 12 stored, high bit 11, signed; bits 12-15 hold noise
  highbit.dcm         16 allocated, 10 stored, high bit 13, unsigned (values sit in bits 4-13)
  mono1.dcm           MONOCHROME1, 16-bit unsigned, one window
  alloc16stored8.dcm  16 allocated, 8 stored
  grey8_signed.dcm    8 allocated, 7 stored, signed
  palette8.dcm        PALETTE COLOR, 8-bit indices, 16-bit tables
  rgb_planar0.dcm, rgb_planar1.dcm, ybr_full_planar1.dcm, ybr_full_planar0.dcm
                      the RGB source image (default: pydicom's SC_rgb_rle.dcm) in four layouts
  pet_sequence.dcm    PET header: dose inside (0054,0016), an icon image with other Rows,
                      a referenced item with Image Position, Trigger Time as a decimal string,
                      Pixel Spacing 0.5 (rows) by 2.0 (columns)
  latin1_nocharset.dcm  a Latin-1 name without Specific Character Set
  long_utf8.dcm       a 300-byte UTF-8 Study Description (3-byte characters)
  gb18030_cut.dcm, utf8_stray_byte.dcm, latin1_as_utf8.dcm
                      badly encoded names: a GB18030 name cut inside its last character,
                      a UTF-8 name with one illegal byte, Latin-1 bytes declared as UTF-8
  colour_hsv.dcm      3 samples in the retired HSV model (no conversion to RGB)
  ybr422_odd.dcm      uncompressed YBR_FULL_422 with an odd number of columns
"""
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.dataelem import DataElement
from pydicom.uid import generate_uid, ExplicitVRLittleEndian
import pydicom

SC = "1.2.840.10008.5.1.4.1.1.7"
out = sys.argv[1]
rgb_source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(pydicom.__file__), "data", "test_files", "SC_rgb_rle.dcm")
os.makedirs(out, exist_ok=True)


def base(rows, cols, sop=SC):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
    ds.SOPClassUID = sop; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "Case^Reader"; ds.PatientID = "CASE001"; ds.Modality = "OT"
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
    ds.Rows = rows; ds.Columns = cols; ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    return ds


def grey(name, rows, cols, allocated, stored, high, signed, words, photometric="MONOCHROME2"):
    ds = base(rows, cols)
    ds.PhotometricInterpretation = photometric
    ds.BitsAllocated = allocated; ds.BitsStored = stored; ds.HighBit = high
    ds.PixelRepresentation = 1 if signed else 0
    ds.PixelData = np.asarray(words, dtype=np.uint16 if allocated == 16 else np.uint8).tobytes()
    return ds


rows, cols = 3, 4
n = rows * cols
# signed 12-bit: values -2048..2047 spread, with noise above bit 11
values = np.array([-2048, -1000, -1, 0, 1, 7, 100, 999, 2047, -77, 1234, -1234], dtype=np.int32)
noise = np.array([0xA, 0x5, 0xF, 0x3, 0xC, 0x1, 0x9, 0x6, 0xE, 0x2, 0xB, 0x4], dtype=np.int32) << 12
grey("signed12.dcm", rows, cols, 16, 12, 11, True, (values & 0xFFF) | noise).save_as(os.path.join(out, "signed12.dcm"), write_like_original=False)
# 10 stored bits placed at bits 4-13, noise in bits 0-3 and 14-15
stored = np.arange(n, dtype=np.int32) * 83 + 5
grey("highbit.dcm", rows, cols, 16, 10, 13, False, (stored << 4) | 0x7 | (0x3 << 14)).save_as(os.path.join(out, "highbit.dcm"), write_like_original=False)
ds = grey("mono1.dcm", rows, cols, 16, 16, 15, False, np.arange(n) * 1000 + 17, "MONOCHROME1")
ds.WindowCenter = 6000; ds.WindowWidth = 12000
ds.save_as(os.path.join(out, "mono1.dcm"), write_like_original=False)
grey("alloc16stored8.dcm", rows, cols, 16, 8, 7, False, (np.arange(n) * 21 + 3) | 0xAB00).save_as(os.path.join(out, "alloc16stored8.dcm"), write_like_original=False)
grey("grey8_signed.dcm", rows, cols, 8, 7, 6, True, np.array([0, 1, 63, 64, 65, 127, 0x80 | 5, 0x80 | 70, 30, 31, 32, 33])).save_as(os.path.join(out, "grey8_signed.dcm"), write_like_original=False)

# palette: index i maps to (i*257, (255-i)*257, ((i*7)&255)*257) with first mapped value 10
ds = base(rows, cols)
ds.PhotometricInterpretation = "PALETTE COLOR"
ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
idx = np.arange(256)
for colour, table in (("Red", idx), ("Green", 255 - idx), ("Blue", (idx * 7) & 255)):
    setattr(ds, colour + "PaletteColorLookupTableDescriptor", [256, 10, 16])
    setattr(ds, colour + "PaletteColorLookupTableData", (table * 257).astype(np.uint16).tobytes())
ds.PixelData = np.array([10, 11, 12, 50, 100, 200, 255, 9, 0, 30, 40, 60], dtype=np.uint8).tobytes()
ds.save_as(os.path.join(out, "palette8.dcm"), write_like_original=False)

# colour layouts of one real image
src = pydicom.dcmread(rgb_source)
rgb = src.pixel_array.astype(np.uint8)
if rgb.ndim == 4:
    rgb = rgb[0]
r, g, b = [rgb[..., k].astype(np.float64) for k in range(3)]
ybr = np.stack([0.299 * r + 0.587 * g + 0.114 * b,
                -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                0.5 * r - 0.418688 * g - 0.081312 * b + 128], axis=-1)
ybr = np.clip(np.round(ybr), 0, 255).astype(np.uint8)
for name, photometric, planar, data in (("rgb_planar0.dcm", "RGB", 0, rgb), ("rgb_planar1.dcm", "RGB", 1, rgb),
                                        ("ybr_full_planar0.dcm", "YBR_FULL", 0, ybr), ("ybr_full_planar1.dcm", "YBR_FULL", 1, ybr)):
    ds = base(rgb.shape[0], rgb.shape[1])
    ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = photometric; ds.PlanarConfiguration = planar
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.PixelData = (np.transpose(data, (2, 0, 1)) if planar else data).tobytes()
    ds.save_as(os.path.join(out, name), write_like_original=False)

# PET header with values that must come from the right place
ds = grey("pet_sequence.dcm", 16, 8, 16, 16, 15, False, np.arange(128))
ds.Modality = "PT"; ds.SpecificCharacterSet = "ISO_IR 100"
ds.PatientName = "Müller^Jörg"
ds.TriggerTime = "431.7"
ds.PixelSpacing = ["0.5", "2.0"]  # row spacing 0.5 mm, column spacing 2 mm
ds.ImagePositionPatient = None
del ds.ImagePositionPatient
radio = Dataset(); radio.RadionuclideTotalDose = "370000000"; radio.RadionuclideHalfLife = "6586.2"
radio.Radiopharmaceutical = "Fluorodeoxyglucose"
ds.RadiopharmaceuticalInformationSequence = Sequence([radio])
icon = Dataset(); icon.Rows = 4; icon.Columns = 4; icon.SamplesPerPixel = 1
icon.PhotometricInterpretation = "MONOCHROME2"; icon.BitsAllocated = 8; icon.BitsStored = 8; icon.HighBit = 7
icon.PixelRepresentation = 0; icon.PixelData = bytes(range(16))
ds.IconImageSequence = Sequence([icon])
ref = Dataset(); ref.ImagePositionPatient = ["1", "2", "3"]; ref.ReferencedSOPInstanceUID = generate_uid()
ds.ReferencedImageSequence = Sequence([ref])
ds.save_as(os.path.join(out, "pet_sequence.dcm"), write_like_original=False)

ds = grey("latin1_nocharset.dcm", rows, cols, 16, 16, 15, False, np.arange(n))
ds.PatientName = "Gr\xfcn^Ren\xe9"
ds.save_as(os.path.join(out, "latin1_nocharset.dcm"), write_like_original=False)

ds = grey("long_utf8.dcm", rows, cols, 16, 16, 15, False, np.arange(n))
ds.SpecificCharacterSet = "ISO_IR 192"
ds.StudyDescription = "\u6587" * 100
ds.save_as(os.path.join(out, "long_utf8.dcm"), write_like_original=False)
# names whose bytes do not follow their character set
for name, charset, raw in (("gb18030_cut.dcm", "GB18030", b"Wang^\xcd\xf5\xd0"),
                           ("utf8_stray_byte.dcm", "ISO_IR 192", b"Gr\xc3\xbcn^\xff^Ren\xc3\xa9"),
                           ("latin1_as_utf8.dcm", "ISO_IR 192", b"Gr\xfcn^Ren\xe9")):
    ds = grey(name, rows, cols, 16, 16, 15, False, np.arange(n))
    ds.SpecificCharacterSet = charset
    ds.add(DataElement(0x00100010, "PN", raw))
    ds.save_as(os.path.join(out, name), write_like_original=False)

# colour headers that promise pixels no conversion can deliver
for name, photometric, cols_ in (("colour_hsv.dcm", "HSV", 4), ("ybr422_odd.dcm", "YBR_FULL_422", 3)):
    ds = base(2, cols_)
    ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = photometric; ds.PlanarConfiguration = 0
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    per_pixel = 2 if photometric.endswith("_422") else 3
    ds.PixelData = bytes(range(2 * cols_ * per_pixel + (2 * cols_ * per_pixel) % 2))
    ds.save_as(os.path.join(out, name), write_like_original=False)
print("wrote reader cases to", out)
