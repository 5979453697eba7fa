#!/usr/bin/python3
"""Small DICOM files for the import and study database tests. Headers only unless a case needs
an image; every UID is fixed, so a test can name the rows it expects.
usage: /usr/bin/python3 make_import_cases.py OUTDIR
  table/      1_full.dcm (every field; sex O; times with fractions), 2_bare.dcm (no SOP UID, no
              patient, study or series identity, no sex), 3_male.dcm (sex "m"), 4_notes.txt
  sex/        one file per sex value: F, M, O, m and empty
  traversal.dcm   SOP instance UID "../x"
  nested.dcm      no PatientID at the top level, one inside a sequence item
  hostile/    three patients whose name or ID is SQL-like text
  studies/    one patient, one study: series A (MR) without Rows and Columns, series B (CT, 2 files,
              KVP 120, tube current 200, no institution)
  arriving/   one series of 8 instances, a1.dcm to a8.dcm (instance numbers 1 to 8)
"""
import os, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

CT = "1.2.840.10008.5.1.4.1.1.2"
out = sys.argv[1]


def write(path, sop="", **fields):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CT
    meta.MediaStorageSOPInstanceUID = sop or "1.2.826.0.1.3680043.9.7777.999"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
    ds.SOPClassUID = CT
    if sop:
        ds.SOPInstanceUID = sop
    for key, value in fields.items():
        setattr(ds, key, value)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)


def patient(name, pid, study, series, **more):
    return dict(PatientName=name, PatientID=pid, StudyInstanceUID=study, SeriesInstanceUID=series, **more)


T = os.path.join(out, "table")
write(os.path.join(T, "1_full.dcm"), "1.2.3.4.100", Modality="CT", StudyID="S7", StudyDate="20200102",
      StudyTime="101112.345678", SeriesDate="20200103", SeriesTime="131415.5", StudyDescription="Chest",
      SeriesDescription="Axial", PatientBirthDate="19700405", PatientSex="O", InstanceNumber=7,
      **patient("Table^Full", "TF1", "1.2.3.1", "1.2.3.1.1"))
write(os.path.join(T, "2_bare.dcm"), "", Modality="OT")
write(os.path.join(T, "3_male.dcm"), "1.2.3.4.300", PatientSex="m", **patient("Table^Male", "TM1", "1.2.3.3", "1.2.3.3.1"))
with open(os.path.join(T, "4_notes.txt"), "w") as f:
    f.write("not a DICOM file\n")

for i, (stem, sex) in enumerate([("F", "F"), ("M", "M"), ("O", "O"), ("m", "m"), ("empty", "")]):
    write(os.path.join(out, "sex", stem + ".dcm"), "1.2.5.%d" % (i + 1), PatientSex=sex,
          **patient("Sex^Case", "SX1", "1.2.5", "1.2.5.1"))

write(os.path.join(out, "traversal.dcm"), "../x", **patient("Path^Case", "PC1", "1.2.6", "1.2.6.1"))

nested = Dataset(); nested.PatientID = "NESTED"; nested.PatientName = "Other^Name"
write(os.path.join(out, "nested.dcm"), "1.2.7.1", PatientName="Nested^Case", StudyInstanceUID="1.2.7",
      SeriesInstanceUID="1.2.7.1", OtherPatientIDsSequence=Sequence([nested]))

H = os.path.join(out, "hostile")
write(os.path.join(H, "quote.dcm"), "1.2.8.1", **patient('Quote"Name', "Q1", "1.2.8", "1.2.8.1"))
write(os.path.join(H, "column.dcm"), "1.2.8.2", **patient("Column^Case", "name", "1.2.8.2", "1.2.8.2.1"))
write(os.path.join(H, "drop.dcm"), "1.2.8.3", **patient("'); drop table patient; --", "D3", "1.2.8.3", "1.2.8.3.1"))

S = os.path.join(out, "studies")
write(os.path.join(S, "a1.dcm"), "1.2.9.1.1", Modality="MR", SeriesNumber=1,
      **patient("Study^Case", "SC1", "1.2.9", "1.2.9.1"))
for i in (1, 2):
    write(os.path.join(S, "b%d.dcm" % i), "1.2.9.2.%d" % i, Modality="CT", SeriesNumber=3, Rows=4, Columns=5,
          KVP="120", XRayTubeCurrent="200", SeriesDate="20210304", SeriesTime="050607", InstanceNumber=i,
          **patient("Study^Case", "SC1", "1.2.9", "1.2.9.2"))

A = os.path.join(out, "arriving")
for i in range(1, 9):
    write(os.path.join(A, "a%d.dcm" % i), "1.2.10.1.%d" % i, Modality="CT", InstanceNumber=i,
          **patient("Arriving^Case", "AR1", "1.2.10", "1.2.10.1"))
