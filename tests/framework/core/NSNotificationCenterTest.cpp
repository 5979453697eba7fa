// test-labels: threads
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"

#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using NSUI::NSNotificationCenter;
using NSUI::NSNotificationData;

namespace {

// A frame time that adds up exactly: four frames make the 0.5 s delay.
constexpr float kFrameDt = 0.125f;
// Both ids lie below 65536, the limit for registering. The log text expected in the test of large
// ids is worked out from 4242, so the two have to change together.
constexpr unsigned int kId = 4242;
constexpr unsigned int kOtherId = 4243;

// Serves as both observer and sender; the name is what the recorded results show.
class Node : public cocos2d::Ref
{
public:
    explicit Node(std::string name) : name(std::move(name)) {}
    ~Node() override
    {
        // Off by default, because the fixture releases its nodes after destroying the centre, and
        // getInstance() would then make a new one.
        if (removeOnDestroy) {
            NSNotificationCenter::getInstance()->removeAllObservers(this);
        }
    }
    const std::string name;
    bool removeOnDestroy = false;
};

// A payload that reports its own end.
class TrackedData : public NSNotificationData
{
public:
    // The counter is borrowed, so it must outlive the payload and every record that still holds
    // it.
    explicit TrackedData(std::atomic<int>* destroyed) : _destroyed(destroyed) {}
    ~TrackedData() override { ++*_destroyed; }

private:
    std::atomic<int>* _destroyed;
};

// Names are copied as strings, so an entry stays readable after its observer or sender has been
// freed.
struct Heard
{
    std::string observer;
    std::string sender;
    unsigned int id;
    int value;
};

// The loop is declared first, so it is built before the centre is fetched and destroyed after the
// destructor body has run. The centre therefore has a director from its start to its end.
class NSNotificationCenterTest : public ::testing::Test
{
protected:
    NSNotificationCenterTest()
        : loop(cocos2d::Size(800, 600), kFrameDt)
        , a(new Node("a"))
        , b(new Node("b"))
        , c(new Node("c"))
    {
        center = NSNotificationCenter::getInstance();
    }

    ~NSNotificationCenterTest() override
    {
        // Goes before the releases: the callbacks made by listen hold plain pointers to these
        // nodes and to the fixture.
        NSNotificationCenter::destroyInstance();
        a->release();
        b->release();
        c->release();
    }

    // Steps past the first-delivery delay without delivering anything posted
    // afterwards: from here on every step is one tick.
    void passStartDelay()
    {
        // Five steps and not four, because the first frame has no delta: 0 + 4 x 0.125 = 0.5 s.
        loop.step(5);
        // A failed ASSERT in a helper returns from the helper only. The test goes on, but is
        // marked as failed.
        ASSERT_TRUE(loop.scheduler()->isScheduled(NSNotificationCenter::kScheduleKey, center));
    }

    // Records each delivery as data instead of checking it on the spot, so a test can compare the
    // whole order afterwards. The target is captured as a plain pointer and has to live as long as
    // its registration.
    void listen(Node* target, unsigned int id, void* scope = nullptr)
    {
        center->addObserver(
            target, scope,
            [this, target](cocos2d::Ref* sender, unsigned int heardId, NSNotificationData* data) {
                // The cast gives null for a null sender, which is recorded as "-". A missing
                // payload is recorded as -1, so tests should not post -1 as a value.
                auto* from = dynamic_cast<Node*>(sender);
                heard.push_back({target->name, from ? from->name : "-", heardId, data ? data->getIntValue() : -1});
            },
            id);
    }

    // Formats each entry as observer<sender:value, so "a<b:1" means that a heard 1 from b. It also
    // empties the list, so the next check sees only what later steps deliver.
    std::vector<std::string> takeHeard()
    {
        std::vector<std::string> out;
        for (const Heard& h : heard) {
            out.push_back(h.observer + "<" + h.sender + ":" + std::to_string(h.value));
        }
        heard.clear();
        return out;
    }

