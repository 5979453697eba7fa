// test-labels: threads
#include "NSDataManager.h"
#include "NSDatas.h"

#include "NSHttpClient.h"
#include "UIHttpResponse.h"

#include "HeadlessDirector.h"
#include "HttpTestServer.h"

#include "base/Director.h"
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NSUI::NSDataManager;
using NSUI::NSDatas;
using NSUI::UIHttpResponse;
using testing_support::HttpTestReply;
using testing_support::HttpTestServer;

namespace {

// Upper limit for a wait on the server or for a reply. The waits stop as soon as their condition
// holds, so a passing test does not spend this time.
constexpr int kWaitMs = 15000;

// What the data objects of a test did, kept outside them so that it
// outlives them.
struct Journal
{
    std::vector<std::string> updates;   // names, in call order
    std::vector<std::string> replies;   // "name:tag"
    std::vector<std::string> destroyed; // names
};

// Writes what happens to it into a Journal under its own name. It does not own the journal, and
// its destructor still writes there, so the journal must outlive the object.
class JournalData : public NSDatas
{
public:
    // The result is autoreleased: a test that uses it after a frame has emptied the pool must
    // retain it or hand it to the manager. A failed init also runs the destructor, so the name
    // then appears in destroyed.
    static JournalData* create(const std::string& name, Journal* journal)
    {
        auto* data = new JournalData(name, journal);
        if (!data->init()) {
            delete data;
            return nullptr;
        }
        data->autorelease();
        return data;
    }

    ~JournalData() override { _journal->destroyed.push_back(_name); }

    void update(float seconds) override
    {
        _journal->updates.push_back(_name);
        lastSeconds = seconds;
    }

    // Name and tag are joined so that one comparison shows which object got which reply, as in
    // "short-lived:answered".
    void onHttpResponse(UIHttpResponse* response) override
    {
        _journal->replies.push_back(_name + ":" + response->getTag());
    }

    // The time passed to the latest update, which shows the interval the tick reported.
    float lastSeconds = 0;

private:
    JournalData(const std::string& name, Journal* journal) : _name(name), _journal(journal) {}

    std::string _name;
    Journal* _journal;
};

class NSDataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        HttpTestReply fine;
        fine.body = "fine";
        server.setReply("/ok", fine);
        // A held reply keeps its request in flight until releaseHeld, so a test can act while the
        // transfer is open.
        HttpTestReply held;
        held.held = true;
        server.setReply("/slow", held);
    }

    // The order matters. The manager goes first, so its objects are let go before held replies are
    // freed. Those must be freed before the drain, because the single worker would otherwise stay
    // on the held request and the drain would time out.
    void TearDown() override
    {
        NSDataManager::destroyInstance();
        server.releaseHeld();
        drain();
    }

    // One worker performs requests in order: once this one is answered,
    // every earlier transfer has ended. A reply is handed back only to a
    // director that exists when it arrives (a test may have ended the last
    // one), so the director is there before the request goes out.
    void drain()
    {
        director.director();
        // Hides the fixture's journal on purpose: the drain's own reply must not show up in the
        // replies a test checks afterwards.
        Journal journal;
        JournalData* last = JournalData::create("drain", &journal);
        // Keeps the object alive while frames run during the wait, when the pool may drop the
        // creation reference.
        last->retain();
        last->httpGet(server.url("/ok"), "", "drain", "", "");
        EXPECT_TRUE(director.waitUntil([&]() { return !journal.replies.empty(); }, kWaitMs,
                                       "the reply to a request sent after all others"));
        // Must happen before the function returns, because the destructor writes to the local
        // journal.
        last->release();
    }

    NSDataManager* manager() { return NSDataManager::getInstance(); }

    testing_support::HeadlessDirector director;
    HttpTestServer server;
    Journal journal;
};

TEST_F(NSDataManagerTest, TickRunsEverySecondAfterHalfASecondUnderItsKey)
{
    director.step(); // the director's first frame has no time
    JournalData* data = JournalData::create("only", &journal);
    manager()->addObject(data);
    manager()->setScheduled(true);
    // The repeated call must not add a second timer; the update counts below would show one.
    manager()->setScheduled(true);
    EXPECT_TRUE(director.scheduler()->isScheduled("_nsDataManager", manager()));

    // Steps of 0.25 are exact in binary, so the sums reach 0.5 and 1.0 without rounding and the
    // tick falls on a known step.
    director.stepWithDt(0.25f, 1);
    EXPECT_EQ(journal.updates.size(), 0u);
    director.stepWithDt(0.25f, 1);
    EXPECT_EQ(journal.updates.size(), 1u) << "the first tick comes after 0.5 s";
    EXPECT_FLOAT_EQ(data->lastSeconds, 0.5f);
    // Three steps make 0.75 s since the last tick, just short of the one-second interval; the
    // fourth step completes it.
    director.stepWithDt(0.25f, 3);
    EXPECT_EQ(journal.updates.size(), 1u);
    director.stepWithDt(0.25f, 1);
    EXPECT_EQ(journal.updates.size(), 2u) << "then one tick a second, scheduled once";
    EXPECT_FLOAT_EQ(data->lastSeconds, 1.0f);

    manager()->setScheduled(false);
    manager()->setScheduled(false);
    EXPECT_FALSE(director.scheduler()->isScheduled("_nsDataManager", manager()));
    // Eight steps are two seconds, enough for two more ticks if the timer were still there.
    director.stepWithDt(0.25f, 8);
    EXPECT_EQ(journal.updates.size(), 2u);
}

