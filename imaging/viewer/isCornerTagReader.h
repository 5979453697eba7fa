// isCornerTagReader: the DICOM tags behind an image pane's corner texts, read
// from one file into the flat JSON text that the corner information actor
// applies (keys "studyID", "seriesID", "hospital", "seriesTime", "patient",
// "patientInfo", "imageDesc"; a key is missing when its value was not read).
// Without full information only "seriesTime" and "patientInfo" are read.
//
//   date (0008,0021|0020|0022) + time (0008,0031|0030|0032)
//        -> "seriesTime" "YYYY.MM.DD HH:MM:SS"; no time, no key; a date
//           under 8 or a time under 6 characters is shown as read
//   sex (0010,0040) unless "0000", " " age (0010,1010) or " " birth date
//        (0010,0030), " W=" weight (0010,1030) unless it reads as 0
//        -> "patientInfo" (always present)
//
// Pure: any thread; the caller holds a dcmSDK::dcmLibraryUser while it runs.
#pragma once

#include <string>

namespace isImageSDK {

class isCornerTagReader
{
public:
    // False, json untouched, when the file cannot be opened as DICOM.
    static bool read(const std::string& path, bool fullInformation, std::string& json);

    isCornerTagReader() = delete;
};

} // namespace isImageSDK