    testing_support::HeadlessDirector loop;
    NSNotificationCenter* center = nullptr;
    Node* a;
    Node* b;
    Node* c;
    std::vector<Heard> heard;
};

using Strings = std::vector<std::string>;

TEST_F(NSNotificationCenterTest, NothingArrivesDuringTheFirstHalfSecondThenBatchAtOnceAndFrameOnePerTick)
{
    listen(a, kId);
    // The last argument picks the queue: true puts the record in the batch that goes out whole at
    // a tick, false in the frame queue that gives up one record per tick.
    center->postIntNotification(b, kId, 1, nullptr, false);
    center->postIntNotification(b, kId, 2, nullptr, true);
    center->postIntNotification(b, kId, 3, nullptr, false);
    center->postIntNotification(b, kId, 4, nullptr, true);

    // The first frame has no delta; then 0.125, 0.25, 0.375 s: still early.
    loop.step(4);
    EXPECT_TRUE(heard.empty());

    loop.step(1); // 0.5 s
    // The first tick takes both batch records, 2 and 4, and the oldest frame record, 1. Record 3
    // is the second in the frame queue and needs another tick.
    EXPECT_EQ(takeHeard(), (Strings{"a<b:1", "a<b:2", "a<b:4"}));
    loop.step(1);
    EXPECT_EQ(takeHeard(), (Strings{"a<b:3"}));
    // Extra steps show that nothing is delivered a second time.
    loop.step(3);
    EXPECT_TRUE(heard.empty());
}

TEST_F(NSNotificationCenterTest, FrameQueueGivesOneRecordPerTickInPostOrder)
{
    passStartDelay();
    listen(a, kId);
    for (int value : {10, 20, 30}) {
        center->postIntNotification(b, kId, value, nullptr, false);
    }
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:10"}));
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:20"}));
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:30"}));
}

// A resting main loop turns for what is posted: a post from another thread
// ends the rest, and the loop keeps turning while frame records wait.
TEST_F(NSNotificationCenterTest, PostsKeepTheMainLoopTurningUntilTheQueueIsEmpty)
{
    passStartDelay();
    listen(a, kId);
    // Lets one tick pass with nothing queued, so that the loop is at rest before the worker posts.
    loop.step();
    ASSERT_TRUE(loop.director()->isIdle());
    // Joined at once, so all three records are queued before the first check and their order is
    // fixed.
    std::thread([this] {
        for (int value : {1, 2, 3}) {
            center->postIntNotification(b, kId, value, nullptr, false);
        }
    }).join();
    // Three frame records need three ticks, and the loop has to stay awake before each one. If it
    // rested after the first, records 2 and 3 would wait for some unrelated event.
    for (int delivered = 1; delivered <= 3; ++delivered) {
        EXPECT_FALSE(loop.director()->isIdle()) << delivered - 1 << " delivered";
        loop.step();
        EXPECT_EQ(heard.size(), 1u);
        heard.clear();
    }
    EXPECT_TRUE(loop.director()->isIdle()) << "nothing is left to deliver";
    // The same holds for a batch record posted on the main thread itself.
    center->postIntNotification(b, kId, 4, nullptr, true);
    EXPECT_FALSE(loop.director()->isIdle());
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:4"}));
    EXPECT_TRUE(loop.director()->isIdle());
}

TEST_F(NSNotificationCenterTest, BatchRecordsArriveTogetherMixedBySequenceWithTheFrameRecord)
{
    passStartDelay();
    listen(a, kId);
    listen(c, kOtherId);
    // Batch records 1, 3 and 5 go out together with the oldest frame record, 2, sorted by the time
    // of posting: 1, 2, 3, 5. Record 4 is the second frame record and waits for the next tick.
    center->postIntNotification(b, kId, 1, nullptr, true);
    center->postIntNotification(b, kOtherId, 2, nullptr, false);
    center->postIntNotification(b, kId, 3, nullptr, true);
    center->postIntNotification(b, kOtherId, 4, nullptr, false);
    center->postIntNotification(b, kOtherId, 5, nullptr, true);

    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:1", "c<b:2", "a<b:3", "c<b:5"}));
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"c<b:4"}));
}