TEST_F(NSDataManagerTest, TickUpdatesInRegistrationOrderAndTwiceForADoubleRegistration)
{
    JournalData* first = JournalData::create("first", &journal);
    JournalData* second = JournalData::create("second", &journal);
    manager()->addObject(first);
    manager()->addObject(second);
    manager()->addObject(first);
    // Lets first survive clear so that its count can be read. It has four references here:
    // creation, two registrations and this one. The frame takes one and clear takes two, which
    // leaves one.
    first->retain();
    director.step(); // the frame's pool lets go of the creation references

    // Called directly, without the scheduler, so exactly one round of updates runs.
    manager()->tick(1.0f);
    EXPECT_EQ(journal.updates, (std::vector<std::string>{"first", "second", "first"}));

    manager()->clear();
    EXPECT_EQ(manager()->getObjectCount(), 0);
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"second"}));
    EXPECT_EQ(first->getReferenceCount(), 1u) << "both registrations of first were released";
    first->release();
    EXPECT_EQ(journal.destroyed, (std::vector<std::string>{"second", "first"}));
}

TEST_F(NSDataManagerTest, ClearWithoutObjectsOnlyUnschedulesTheTick)
{
    manager()->setScheduled(true);
    manager()->clear();
    EXPECT_FALSE(manager()->isScheduled());
    EXPECT_FALSE(director.scheduler()->isScheduled("_nsDataManager", manager()));
    manager()->setScheduled(true);
    EXPECT_TRUE(director.scheduler()->isScheduled("_nsDataManager", manager()))
        << "after clear the tick can be scheduled again";
}

TEST_F(NSDataManagerTest, ReleasedAfterTheDirectorItMakesNoNewOne)
{
    manager()->setScheduled(true);
    testing_support::HeadlessDirector::reset();
    // The manager is still marked as scheduled here, but its scheduler went with the director.
    // Asking for the director in the usual way would create a new one, which the check below rules
    // out.
    NSDataManager::destroyInstance();
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
}

TEST_F(NSDataManagerTest, ClearCancelsRequestsInFlightAndQueued)
{
    JournalData* data = JournalData::create("service", &journal);
    data->retain(); // kept alive past clear, so only the cancel can silence it
    manager()->addObject(data);
    // The order matters: the held request occupies the worker, so the second one has to wait in
    // the queue behind it.
    data->httpPost(server.url("/slow"), "{}", "inFlight", "", "");
    data->httpPost(server.url("/ok"), "{}", "queued", "", "");
    // Without this wait, clear could run before the first request reached the server, and the
    // in-flight case would not be tested.
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));

    manager()->clear();
    server.releaseHeld();
    drain();
    // Extra frames give a reply that was wrongly kept the chance to be delivered before the check.
    director.step(5);

    EXPECT_TRUE(journal.replies.empty()) << "a reply reached an object after clear";
    // One for /slow and one for the drain's /ok. Had the queued request been sent as well, the
    // count would be 3.
    EXPECT_EQ(server.requestCount(), 2u) << "only the request in flight and the drain were performed";
    data->release();
}

TEST_F(NSDataManagerTest, DataObjectOwnsItsRequestsAndCancelsThemWhenDestroyed)
{
    JournalData* data = JournalData::create("short-lived", &journal);
    data->retain();
    EXPECT_EQ(data->getHttpOwner(), static_cast<void*>(data));
    EXPECT_EQ(data->getUpdateInterval(), 1);

    data->httpGet(server.url("/ok"), "", "answered", "", "");
    ASSERT_TRUE(director.waitUntil([&]() { return !journal.replies.empty(); }, kWaitMs, "the first reply"));
    EXPECT_EQ(journal.replies, (std::vector<std::string>{"short-lived:answered"}));

    data->httpGet(server.url("/slow"), "", "unanswered", "", "");
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));
    data->release();
    director.step(); // drains the pool: the last reference goes
    // The object must be gone before the held reply is freed, or the rest would not test delivery
    // to a destroyed object. From here on data dangles and must not be used.
    ASSERT_EQ(journal.destroyed, (std::vector<std::string>{"short-lived"}));

    server.releaseHeld();
    drain();
    director.step(5);
    EXPECT_EQ(journal.replies.size(), 1u) << "a reply reached a destroyed data object";
}

} // namespace
