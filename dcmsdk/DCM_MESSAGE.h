// DCM_MESSAGE: the record of one stored DICOM instance that the library hands
// to the application (received by the server, or filled by the import). It is
// plain data of fixed layout: other modules copy it, fill it field by field
// and delete it after use. Every field is a NUL-terminated UTF-8 text.
// Owner: whoever receives it (the study database service deletes it).
// Threads: none of its own; it is filled on one thread and handed over whole.
#pragma once

namespace dcmSDK {

struct DCM_MESSAGE
{
    static constexpr int textSize = 256;
    static constexpr int pathSize = 1024;

    char modality[textSize];
    char studyUID[textSize];
    char studyID[textSize];
    char studyDate[textSize];
    char studyTime[textSize];
    char seriesUID[textSize];
    char seriesDate[textSize];
    char seriesTime[textSize];
    char studyDescription[textSize];
    char seriesDescription[textSize];
    char sopInstanceUID[textSize];
    char patientName[textSize];
    char patientID[textSize];
    char birthDate[textSize];
    char sex[textSize];
    char instanceNumber[textSize];
    char fileName[pathSize];
    // The series folder relative to the store root, ending with "/".
    char folder[pathSize];
};

static_assert(sizeof(DCM_MESSAGE) == 6144, "DCM_MESSAGE is a fixed 6144-byte record");

} // namespace dcmSDK