TEST_F(NSNotificationCenterTest, CancelledFrameRecordDoesNotUseUpItsFrame)
{
    passStartDelay();
    listen(a, kId);
    listen(a, kOtherId);
    center->postIntNotification(b, kId, 1, nullptr, false);
    center->postIntNotification(c, kOtherId, 2, nullptr, false);
    // Record 1 was at the head of the frame queue. If a cancelled record still counted as the one
    // for this tick, record 2 would arrive one step later.
    center->cancelPending(b, kId, nullptr);

    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<c:2"}));
}

TEST_F(NSNotificationCenterTest, SenderNeverHearsItselfAndANullSenderReachesEveryObserver)
{
    passStartDelay();
    listen(a, kId);
    listen(b, kId);
    // Sender a is left out of its own notification, so only b hears 1. The null sender equals no
    // observer, so 2 reaches both, in the order in which they registered.
    center->postIntNotification(a, kId, 1, nullptr, true);
    center->postIntNotification(nullptr, kId, 2, nullptr, true);
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"b<a:1", "a<-:2", "b<-:2"}));
}

TEST_F(NSNotificationCenterTest, ScopesKeepGroupsApart)
{
    passStartDelay();
    // Only the addresses of these two variables matter: a scope is compared as a pointer and not
    // read.
    int paneOne = 0;
    int paneTwo = 0;
    listen(a, kId, &paneOne);
    listen(b, kId, &paneTwo);
    listen(c, kId, nullptr);

    center->postIntNotification(nullptr, kId, 1, &paneOne, true);
    center->postIntNotification(nullptr, kId, 2, &paneTwo, true);
    // Null is a scope like the others and no wildcard: this post reaches c alone, and c heard
    // nothing of the posts to the two panes.
    center->postIntNotification(nullptr, kId, 3, nullptr, true);
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<-:1", "b<-:2", "c<-:3"}));
}

TEST_F(NSNotificationCenterTest, SecondRegistrationIsIgnoredAndRemovalDropsPendingRecords)
{
    passStartDelay();
    listen(a, kId);
    int otherCalls = 0;
    // Same target, id and scope as the line above, so the first callback stays and this one is
    // dropped. The count of 1 and the untouched otherCalls both show it.
    center->addObserver(
        a, nullptr, [&otherCalls](cocos2d::Ref*, unsigned int, NSNotificationData*) { ++otherCalls; }, kId);
    EXPECT_EQ(center->getObserverCount(), 1u);
    EXPECT_TRUE(center->hasObserver(kId, nullptr, a));
    // The address serves as a scope under which nobody registered; the lookup has to compare the
    // scope as well as the id and target.
    EXPECT_FALSE(center->hasObserver(kId, &otherCalls, a));

    listen(a, kOtherId);
    center->postIntNotification(b, kId, 1, nullptr, false);
    center->postIntNotification(b, kId, 2, nullptr, true);
    center->postIntNotification(b, kOtherId, 3, nullptr, false);
    center->postIntNotification(b, kOtherId, 4, nullptr, false);
    // Drops record 1 from the frame queue and record 2 from the batch. Records 3 and 4 have the
    // same target but another id and must survive.
    center->removeObserver(kId, a);
    EXPECT_FALSE(center->hasObserver(kId, nullptr, a));

    loop.step(3);
    EXPECT_EQ(takeHeard(), (Strings{"a<b:3", "a<b:4"}));
    EXPECT_EQ(otherCalls, 0);

    center->postIntNotification(b, kOtherId, 5, nullptr, true);
    // Called while record 5 is still queued, so the pending record has to go along with the
    // registration.
    center->removeAllObservers(a);
    loop.step(2);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(center->getObserverCount(), 0u);
    EXPECT_EQ(center->getPendingCount(), 0u);
}

