// Small DICOM files for the dcmSDK tests, written by DCMTK's dump2dcm from
// dump lines, so that each test shows the elements it is about.
#pragma once

#include "dcmTestFiles.h"

namespace dcmtest {

inline std::string dumpFile(const TempDir& dir, const std::string& name, const std::string& dump)
{
    const std::string text = dir.file(name + ".txt");
    const std::string path = dir.file(name);
    writeFile(text, dump);
    EXPECT_EQ(run("dump2dcm --write-file " + text + " " + path), 0) << dump;
    return path;
}

// A secondary capture instance with the given SOP instance UID and a 2x2 image.
inline std::string instanceFile(const TempDir& dir, const std::string& name, const std::string& sopUid,
                                const std::string& seriesUid = "1.2.3.4.5.6")
{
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
                    "(0028,0002) US 1\n"
                    "(0028,0004) CS [MONOCHROME2]\n"
                    "(0028,0010) US 2\n"
                    "(0028,0011) US 2\n"
                    "(0028,0100) US 8\n"
                    "(0028,0101) US 8\n"
                    "(0028,0102) US 7\n"
                    "(0028,0103) US 0\n"
                    "(7fe0,0010) OB 01\\02\\03\\04\n");
}

} // namespace dcmtest
