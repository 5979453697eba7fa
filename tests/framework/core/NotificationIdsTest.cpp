#include "NotificationIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

std::set<unsigned int> tableIds()
{
    return std::set<unsigned int>(std::begin(NSUI::kAllNotificationIds), std::end(NSUI::kAllNotificationIds));
}

TEST(NotificationIdsTest, EveryNumberOfTheThreeRangesIsAssignedExceptTheUnusedOnes)
{
    const std::set<unsigned int> unused = {2022, 2023, 2024, 2031, 9004, 9009, 9025, 9069, 9090, 9106, 9107};
    std::set<unsigned int> expected;
    for (unsigned int id = 1001; id <= 1007; ++id) {
        expected.insert(id);
    }
    for (unsigned int id = 2000; id <= 2036; ++id) {
        expected.insert(id);
    }
    for (unsigned int id = 9001; id <= 9113; ++id) {
        expected.insert(id);
    }
    for (unsigned int id : unused) {
        expected.erase(id);
    }
    EXPECT_EQ(tableIds(), expected);
    // No constant of the table is listed twice (the set would hide it).
    EXPECT_EQ(NSUI::kNotificationIdCount, expected.size());
}

TEST(NotificationIdsTest, NamesSitOnTheirNumbers)
{
    struct Case { unsigned int constant; unsigned int number; };
    const Case cases[] = {
        {NSUI::NOTIFY_ACTIVITY_PROGRESS, 1001}, {NSUI::NOTIFY_FAVORITES_CHANGED, 1007},
        {NSUI::NOTIFY_SERIES_LOADED, 2000},     {NSUI::NOTIFY_DICOM_FILE_RECEIVED, 2017},
        {NSUI::NOTIFY_FILE_PICKED, 2025},       {NSUI::NOTIFY_OUT_OF_MEMORY, 2035},
        {NSUI::NOTIFY_IMAGE_DATA_RELEASED, 2035}, {NSUI::NOTIFY_PATIENT_ROW_CHANGED, 2036},
        {NSUI::CMD_SLICE_NEXT, 9001},           {NSUI::CMD_SET_SLICE, 9005},
        {NSUI::CMD_ROI_LINE, 9040},             {NSUI::CMD_OVERLAY_EDGES, 9070},
        {NSUI::CMD_CAMERA_CHANGED, 9089},       {NSUI::CMD_WINDOW_VISITED, 9091},
        {NSUI::CMD_HIDE_BROWSER_CONTROLS, 9105}, {NSUI::CMD_SLICE_LOADED, 9108},
        {NSUI::CMD_OVERLAY_LABEL, 9113},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant, c.number);
    }
    EXPECT_LT(*tableIds().rbegin(), 65536u);
}

} // namespace