// At exit an owner takes what it was sent but not yet given: its own
// records of that id, oldest first, out of both queues; nothing of others.
TEST_F(NSNotificationCenterTest, TakePendingHandsOverTheTargetsRecordsOfOneIdInOrder)
{
    passStartDelay();
    listen(a, kId);
    listen(b, kId);
    listen(a, kOtherId);
    // Each post queues a separate record for each observer, so a and b both have 1, 2 and 4
    // waiting when a's are taken.
    center->postIntNotification(c, kId, 1, nullptr, true);
    center->postIntNotification(c, kId, 2, nullptr, false);
    center->postIntNotification(c, kOtherId, 3, nullptr, true);
    center->postIntNotification(c, kId, 4, nullptr, true);
    std::vector<NSNotificationData*> taken = center->takePending(a, kId);
    std::vector<int> values;
    for (NSNotificationData* data : taken) {
        values.push_back(data->getIntValue());
        // takePending passes a reference to the caller with each payload. Without this release the
        // payload would leak.
        data->release();
    }
    EXPECT_EQ(values, (std::vector<int>{1, 2, 4}));
    loop.step(3);
    // The copies meant for b are untouched, and a still gets 3, which has the other id.
    EXPECT_EQ(takeHeard(), (Strings{"b<c:1", "b<c:2", "a<c:3", "b<c:4"}));
    EXPECT_TRUE(center->takePending(a, kId).empty());
}

// Records keep ids in 16 bits: an id of 65536 or more must neither register
// nor, through its low bits, cancel the records of another id.
TEST_F(NSNotificationCenterTest, IdsOf65536AndAboveNeitherRegisterNorCancelAnotherId)
{
    passStartDelay();
    // 4242 + 65536 = 69778, whose low 16 bits are again 4242. Cut down to 16 bits, it would be
    // mistaken for kId.
    constexpr unsigned int kAliasOfId = kId + 65536;
    testing_support::LogCapture log;
    listen(a, kId);
    listen(c, kAliasOfId);
    EXPECT_FALSE(center->hasObserver(kAliasOfId, nullptr, c));
    EXPECT_TRUE(log.contains("addObserver: id 69778 refused: ids must be below 65536"));

    center->postIntNotification(b, kId, 1, nullptr, true);
    // If the id were cut down on posting, a would hear 2; if it were cut down on cancelling,
    // record 1 would be lost. The single "a<b:1" rules out both.
    center->postIntNotification(b, kAliasOfId, 2, nullptr, true);
    center->cancelPending(b, kAliasOfId, nullptr);
    center->cancelPendingInFrame(b, kAliasOfId, nullptr);
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:1"}));
}

TEST_F(NSNotificationCenterTest, RecordPostedInsideACallbackWaitsForTheNextTick)
{
    passStartDelay();
    listen(b, kOtherId);
    center->addObserver(
        a, nullptr,
        [this](cocos2d::Ref*, unsigned int, NSNotificationData*) {
            // Even a batch record posted here is held back for the next tick. Otherwise two
            // observers that answer each other could keep one tick from ever ending.
            center->postIntNotification(a, kOtherId, 7, nullptr, true);
        },
        kId);
    center->postIntNotification(nullptr, kId, 1, nullptr, true);
    loop.step();
    EXPECT_TRUE(heard.empty());
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"b<a:7"}));
}

TEST_F(NSNotificationCenterTest, CancelInFrameLeavesEarlierFramesAndCancelPendingClearsThem)
{
    passStartDelay();
    listen(a, kId);
    // Frame F: three records; one is delivered at the tick of the next step.
    for (int value : {1, 2, 3}) {
        center->postIntNotification(b, kId, value, nullptr, false);
    }
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:1"}));

    // A later frame: a fresh value; cancelling this frame's records drops it
    // and keeps the older two.
    center->postIntNotification(b, kId, 4, nullptr, false);
    // Record 4 was posted after the step, so it belongs to a later frame than 1 to 3. Only the
    // frame of posting decides here, not the place in the queue.
    center->cancelPendingInFrame(b, kId, nullptr);
    // One step more than the two records need, so that a surviving 4 would show up.
    loop.step(3);
    EXPECT_EQ(takeHeard(), (Strings{"a<b:2", "a<b:3"}));

    for (int value : {5, 6}) {
        center->postIntNotification(b, kId, value, nullptr, false);
    }
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<b:5"}));
    center->postIntNotification(b, kId, 7, nullptr, false);
    // Here the frame doesn't matter: 6 from the earlier frame and 7 from this one are both
    // dropped.
    center->cancelPending(b, kId, nullptr);
    loop.step(3);
    EXPECT_TRUE(heard.empty());
}

