#!/usr/bin/python3
"""Writes one small DICOM file whose private elements lie between standard
ones (two private blocks, each with its creator), with a UTF-8 patient name
and a sequence, for the tag list: its rows put the standard elements first and
the private ones after them, each in file order.
Run with Debian's interpreter (python3-pydicom).

Usage: /usr/bin/python3 make_private_tags.py OUTPUT_FILE
"""
import sys

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, SecondaryCaptureImageStorage, generate_uid


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SecondaryCaptureImageStorage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SpecificCharacterSet = "ISO_IR 192"
    ds.SOPClassUID = SecondaryCaptureImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.add_new(0x00090010, "LO", "GLENARCH FIRST")
    ds.add_new(0x00091001, "LO", "first private value")
    ds.add_new(0x00091002, "US", 4242)
    ds.PatientName = "Müller^Jürgen"
    ds.PatientID = "PRIV001"
    ds.add_new(0x00110010, "LO", "GLENARCH SECOND")
    ds.add_new(0x00111005, "DS", "12.5")
    ds.StudyInstanceUID = generate_uid()
    item = Dataset()
    item.ReferencedSOPClassUID = SecondaryCaptureImageStorage
    item.ReferencedSOPInstanceUID = generate_uid()
    ds.ReferencedImageSequence = Sequence([item])
    ds.SeriesInstanceUID = generate_uid()
    ds.add_new(0x00290010, "LO", "GLENARCH THIRD")
    ds.add_new(0x00291010, "SH", "last private")
    ds.StudyDescription = "Private tags between standard ones"
    ds.save_as(argv[1], write_like_original=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
