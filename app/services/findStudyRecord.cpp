/*
 * Creates autoreleased study records and fills their joined date and time text.
 */
#include "findStudyRecord.h"

#include "dicomDateText.h"

findStudyRecord* findStudyRecord::create()
{
    auto* record = new findStudyRecord();
    if (!record->init()) {
        delete record;
        return nullptr;
    }
    record->autorelease();
    return record;
}

bool findStudyRecord::init()
{
    return true;
}

void findStudyRecord::setDateTime(const std::string& date, const std::string& time)
{
    // A date without a time, such as 20240131, stays undotted, since the join needs 14 characters.
    dateTime = dicomDateText::joinQueryDateTime(date, time);
}