TEST_F(NSNotificationCenterTest, CancelFormsMatchOnlyTheirSenderIdAndScope)
{
    passStartDelay();
    int scope = 0;
    listen(a, kId, &scope);
    listen(a, kOtherId, &scope);
    listen(b, kId, &scope);
    center->postIntNotification(c, kId, 1, &scope, true);      // cancelled below
    center->postIntNotification(nullptr, kId, 2, &scope, true); // another sender
    center->postIntNotification(c, kOtherId, 3, &scope, true);  // another id
    // Names no target, so it removes record 1 for a and for b alike.
    center->cancelPending(c, kId, &scope);
    center->cancelPending(c, kOtherId, nullptr); // another scope: nothing
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"a<-:2", "b<-:2", "a<c:3"}));

    center->postIntNotification(c, kId, 4, &scope, true);
    center->postIntNotification(c, kOtherId, 5, &scope, true);
    // Matches by target only: a loses both 4 and 5, while b, which listens to kId alone, still
    // gets its 4.
    center->cancelPendingForTarget(a);
    loop.step();
    EXPECT_EQ(takeHeard(), (Strings{"b<c:4"}));
}

// Cancelling from inside a callback reaches the records of the tick in
// progress, which were posted in the frame that delivers them.
TEST_F(NSNotificationCenterTest, EachCancelFormInsideACallbackStopsLaterRecordsOfTheSameTick)
{
    enum class Form { InFrame, Pending, ForTarget, RemoveObserver };
    for (Form form : {Form::InFrame, Form::Pending, Form::ForTarget, Form::RemoveObserver}) {
        SCOPED_TRACE(static_cast<int>(form));
        // Also runs at the start of the later rounds, where the delay is long over and the five
        // steps simply find nothing to deliver.
        passStartDelay();
        center->addObserver(
            a, nullptr,
            [this, form](cocos2d::Ref*, unsigned int, NSNotificationData*) {
                // All four forms have to reach b's record, which is already part of the running
                // tick. A tick that worked through a private copy without checking for
                // cancellation would still call b.
                switch (form) {
                case Form::InFrame: center->cancelPendingInFrame(c, kId, nullptr); break;
                case Form::Pending: center->cancelPending(c, kId, nullptr); break;
                case Form::ForTarget: center->cancelPendingForTarget(b); break;
                case Form::RemoveObserver: center->removeObserver(kId, b); break;
                }
                // Comes after the cancel, so the entry also shows that a's callback ran to its
                // end.
                heard.push_back({"a", "c", kId, 0});
            },
            kId);
        listen(b, kId);
        center->postIntNotification(c, kId, 1, nullptr, true); // a first, then b
        loop.step();
        EXPECT_EQ(takeHeard(), (Strings{"a<c:0"}));
        // The next round registers a again with another form. Without the removal that second
        // registration would be ignored and the old form tested again.
        center->removeAllObservers(a);
        center->removeAllObservers(b);
    }
}

TEST_F(NSNotificationCenterTest, ObserverRemovingItselfKeepsItsCallbackAliveUntilItReturns)
{
    passStartDelay();
    // The callback owns state that it reads after removing itself.
    auto owned = std::make_shared<std::string>("still here after removal");
    std::string readAfterRemoval;
    int calls = 0;
    center->addObserver(
        a, nullptr,
        [this, owned, &readAfterRemoval, &calls](cocos2d::Ref*, unsigned int, NSNotificationData*) {
            ++calls;
            // Drops the registration while its own callback is running. The centre has to keep the
            // callback alive until it returns, or the next line would read a captured string that
            // has been destroyed.
            center->removeAllObservers(a);
            readAfterRemoval = *owned;
        },
        kId);
    std::weak_ptr<std::string> watch = owned;
    // From here the callback's capture is the only owner, so the weak pointer expires exactly when
    // the centre frees the callback.
    owned.reset();
    center->postIntNotification(nullptr, kId, 1, nullptr, true);
    // Queued for the same tick as the first post. The removal made during the first call must drop
    // it, hence one call in all.
    center->postIntNotification(nullptr, kId, 2, nullptr, true);
    loop.step(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readAfterRemoval, "still here after removal");
    EXPECT_TRUE(watch.expired()) << "the observer was not freed once its call returned";
}

