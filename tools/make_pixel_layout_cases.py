#!/usr/bin/python3
"""Small grey 16-bit slices in the layouts a straight pixel read must tell apart, with pydicom from
Debian (run with /usr/bin/python3). Each is a 6 x 5 CT-like slice (stored 12 bits, high bit 11,
slope 1, intercept -1024) unless its name says otherwise; the pixel values carry junk above the
stored bits.
  plain_explicit.dcm, plain_implicit.dcm   the common form, explicit and implicit VR little endian
  signed_junk.dcm             signed values (pixel representation 1), junk above bit 11
  bits_at_top.dcm             stored bits 4..15 (high bit 15, 12 stored)
  all_bits.dcm                16 of 16 bits stored, unsigned
  icon_sequence.dcm           an Icon Image Sequence holding its own Pixel Data before the slice's
  nested_undefined.dcm        sequences and items of undefined length, nested three deep
  implicit_sequences.dcm      implicit VR with a defined-length sequence and an empty one
  deep_nesting.dcm            sequences nested 70 deep before the pixels
  frame_count.dcm             Number of Frames 1
  big_endian.dcm              explicit VR big endian
  pixel_ob.dcm                Pixel Data written as OB
  trailing_padding.dcm        Data Set Trailing Padding after the pixels (read straight: a plain element)
  no_samples.dcm              no Samples per Pixel
  pixels_only_nested.dcm      Pixel Data only inside a sequence
  eight_bits.dcm              8 bits allocated
  monochrome_unpadded.dcm     Photometric Interpretation written with an odd length (implicit VR)
  palette.dcm                 PALETTE COLOR with one sample
usage: /usr/bin/python3 make_pixel_layout_cases.py OUTDIR
"""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import (ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian, CTImageStorage,
                         generate_uid)

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
ROWS, COLS = 6, 5
rng = np.random.default_rng(7)


def words(signed=False):
    values = rng.integers(0, 4096, ROWS * COLS).astype(np.uint16)
    junk = rng.integers(0, 16, ROWS * COLS).astype(np.uint16) << 12
    values = values | junk
    return values.view(np.int16) if signed else values


def base(syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = syntax != ExplicitVRBigEndian
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.SOPClassUID = CTImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.PatientName = "Layout^Case"
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = ROWS, COLS
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope = -1024, 1
    ds.PixelData = words().tobytes()
    return ds


def save(ds, name):
    ds.save_as(os.path.join(out, name), write_like_original=False)


def item(**values):
    it = Dataset()
    for key, value in values.items():
        setattr(it, key, value)
    return it


save(base(), "plain_explicit.dcm")
save(base(ImplicitVRLittleEndian), "plain_implicit.dcm")

ds = base()
ds.PixelRepresentation = 1
ds.PixelData = words(signed=True).tobytes()
save(ds, "signed_junk.dcm")

ds = base()
ds.HighBit = 15
save(ds, "bits_at_top.dcm")

ds = base()
ds.BitsStored, ds.HighBit = 16, 15
save(ds, "all_bits.dcm")

ds = base()
icon = item(SamplesPerPixel=1, PhotometricInterpretation="MONOCHROME2", Rows=2, Columns=2, BitsAllocated=16,
            BitsStored=16, HighBit=15, PixelRepresentation=0)
icon.PixelData = np.array([1, 2, 3, 4], np.uint16).tobytes()
ds.IconImageSequence = Sequence([icon])
save(ds, "icon_sequence.dcm")

ds = base()
inner = item(CodeValue="1", CodingSchemeDesignator="99X", CodeMeaning="inner")
middle = item(CodeValue="2", CodingSchemeDesignator="99X", CodeMeaning="middle")
middle.ConceptCodeSequence = Sequence([inner])
middle.ConceptCodeSequence.is_undefined_length = True
outer = item(ReferencedSOPClassUID=CTImageStorage, ReferencedSOPInstanceUID=generate_uid())
outer.PurposeOfReferenceCodeSequence = Sequence([middle, item(CodeValue="3")])
outer.PurposeOfReferenceCodeSequence.is_undefined_length = True
ds.ReferencedImageSequence = Sequence([outer])
ds.ReferencedImageSequence.is_undefined_length = True
for it in (inner, middle, outer):
    it.is_undefined_length_sequence_item = True
save(ds, "nested_undefined.dcm")

ds = base(ImplicitVRLittleEndian)
ds.ReferencedImageSequence = Sequence([item(ReferencedSOPClassUID=CTImageStorage,
                                            ReferencedSOPInstanceUID=generate_uid())])
ds.ProcedureCodeSequence = Sequence([])
save(ds, "implicit_sequences.dcm")

ds = base()
deepest = item(CodeMeaning="bottom")
for _ in range(70):
    deepest = item(ContentSequence=Sequence([deepest]))
ds.ContentSequence = deepest.ContentSequence
save(ds, "deep_nesting.dcm")

ds = base()
ds.NumberOfFrames = 1
save(ds, "frame_count.dcm")

ds = base(ExplicitVRBigEndian)
save(ds, "big_endian.dcm")

ds = base()
ds.PixelData = words().tobytes()
ds["PixelData"].VR = "OB"
save(ds, "pixel_ob.dcm")

ds = base()
ds.DataSetTrailingPadding = b"\0\0\0\0"
save(ds, "trailing_padding.dcm")

ds = base()
del ds.SamplesPerPixel
save(ds, "no_samples.dcm")

ds = base()
pixels = ds.PixelData
del ds.PixelData
nested = item(Rows=ROWS, Columns=COLS, BitsAllocated=16)
nested.PixelData = pixels
ds.IconImageSequence = Sequence([nested])
save(ds, "pixels_only_nested.dcm")

ds = base()
ds.BitsAllocated, ds.BitsStored, ds.HighBit = 8, 8, 7
ds.PixelData = bytes(range(ROWS * COLS))
save(ds, "eight_bits.dcm")

ds = base(ImplicitVRLittleEndian)
save(ds, "monochrome_unpadded.dcm")
path = os.path.join(out, "monochrome_unpadded.dcm")
raw = bytearray(open(path, "rb").read())
# (0028,0004), length 12, "MONOCHROME2 ": rewritten as length 11 and the byte dropped
tag = bytes([0x28, 0, 4, 0, 12, 0, 0, 0]) + b"MONOCHROME2 "
at = raw.index(tag)
raw[at:at + len(tag)] = bytes([0x28, 0, 4, 0, 11, 0, 0, 0]) + b"MONOCHROME2"
open(path, "wb").write(bytes(raw))

ds = base()
ds.PhotometricInterpretation = "PALETTE COLOR"
save(ds, "palette.dcm")
