#!/usr/bin/python3
"""One small DICOM file per storage SOP class of the standard (as pydicom lists them), all of
one patient, study and series, for tests that need more classes than one association holds.
usage: /usr/bin/python3 make_storage_classes.py OUTDIR [count=130]
"""
import os, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import generate_uid, ExplicitVRLittleEndian
import pydicom._storage_sopclass_uids as classes

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 130
storage = sorted({str(getattr(classes, n)) for n in dir(classes) if not n.startswith("_")
                  and str(getattr(classes, n)).startswith("1.2.840.10008.5.1.4.1.1.")})
if len(storage) < count:
    sys.exit("only %d storage classes known to this pydicom" % len(storage))
os.makedirs(out, exist_ok=True)
study, series = generate_uid(), generate_uid()
for k, sop_class in enumerate(storage[:count]):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "Classes^Many"
    ds.PatientID = "CLASSES"
    ds.StudyInstanceUID = study
    ds.SeriesInstanceUID = series
    ds.InstanceNumber = k + 1
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(os.path.join(out, "C%04d.dcm" % (k + 1)), write_like_original=False)
print("wrote %d files of %d storage classes to %s" % (count, count, out))