TEST_F(NSNotificationCenterTest, TargetFreedInsideItsOwnCallbackSkipsItsLaterRecords)
{
    passStartDelay();
    // Starts with one reference, which the callback gives up. The centre must not touch the target
    // again after that call.
    auto* doomed = new Node("doomed");
    doomed->removeOnDestroy = true;
    int calls = 0;
    center->addObserver(
        doomed, nullptr,
        [doomed, &calls](cocos2d::Ref*, unsigned int, NSNotificationData*) {
            ++calls;
            doomed->release(); // its destructor removes all its observers
        },
        kId);
    listen(b, kId);
    center->postIntNotification(c, kId, 1, nullptr, true);
    center->postIntNotification(c, kId, 2, nullptr, true);
    loop.step(2);
    EXPECT_EQ(calls, 1);
    // The tick goes on for b after the other target has gone, so both posts still arrive.
    EXPECT_EQ(takeHeard(), (Strings{"b<c:1", "b<c:2"}));
}

TEST_F(NSNotificationCenterTest, TypedPostsCarryTheirValues)
{
    passStartDelay();
    std::vector<std::string> got;
    int scope = 0;
    // Writes out every value of the payload and not just the one posted, so a post that filled a
    // wrong or additional field would show.
    auto record = [&got](cocos2d::Ref* sender, unsigned int id, NSNotificationData* data) {
        got.push_back(std::to_string(id) + " s=" + (sender ? "set" : "null") + " i=" + std::to_string(data->getIntValue()) +
                      " f=" + std::to_string(data->getFloatValue()) + " t=" + data->getStringValue() +
                      " x=" + std::to_string(data->getIndexValue()) + " u=" + std::to_string(data->getUintValue()));
    };
    center->addObserver(a, nullptr, record, 101);
    center->addObserver(a, nullptr, record, 102);
    center->addObserver(a, nullptr, record, 103);
    center->addObserver(a, nullptr, record, NSUI::CMD_FAVORITE_VIEWER);
    center->addObserver(a, nullptr, record, NSUI::NOTIFY_DCM_TASK_MESSAGE_1);
    center->addObserver(a, &scope, record, NSUI::CMD_SLICE_LOADED);
    center->addObserver(b, &scope, record, NSUI::CMD_FAVORITE_VIEWER); // a scope: no broadcast

    center->postIntNotification(b, 101, -7, nullptr, true);
    center->postFloatNotification(b, 102, 2.5f, nullptr, true);
    center->postStringNotification(b, 103, "{\"ww\":\"400\"}", nullptr, true);
    // A broadcast drops the sender and scope it is given: a, registered without a scope, hears it
    // with a null sender, and b, registered under this very scope, hears nothing.
    center->postBroadcast(b, NSUI::CMD_FAVORITE_VIEWER, 77u, &scope, true);
    center->postBroadcast(NSUI::NOTIFY_DCM_TASK_MESSAGE_1, 88u, true);
    // Arrives under CMD_SLICE_LOADED in the given scope with its sender kept; 0x4fd0bfc1 is the
    // 1339080641 expected below.
    center->postIndexReady(b, 1, 0x4fd0bfc1, &scope);
    loop.step();
    EXPECT_EQ(got, (Strings{
                       "101 s=set i=-7 f=0.000000 t= x=0 u=0",
                       "102 s=set i=0 f=2.500000 t= x=0 u=0",
                       "103 s=set i=0 f=0.000000 t={\"ww\":\"400\"} x=0 u=0",
                       "9102 s=null i=0 f=0.000000 t= x=0 u=77",
                       "2014 s=null i=0 f=0.000000 t= x=0 u=88",
                       "9108 s=set i=0 f=0.000000 t= x=1339080641 u=0",
                   }));
}

