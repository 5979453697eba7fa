#!/usr/bin/python3
"""Many small series for the start's pass over the store: PATIENTS patients, each with two studies
of two series of IMAGES header-only CT files, every UID fixed. Files go flat into OUTDIR, named
p<patient>_s<study>_r<series>_<image>.dcm.
usage: /usr/bin/python3 make_many_series.py OUTDIR PATIENTS IMAGES
"""
import os, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

CT = "1.2.840.10008.5.1.4.1.1.2"
ROOT = "1.2.826.0.1.3680043.9.7781"
out, patients, images = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
for p in range(patients):
    for s in range(2):
        study = f"{ROOT}.{p}.{s}"
        for r in range(2):
            series = f"{study}.{r}"
            for i in range(images):
                meta = FileMetaDataset()
                meta.MediaStorageSOPClassUID = CT
                meta.MediaStorageSOPInstanceUID = f"{series}.{i + 1}"
                meta.TransferSyntaxUID = ExplicitVRLittleEndian
                ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
                ds.SOPClassUID, ds.SOPInstanceUID = CT, meta.MediaStorageSOPInstanceUID
                ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
                ds.PatientName, ds.PatientID = f"Many^P{p:03d}", f"MS{p:03d}"
                ds.PatientBirthDate, ds.PatientSex = "19700101", "F" if p % 2 else "M"
                ds.StudyDate, ds.StudyTime, ds.StudyID = "20240102", "101500", str(s + 1)
                ds.SeriesDate, ds.SeriesTime = "20240102", f"1016{r:02d}"
                ds.StudyDescription, ds.SeriesDescription = f"study {s}", f"series {r}"
                ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "CT", r + 1, i + 1
                ds.save_as(os.path.join(out, f"p{p:03d}_s{s}_r{r}_{i + 1:03d}.dcm"), write_like_original=False)
