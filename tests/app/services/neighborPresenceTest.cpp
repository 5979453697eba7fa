// The online rule the peer count and the send screen share.
#include "neighborPresence.h"

#include <gtest/gtest.h>

TEST(neighborPresenceTest, SeenTodayLessThanTenSecondsAgo)
{
    struct Case
    {
        const char* now;
        const char* stamp;
        bool online;
    };
    const Case cases[] = {
        {"2026-12-12 17:00:09", "2026-12-12 17:00:00", true},   // 9 s
        {"2026-12-12 17:00:10", "2026-12-12 17:00:00", false},  // 10 s
        {"2026-12-12 17:00:00", "2026-12-11 17:00:00", false},  // yesterday, same time
        {"2026-12-12 17:00:00", "2025-12-12 17:00:00", false},  // a year ago
        {"2026-12-12 17:00:00", "2026-12-12 17:05:00", true},   // a later stamp
        {"2026-12-12 00:00:05", "2026-12-11 23:59:59", false},  // 6 s, across midnight
        {"2026-12-12 17:00:00", "2026-12-12 00:00:00", false},  // marked unseen
        {"2026-12-12 17:00:00", "2026-12-12 17:00", false},     // a short text
        {"2026-12-12 17:00:00", "", false},
        {"bad", "2026-12-12 17:00:00", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(neighborPresence::isOnline(c.now, c.stamp), c.online) << c.now << " / " << c.stamp;
    }
}
