// NSOwningNotificationData: a payload whose user data is a record it owns and
// deletes with itself. NSNotificationData only stores its user pointer, so a
// record posted while nobody observes the id (or whose observer goes before
// delivery) would never be freed; here the record lives exactly as long as
// the payload, which every queued record and every receiver that keeps it
// holds by reference. Receivers read the record and never delete it; one that
// must take it over copies it.
//
// Threads: as NSNotificationData: filled before the post, read on the main
// loop afterwards.
#pragma once

#include "NSNotificationData.h"

#include <memory>

namespace NSUI {

template <typename Record>
class NSOwningNotificationData : public NSNotificationData
{
public:
    explicit NSOwningNotificationData(std::unique_ptr<Record> record) : _record(std::move(record))
    {
        setUserData(_record.get());
    }

    Record* getRecord() const { return _record.get(); }

    // A payload's user data belongs to whoever made it; this one keeps its
    // record even through init().
    bool init() override
    {
        NSNotificationData::init();
        setUserData(_record.get());
        return true;
    }

private:
    std::unique_ptr<Record> _record;
};

} // namespace NSUI
