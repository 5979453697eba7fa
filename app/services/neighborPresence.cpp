/*
 * Compares two local date-time texts by calendar day first, then by seconds since midnight.
 */
#include "neighborPresence.h"

#include "TimeUtil.h"

namespace neighborPresence {

namespace {

int secondsOfDay(const NSUI::DateTimeFields& fields)
{
    return fields.hour * 3600 + fields.minute * 60 + fields.second;
}

} // namespace

bool isOnline(const std::string& now, const std::string& stamp)
{
    NSUI::DateTimeFields nowFields;
    NSUI::DateTimeFields stampFields;
    if (!NSUI::parseDateTime(now, nowFields) || !NSUI::parseDateTime(stamp, stampFields)) {
        return false;
    }
    if (nowFields.year != stampFields.year || nowFields.month != stampFields.month || nowFields.day != stampFields.day) {
        return false;
    }
    // Seen 9 s ago is online, 10 s ago is not. A later stamp gives a negative difference and so
    // passes.
    return secondsOfDay(nowFields) - secondsOfDay(stampFields) < kOnlineSeconds;
}

} // namespace neighborPresence
