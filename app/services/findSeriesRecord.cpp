/*
 * Creates autoreleased series records and fills their joined date and time text.
 */
#include "findSeriesRecord.h"

#include "dicomDateText.h"

findSeriesRecord* findSeriesRecord::create()
{
    auto* record = new findSeriesRecord();
    if (!record->init()) {
        delete record;
        return nullptr;
    }
    // The pool takes over the creating reference, so a caller that keeps the record must retain
    // it.
    record->autorelease();
    return record;
}

bool findSeriesRecord::init()
{
    return true;
}

void findSeriesRecord::setDateTime(const std::string& date, const std::string& time)
{
    dateTime = dicomDateText::joinQueryDateTime(date, time);
}