TEST_F(NSNotificationCenterTest, EachRecordHoldsThePayloadUntilItIsDeliveredOrDropped)
{
    passStartDelay();
    std::atomic<int> destroyed{0};
    listen(a, kId);
    listen(b, kId);

    auto* delivered = new TrackedData(&destroyed);
    center->postNotification(c, kId, delivered, nullptr, false);
    // One reference belongs to the test and one to each of the two records, for a and for b.
    EXPECT_EQ(delivered->getReferenceCount(), 3u);
    delivered->release();

    auto* unheard = new TrackedData(&destroyed);
    center->postNotification(c, kOtherId, unheard, nullptr, true); // nobody observes it
    // Without an observer no record is made, so the count stays at 1 and the release below frees
    // the payload at once.
    EXPECT_EQ(unheard->getReferenceCount(), 1u);
    unheard->release();
    EXPECT_EQ(destroyed.load(), 1);

    auto* cancelled = new TrackedData(&destroyed);
    center->postNotification(c, kId, cancelled, nullptr, false);
    cancelled->release();
    center->cancelPending(c, kId, nullptr);
    // The first record of the frame queue goes at this tick, the second at
    // the next; the cancelled ones are dropped when the tick compacts.
    loop.step(2);
    // One was freed for want of an observer, one after delivery to both targets and one after the
    // cancel.
    EXPECT_EQ(destroyed.load(), 3);

    auto* leftOver = new TrackedData(&destroyed);
    center->postNotification(c, kId, leftOver, nullptr, true);
    leftOver->release();
    // The record is still queued here, so the centre has to release its payload when it ends.
    NSNotificationCenter::destroyInstance();
    EXPECT_EQ(destroyed.load(), 4);
    // The old pointer is no longer valid, so the fixture takes a new centre.
    center = NSNotificationCenter::getInstance();
}

TEST_F(NSNotificationCenterTest, NullPayloadReachesTheCallbackAsNull)
{
    passStartDelay();
    bool gotNull = false;
    center->addObserver(
        a, nullptr, [&gotNull](cocos2d::Ref*, unsigned int, NSNotificationData* data) { gotNull = data == nullptr; },
        kId);
    // The centre must not put an empty payload in place of the null, so callbacks have to be ready
    // for it.
    center->postNotification(nullptr, kId, nullptr, nullptr, true);
    loop.step();
    EXPECT_TRUE(gotNull);
}

TEST_F(NSNotificationCenterTest, FirstUseFromAWorkerLeavesTheSchedulingToTheMainLoop)
{
    // The fixture has already made a centre on the main thread. It is removed so that the worker
    // becomes the first user.
    NSNotificationCenter::destroyInstance();
    NSNotificationCenter* made = nullptr;
    std::thread worker([&made]() {
        made = NSNotificationCenter::getInstance();
        made->postIntNotification(nullptr, kId, 1, nullptr, true);
    });
    worker.join();
    center = made;
    // The worker may create the centre, but leaves the scheduler alone; the next step of the main
    // loop does the scheduling.
    EXPECT_FALSE(loop.scheduler()->isScheduled(NSNotificationCenter::kScheduleKey, center));
    loop.step();
    EXPECT_TRUE(loop.scheduler()->isScheduled(NSNotificationCenter::kScheduleKey, center));

    listen(a, kId);
    center->postIntNotification(b, kId, 2, nullptr, true);
    // The first-delivery delay counts only from the scheduling, so the test waits for the result,
    // up to 20 steps, instead of counting them.
    ASSERT_TRUE(loop.runUntil([this]() { return !heard.empty(); }, 20, "the first delivery"));
    EXPECT_EQ(takeHeard(), (Strings{"a<b:2"}));
}

// A worker that finishes late (a screen's loader after its screen and the
// centre have gone) makes a new centre whose hand-back dies with the director,
// or finds no director at all. The main loop's next use must still get a
// centre that delivers.
TEST_F(NSNotificationCenterTest, CentreMadeByALateWorkerDeliversOnceTheNextMainLoopUsesIt)
{
    for (const bool directorDuringPost : {true, false}) {
        SCOPED_TRACE(directorDuringPost ? "hand-back lost with its director" : "no director during the post");
        NSNotificationCenter::destroyInstance();
        if (!directorDuringPost) {
            testing_support::HeadlessDirector::reset();
        }
        std::thread worker([]() { NSNotificationCenter::getInstance()->postIntNotification(nullptr, kOtherId, 1, nullptr, true); });
        worker.join();
        // In the first case this ends the director before it has run the hand-back. In the second
        // there is none to end.
        testing_support::HeadlessDirector::reset();
        loop.step(); // a new director, as the next screen or test has

        // This call on the main thread must notice that the existing centre was never scheduled
        // and make up for it. Without that, the post below would wait forever.
        center = NSNotificationCenter::getInstance();
        listen(a, kId);
        center->postIntNotification(b, kId, 2, nullptr, true);
        ASSERT_TRUE(loop.runUntil([this]() { return !heard.empty(); }, 20, "the first delivery"));
        EXPECT_EQ(takeHeard(), (Strings{"a<b:2"}));
        EXPECT_EQ(center->getPendingCount(), 0u);
    }
}

