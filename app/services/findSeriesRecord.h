// findSeriesRecord: one series-level answer of a DICOM query, as the data
// service reads it from the library's answer text and posts it (as the
// payload's object) to the query screen, which keeps it by reference.
// Threads: filled on the main loop before the post, read there afterwards.
#pragma once

#include "base/Ref.h"

#include <string>

class findSeriesRecord : public cocos2d::Ref
{
public:
    static findSeriesRecord* create();

    // Series date and time, joined by dicomDateText::joinQueryDateTime.
    std::string dateTime;
    std::string modality;           // (0008,0060)
    std::string seriesDescription;  // (0008,103E)
    std::string studyInstanceUID;   // (0020,000D)
    std::string seriesInstanceUID;  // (0020,000E)
    std::string seriesNumber;       // (0020,0011)
    std::string instanceCount;      // (0020,1209) number of series related instances

    // Sets dateTime from the answer's series date and series time.
    void setDateTime(const std::string& date, const std::string& time);

protected:
    findSeriesRecord() = default;
    virtual bool init();
};
