/*
 * Guards the table of notification ids in three ways: its set of numbers must equal three ranges
 * less a list of gaps, each id must travel through the notification centre and arrive as itself,
 * and selected constants must keep their literal numbers. The delivery test registers one observer
 * per id, queues one post per id and dispatches them by hand, then tears the centre down again
 * because it is a shared instance.
 */
#include "NotificationIds.h"

#include "NSNotificationCenter.h"

#include "HeadlessDirector.h"

#include "base/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

class Listener : public cocos2d::Ref
{
};

// A set swallows duplicates, so comparing it cannot reveal an id listed twice; the delivery test
// covers that through its counts.
std::set<unsigned int> tableIds()
{
    return std::set<unsigned int>(std::begin(NSUI::kAllNotificationIds), std::end(NSUI::kAllNotificationIds));
}

TEST(NotificationIdsTest, EveryNumberOfTheThreeRangesIsAssignedExceptTheUnusedOnes)
{
    // The ranges hold 7 + 37 + 113 = 157 numbers; less these 11 gaps, 146 ids are expected. Giving
    // a gap to a new id means taking it out of this list, and going past a range's end means
    // moving the loop bound.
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
}

// The centre keeps an id in 16 bits and refuses an observer above them: every
// id of the table can be observed, and a post of one reaches its own
// observers only, never another id's.
TEST(NotificationIdsTest, EveryIdIsObservedAndDeliveredAsItself)
{
    testing_support::HeadlessDirector loop;
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    auto* target = new Listener();
    std::map<unsigned int, std::vector<int>> heard;
    for (const unsigned int id : NSUI::kAllNotificationIds) {
        centre->addObserver(
            target, nullptr,
            [&heard, id](cocos2d::Ref*, unsigned int heardId, NSUI::NSNotificationData* data) {
                // A post that arrives under a foreign id is recorded as -1, which can never equal
                // the expected payload.
                heard[id].push_back(heardId == id ? data->getIntValue() : -1);
            },
            id);
        ASSERT_TRUE(centre->hasObserver(id, nullptr, target)) << id;
    }
    for (const unsigned int id : NSUI::kAllNotificationIds) {
        // The payload is the id itself, so a mix-up shows in the value as well. The posts wait in
        // the batch queue for the single dispatch below.
        centre->postIntNotification(nullptr, id, static_cast<int>(id), nullptr, NSUI::kBatchQueue);
    }
    centre->dispatchNotifications(0.0f);

    // Has to come before the loop: heard[id] inserts an empty entry for a missing id, which would
    // hide the loss from the size.
    EXPECT_EQ(heard.size(), NSUI::kNotificationIdCount) << "no id is listed twice or lost";
    for (const unsigned int id : NSUI::kAllNotificationIds) {
        EXPECT_EQ(heard[id], std::vector<int>{static_cast<int>(id)}) << id;
    }
    // The observers go before the test gives up its reference to their target, and the centre goes
    // while the director is still alive.
    centre->removeAllObservers(target);
    target->release();
    NSUI::NSNotificationCenter::destroyInstance();
}

TEST(NotificationIdsTest, NamesSitOnTheirNumbers)
{
    struct Case { unsigned int constant; unsigned int number; };
    // The numbers are written out so that an inserted or removed constant that shifts its
    // successors is noticed. Most cases sit at the ends of a range or beside a gap. Two names
    // share 2035, so an observer of one also hears posts of the other.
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
}

} // namespace
