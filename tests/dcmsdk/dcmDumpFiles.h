// Small DICOM files for the dcmSDK tests, written by DCMTK's dump2dcm from
// dump lines, so that each test shows the elements it is about.
#pragma once

#include "dcmTestFiles.h"

namespace dcmtest {

// Turns text in DCMTK's dump format into DICOM files inside a test's temporary folder. Everything
// goes through dumpFile(), which writes the text next to the target and runs dump2dcm on it;
// instanceFile() and archiveFile() only compose the lines, and both append the same tiny image
// from imageLines(). archiveContent() supplies records for archiveFile(), one per file. A failed
// conversion is reported with its dump but does not stop the test, and the path is returned all
// the same.
inline std::string dumpFile(const TempDir& dir, const std::string& name, const std::string& dump)
{
    const std::string text = dir.file(name + ".txt");
    const std::string path = dir.file(name);
    writeFile(text, dump);
    EXPECT_EQ(run("dump2dcm --write-file " + text + " " + path), 0) << dump;
    return path;
}

// The dump lines of a 2x2 8-bit grey image.
inline std::string imageLines()
{
    // The values depend on each other: 2 rows by 2 columns of 8 bits need exactly the four bytes
    // of the last line, and the high bit is 8 - 1 = 7. The text ends in a newline, so further
    // lines can be appended.
    return "(0028,0002) US 1\n"
           "(0028,0004) CS [MONOCHROME2]\n"
           "(0028,0010) US 2\n"
           "(0028,0011) US 2\n"
           "(0028,0100) US 8\n"
           "(0028,0101) US 8\n"
           "(0028,0102) US 7\n"
           "(0028,0103) US 0\n"
           "(7fe0,0010) OB 01\\02\\03\\04\n";
}

// A secondary capture instance with the given SOP instance UID and a 2x2 image.
inline std::string instanceFile(const TempDir& dir, const std::string& name, const std::string& sopUid,
                                const std::string& seriesUid = "1.2.3.4.5.6")
{
    // In dump2dcm's syntax = introduces a UID by its name and brackets hold literal text. The SOP
    // instance UID is written to the file header and to the data set, and the two must agree. The
    // study UID is fixed, so files made here share one study, and one series too unless seriesUid
    // is given.
    return dumpFile(dir, name,
                    "(0002,0010) UI =LittleEndianExplicit\n"
                    "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                    "(0008,0018) UI [" + sopUid + "]\n"
                    "(0002,0002) UI =SecondaryCaptureImageStorage\n"
                    "(0002,0003) UI [" + sopUid + "]\n"
                    "(0010,0010) PN [Hostile^Names]\n"
                    "(0010,0020) LO [H1]\n"
                    "(0020,000d) UI [1.2.3.4.5]\n"
                    "(0020,000e) UI [" + seriesUid + "]\n"
                    + imageLines());
}

} // namespace dcmtest

namespace dcmtest {

// One instance of a query/retrieve archive's content; an empty institution
// leaves InstitutionName out.
struct ArchiveInstance
{
    // The strings go into the dump as they are, so a closing bracket or a line break in one would
    // upset its line.
    std::string patientName;
    std::string patientId;
    std::string studyUid;
    std::string seriesUid;
    // Also names the file in archiveFile(), so it must be unique within a folder or a later
    // instance overwrites an earlier one.
    std::string sopUid;
    std::string modality;
    std::string institution;
    std::string seriesNumber;
};

inline std::string archiveFile(const TempDir& dir, const ArchiveInstance& item)
{
    // Dates, times and the instance number are the same in every file. The study description and
    // study ID come from the patient ID, so both studies of A1 read "Study of A1" and "SA1"; only
    // the UIDs tell them apart.
    std::string dump = "(0002,0010) UI =LittleEndianExplicit\n"
                       "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                       "(0002,0002) UI =SecondaryCaptureImageStorage\n"
                       "(0002,0003) UI [" + item.sopUid + "]\n"
                       "(0008,0018) UI [" + item.sopUid + "]\n"
                       "(0008,0020) DA [20240102]\n"
                       "(0008,0030) TM [101112]\n"
                       "(0008,0021) DA [20240102]\n"
                       "(0008,0031) TM [101530]\n"
                       "(0008,0060) CS [" + item.modality + "]\n"
                       "(0008,1030) LO [Study of " + item.patientId + "]\n"
                       "(0008,103e) LO [Series " + item.seriesNumber + "]\n"
                       "(0010,0010) PN [" + item.patientName + "]\n"
                       "(0010,0020) LO [" + item.patientId + "]\n"
                       "(0010,0030) DA [19700304]\n"
                       "(0010,0040) CS [F]\n"
                       "(0020,000d) UI [" + item.studyUid + "]\n"
                       "(0020,000e) UI [" + item.seriesUid + "]\n"
                       "(0020,0010) SH [S" + item.patientId + "]\n"
                       "(0020,0011) IS [" + item.seriesNumber + "]\n"
                       "(0020,0013) IS [1]\n" + imageLines();
    // Appended after the pixel data although its tag is lower: DCMTK keeps a data set's elements
    // sorted by tag, whatever the order of the lines.
    if (!item.institution.empty())
        dump += "(0008,0080) LO [" + item.institution + "]\n";
    return dumpFile(dir, item.sopUid + ".dcm", dump);
}

// Two patients, three studies (one without InstitutionName), five series,
// seven instances.
inline std::vector<ArchiveInstance> archiveContent()
{
    // Each UID extends its parent's: study 1.2.826.0.1.1 holds series 1.2.826.0.1.1.1, which holds
    // instance 1.2.826.0.1.1.1.1. The first study mixes CT and MR, and the third CT and OT, so a
    // study can have more than one modality.
    return {
        {"Alpha^One", "A1", "1.2.826.0.1.1", "1.2.826.0.1.1.1", "1.2.826.0.1.1.1.1", "CT", "General Hospital", "1"},
        {"Alpha^One", "A1", "1.2.826.0.1.1", "1.2.826.0.1.1.1", "1.2.826.0.1.1.1.2", "CT", "General Hospital", "1"},
        {"Alpha^One", "A1", "1.2.826.0.1.1", "1.2.826.0.1.1.2", "1.2.826.0.1.1.2.1", "MR", "General Hospital", "2"},
        {"Alpha^One", "A1", "1.2.826.0.1.2", "1.2.826.0.1.2.1", "1.2.826.0.1.2.1.1", "CT", "", "1"},
        {"Beta^Two", "B2", "1.2.826.0.1.3", "1.2.826.0.1.3.1", "1.2.826.0.1.3.1.1", "CT", "Clinic", "1"},
        {"Beta^Two", "B2", "1.2.826.0.1.3", "1.2.826.0.1.3.1", "1.2.826.0.1.3.1.2", "CT", "Clinic", "1"},
        {"Beta^Two", "B2", "1.2.826.0.1.3", "1.2.826.0.1.3.2", "1.2.826.0.1.3.2.1", "OT", "Clinic", "2"},
    };
}

} // namespace dcmtest