// The exit order lets the director go before the centre: neither a last post
// on the main loop nor the centre's end may make a new director.
TEST_F(NSNotificationCenterTest, AfterTheDirectorHasGoneTheCentreMakesNoNewOne)
{
    // An observer is needed, since a post that nobody hears makes no record and would test
    // nothing.
    listen(a, kId);
    testing_support::HeadlessDirector::reset();
    center->postIntNotification(b, kId, 1, nullptr, false);
    EXPECT_EQ(NSNotificationCenter::getInstanceIfExists(), center);
    // The fixture's destructor calls this once more, so it has to accept that no centre is left.
    NSNotificationCenter::destroyInstance();
    EXPECT_EQ(NSNotificationCenter::getInstanceIfExists(), nullptr);
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
}

TEST_F(NSNotificationCenterTest, EightThreadsPostWhileTheMainLoopDelivers)
{
    passStartDelay();
    constexpr int kThreads = 8;
    constexpr int kPostsPerThread = 400;
    // Needs no lock: the callback and allHeard both run on the main thread.
    std::map<int, std::vector<int>> byThread;
    center->addObserver(
        a, nullptr,
        [&byThread](cocos2d::Ref*, unsigned int, NSNotificationData* data) {
            // Undoes the packing of thread and post number into one value: 1203 is thread 3, post
            // 3.
            byThread[data->getIntValue() / kPostsPerThread].push_back(data->getIntValue() % kPostsPerThread);
        },
        kId);

    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([this, t, &go, &finished]() {
            // Holds the threads back until all have been created, so that their posts really
            // overlap.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kPostsPerThread; ++i) {
                auto* data = new NSNotificationData();
                data->setIntValue(t * kPostsPerThread + i);
                center->postNotification(nullptr, kId, data, nullptr, true);
                // From here only the queued records hold the payload, and the main loop may free
                // it at any moment; the thread must not use it again.
                data->release();
                // Happens 8 times per thread. All threads register and remove the same b, so they
                // disturb one another's registration, but no record for a may be lost through it.
                if (i % 50 == 0) {
                    // Churn on the observer list and the cancel paths while
                    // the tick runs.
                    center->addObserver(b, nullptr, [](cocos2d::Ref*, unsigned int, NSNotificationData*) {}, kId);
                    center->cancelPendingForTarget(b);
                    center->removeObserver(kId, b);
                }
            }
            ++finished;
        });
    }
    go = true;
    auto allHeard = [&byThread]() {
        size_t total = 0;
        for (const auto& entry : byThread) {
            total += entry.second.size();
        }
        return total == static_cast<size_t>(kThreads * kPostsPerThread);
    };
    // An EXPECT and not an ASSERT: an early return would destroy threads that have not been
    // joined, and that terminates the program.
    EXPECT_TRUE(loop.waitUntil([&]() { return finished.load() == kThreads && allHeard(); }, 20000,
                               "every post of the eight threads delivered"));
    for (std::thread& poster : posters) {
        poster.join();
    }
    ASSERT_EQ(byThread.size(), static_cast<size_t>(kThreads));
    for (const auto& entry : byThread) {
        // Each thread's posts keep their order and none is lost or doubled.
        std::vector<int> expected(kPostsPerThread);
        for (int i = 0; i < kPostsPerThread; ++i) {
            expected[i] = i;
        }
        EXPECT_EQ(entry.second, expected) << "thread " << entry.first;
    }
}

} // namespace
