// findStudyRecord: one study-level answer of a DICOM query, as the data
// service reads it from the library's answer text and posts it (as the
// payload's object) to the query screen, which keeps it by reference.
// Threads: filled on the main loop before the post, read there afterwards.
#pragma once

#include "base/Ref.h"

#include <string>

class findStudyRecord : public cocos2d::Ref
{
public:
    static findStudyRecord* create();

    // Study date and time, joined by dicomDateText::joinQueryDateTime.
    std::string dateTime;
    std::string institutionName;   // (0008,0080)
    std::string studyDescription;  // (0008,1030)
    std::string patientName;       // (0010,0010)
    std::string patientID;         // (0010,0020)
    std::string birthDate;         // (0010,0030)
    std::string sex;               // (0010,0040)
    std::string studyInstanceUID;  // (0020,000D)
    std::string studyID;           // (0020,0010)

    // Sets dateTime from the answer's study date and study time.
    void setDateTime(const std::string& date, const std::string& time);

protected:
    findStudyRecord() = default;
    virtual bool init();
};
