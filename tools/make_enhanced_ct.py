#!/usr/bin/python3
"""Synthesise an Enhanced CT image (one file, several frames) whose rescale, window, pixel spacing, slice
thickness and orientation live only in the functional-group sequences, as enhanced multi-frame files keep them.
Stored values are HU + 1024 (rescale intercept -1024, slope 1); pixel (row 2, column 3) of frame k holds
HU 500 + k, every other pixel HU -1000 + 10 k.
usage: /usr/bin/python3 make_enhanced_ct.py OUT.dcm [groups=shared|perframe|disagree] [frames=3] [size=8]
  shared    the values in the Shared Functional Groups Sequence
  perframe  the values repeated, equal, in every Per-frame Functional Groups item
  disagree  per frame, with a rescale intercept that differs between frames
"""
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import generate_uid, ExplicitVRLittleEndian

ENHANCED_CT = "1.2.840.10008.5.1.4.1.1.2.1"
a = sys.argv
out = a[1]
groups = a[2] if len(a) > 2 else "shared"
frames = int(a[3]) if len(a) > 3 else 3
size = int(a[4]) if len(a) > 4 else 8


def described(item, intercept):
    measures = Dataset(); measures.PixelSpacing = [0.5, 0.6]; measures.SliceThickness = 1.5
    item.PixelMeasuresSequence = Sequence([measures])
    orientation = Dataset(); orientation.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    item.PlaneOrientationSequence = Sequence([orientation])
    window = Dataset(); window.WindowCenter = 40; window.WindowWidth = 400
    item.FrameVOILUTSequence = Sequence([window])
    rescale = Dataset(); rescale.RescaleIntercept = intercept; rescale.RescaleSlope = 1; rescale.RescaleType = "HU"
    item.PixelValueTransformationSequence = Sequence([rescale])


meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = ENHANCED_CT
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
ds.SOPClassUID = ENHANCED_CT; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = "CT"; ds.PatientName = "Enhanced^Phantom"; ds.PatientID = "ENH001"; ds.PatientPosition = "HFS"
ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid(); ds.StudyID = "1"
ds.SeriesNumber = 3; ds.InstanceNumber = 1; ds.FrameOfReferenceUID = generate_uid()
ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL", "NONE"]
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
ds.Rows = ds.Columns = size; ds.NumberOfFrames = frames
ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0

shared = Dataset()
if groups == "shared":
    described(shared, -1024)
ds.SharedFunctionalGroupsSequence = Sequence([shared])
per_frame = []
for k in range(frames):
    item = Dataset()
    position = Dataset(); position.ImagePositionPatient = [0, 0, 1.5 * k]
    item.PlanePositionSequence = Sequence([position])
    content = Dataset(); content.InStackPositionNumber = k + 1
    item.FrameContentSequence = Sequence([content])
    if groups != "shared":
        described(item, -1024 if groups == "perframe" else -1024 + 100 * k)
    per_frame.append(item)
ds.PerFrameFunctionalGroupsSequence = Sequence(per_frame)

hu = np.zeros((frames, size, size))
for k in range(frames):
    hu[k, :, :] = -1000 + 10 * k
    hu[k, 2, 3] = 500 + k
ds.PixelData = (hu + 1024).astype(np.uint16).tobytes()
ds.save_as(out, write_like_original=False)
