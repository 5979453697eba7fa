/*
 * Runs the statistics store against a local HTTP server, a real database file and a clock the
 * tests set. Rows are recorded under a chosen date, open() asks the server for the upload address,
 * and rows of earlier days then go out in one message whose reply decides whether they are
 * deleted. Tests check both ends: the requests the server received and the rows read back from the
 * file. Replies reach the store while the main loop runs, so tests step the director until a
 * condition holds. What the server answers must be set before the call that triggers the request.
 */
#include "statApplication.h"

#include "AppConfig.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSHttpClient.h"
#include "UILocalConfig.h"

#include "FlatJson.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "LogCapture.h"
#include "ScopedWallClock.h"
#include "UserDefaultStoreTest.h"

#include "base/base64.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testing_support::FlatJsonMembers;
using testing_support::HttpTestReply;
using testing_support::ScopedWallClock;
namespace fs = std::filesystem;

namespace {

// Upper limit in milliseconds for each wait on a request or reply. Waits end as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int kWaitMs = 10000;

// Rows as (type, statTime), by ID.
using Rows = std::vector<std::pair<std::string, std::string>>;

class statApplicationTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // The server has to be running before its address is handed to the services below.
        ASSERT_TRUE(server.start());
        // The configuration points the services at its default address.
        config = AppConfig::getInstance();
        config->retain();
        NSUI::setServerBaseUrl(server.url(""));
        folder = cocos2d::FileUtils::getInstance()->getWritablePath() + "lh/stat/";
        // Removes a database left by an interrupted run, since row counts and schema checks assume
        // that a test starts without one.
        fs::remove_all(folder);
    }

    void TearDown() override
    {
        // The store and the HTTP client go first, so that neither is still using the server or the
        // folder when those are taken away.
        statApplication::destroyInstance();
        NSUI::NSHttpClient::destroyInstance();
        server.stop();
        CC_SAFE_RELEASE_NULL(config);
        fs::remove_all(folder);
        UserDefaultStoreTest::TearDown();
    }

    // The service: the address request answers with the upload address.
    void serveAddress(const std::string& address)
    {
        // The address travels as Base64 text, not as plain text, and the upload replies are
        // encoded in the same way.
        HttpTestReply reply;
        reply.body = cocos2d::safeBase64EncodeString(address);
        server.setReply("/st/gi.php", reply);
    }

    // An empty json gives an empty body. With held set, the server keeps the reply back until
    // releaseHeld(), which leaves the upload in flight for as long as a test needs.
    void serveUpload(const std::string& json, bool held = false)
    {
        HttpTestReply reply;
        reply.body = json.empty() ? "" : cocos2d::safeBase64EncodeString(json);
        reply.held = held;
        server.setReply("/st/up", reply);
    }

    size_t uploads() const
    {
        size_t count = 0;
        // The address request reaches the same server, so requests are counted by path and not by
        // their total.
        for (const auto& request : server.requests()) count += request.path == "/st/up" ? 1 : 0;
        return count;
    }

    // The store with its database open and no address asked for yet, so
    // that rows can be recorded before open() asks.
    statApplication* seeded()
    {
        // The folder must exist before the database file can be created in it. Tests later call
        // open() on this same instance, which then asks for the address with the rows already
        // stored.
        fs::create_directories(folder);
        statApplication* stat = statApplication::getInstance();
        EXPECT_TRUE(stat->openDatabase(folder));
        return stat;
    }

    // Runs the main loop for a while of real time, for replies that change
    // nothing a test could wait for.
    void settle(int milliseconds)
    {
        // Each round steps one frame and sleeps at least 1 ms, so settle(100) gives 100 frames
        // over at least 100 ms.
        for (int i = 0; i < milliseconds; ++i) {
            director.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // What the statistics file holds, read through a connection of its own.
    Rows storedRows() const
    {
        NSUI::NSDBUtil db;
        NSUI::NSDBDataModel model;
        Rows rows;
        // Ordering by ID returns the rows as they were inserted, so tests can compare them with a
        // list in recording order. A failed read marks the test as failed and returns no rows,
        // because ASSERT macros cannot be used in a function that returns a value.
        if (!db.open((folder + "statDB").c_str()) || !db.select("select type,statTime from stat order by ID", model)) {
            ADD_FAILURE() << "cannot read " << folder << "statDB";
            return rows;
        }
        for (int row = 0; row < model.getRowCount(); ++row) rows.emplace_back(model.getValue(row, 0), model.getValue(row, 1));
        return rows;
    }

    // The index counts uploads from zero and skips address requests. A missing upload or a body
    // that cannot be parsed adds a failure here, so the caller's value checks need not explain it.
    FlatJsonMembers uploadMessage(size_t index) const
    {
        std::vector<testing_support::HttpTestRequest> sent;
        for (const auto& request : server.requests()) {
            if (request.path == "/st/up") sent.push_back(request);
        }
        FlatJsonMembers members;
        std::string error;
        if (index >= sent.size()) {
            ADD_FAILURE() << "no upload number " << index;
        } else if (!testing_support::parseFlatJson(sent[index].decodedBody(), members, error)) {
            ADD_FAILURE() << "upload " << index << " is not flat JSON (" << error << "): " << sent[index].decodedBody();
        }
        return members;
    }

    testing_support::HeadlessDirector director;
    testing_support::HttpTestServer server;
    // Recorded times are compared to the second, so they have to come from this clock. A test
    // moves it to a later day to turn the rows recorded so far into rows of an earlier day.
    ScopedWallClock clock{ScopedWallClock::localTime(2026, 3, 13, 10, 0, 0)};
    std::string folder;
    AppConfig* config = nullptr;
};

TEST_F(statApplicationTest, OpenMakesTheSchemaAndAsksForTheAddress)
{
    statApplication* stat = statApplication::getInstance();
    stat->open();
    EXPECT_TRUE(stat->isOpened());
    ASSERT_TRUE(server.waitForRequests(1, kWaitMs));
    EXPECT_EQ(server.requests()[0].path, "/st/gi.php");
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, "");

    NSUI::NSDBUtil db;
    ASSERT_TRUE(db.open((folder + "statDB").c_str()));
    NSUI::NSDBDataModel model;
    ASSERT_TRUE(db.select("select name,sql from sqlite_master where type='table' and name in ('version','stat') "
                          "order by name",
                          model));
    // Sorted by name, row 0 is the stat table and row 1 is the version table. The filter on names
    // keeps other tables, such as SQLite's own, out of the count.
    ASSERT_EQ(model.getRowCount(), 2);
    // SQLite keeps the statement as executed, with its keywords upper-cased.
    EXPECT_EQ("create table" + model.getValue(0, 1).substr(12) + ";", statApplication::kCreateStatTable);
    // "CREATE TABLE" is 12 characters long, so substr(12) drops it and the lower-case form takes
    // its place. The closing semicolon is added because SQLite does not keep it in sqlite_master.
    EXPECT_EQ("create table" + model.getValue(1, 1).substr(12) + ";", statApplication::kCreateVersionTable);
    ASSERT_TRUE(db.select("select version from version", model));
    ASSERT_EQ(model.getRowCount(), 1);
    EXPECT_EQ(model.getValue(0, 0), "1");
}

TEST_F(statApplicationTest, UploadCarriesEarlierDaysInOrderAndStatusDecidesTheirFate)
{
    statApplication* stat = seeded();
    stat->record(3);
    stat->record(statApplication::EventType::STUDY_LIST_SHOWN);
    // Exactly midnight is the edge case: the row recorded now equals the start of the day and must
    // count as today's, so only the two rows of the 13th are due.
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 0, 0, 0));
    stat->record(7);

    serveAddress(server.url("/st/up"));
    serveUpload("{\"Status\":\"1\"}");
    stat->open();
    ASSERT_TRUE(director.waitUntil([&]() { return uploads() == 1 && !stat->isUploading(); }, kWaitMs,
                                   "the first upload and its reply"));

    const FlatJsonMembers message = uploadMessage(0);
    // The order of the keys is part of the check: the count, the application identifier, then one
    // type and time pair per row, numbered from zero.
    const std::vector<std::string> keys = {"number", "appid", "type0", "time0", "type1", "time1"};
    EXPECT_EQ(testing_support::flatJsonKeys(message), keys);
    EXPECT_EQ(testing_support::flatJsonValue(message, "number"), "2");
    EXPECT_EQ(testing_support::flatJsonValue(message, "appid"), config->getAppIdentifier());
    EXPECT_FALSE(config->getAppIdentifier().empty());
    EXPECT_EQ(testing_support::flatJsonValue(message, "type0"), "3");
    EXPECT_EQ(testing_support::flatJsonValue(message, "time0"), "2026-03-13 10:00:00");
    EXPECT_EQ(testing_support::flatJsonValue(message, "type1"), "5");

    // "Status" "1": the service did not take them; everything stays.
    EXPECT_EQ(storedRows().size(), 3u);

    // A negative type is stored and starts nothing; a foreground row uploads
    // again, and a reply object without "Status" counts as taken.
    stat->record(-1);
    settle(100);
    EXPECT_EQ(uploads(), 1u);
    serveUpload("{}");
    stat->record(statApplication::EventType::FOREGROUND);
    ASSERT_TRUE(director.waitUntil([&]() { return uploads() == 2 && !stat->isUploading(); }, kWaitMs,
                                   "the second upload and its reply"));
    // The second upload takes the rows 3 and 5 of the 13th again and removes them. The row that
    // triggered it, type 1, is dated the 14th and stays with the other two.
    const Rows expected = {{"7", "2026-03-14 00:00:00"}, {"-1", "2026-03-14 00:00:00"}, {"1", "2026-03-14 00:00:00"}};
    EXPECT_EQ(storedRows(), expected);
}

TEST_F(statApplicationTest, ReplyHeldPastMidnightDeletesOnlyWhatWasSentAndNothingGoesTwice)
{
    statApplication* stat = seeded();
    stat->record(3); // 2026-03-13 10:00:00
    // For this upload the day starts at 2026-03-14 00:00:00, so it carries just the row of the
    // 13th.
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 23, 59, 50));
    serveAddress(server.url("/st/up"));
    serveUpload("{\"Status\":\"0\"}", true);
    stat->open();
    // A held reply proves that the request has arrived, so the rows recorded from here on cannot
    // be part of it.
    ASSERT_TRUE(director.waitUntil([&]() { return server.heldCount() == 1; }, kWaitMs, "the upload to be held"));
    EXPECT_TRUE(stat->isUploading());

    // While it waits: a row of the same day, and a trigger that must not
    // send the rows again.
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 23, 59, 58));
    stat->record(5);
    stat->record(statApplication::EventType::FOREGROUND);
    settle(100);
    EXPECT_EQ(uploads(), 1u);

    // The reply now comes on the 15th. A limit worked out afresh at this point would be 2026-03-15
    // 00:00:00 and would also delete the two rows of 23:59:58, which were never sent.
    clock.set(ScopedWallClock::localTime(2026, 3, 15, 0, 0, 5));
    server.releaseHeld();
    ASSERT_TRUE(director.waitUntil([&]() { return !stat->isUploading(); }, kWaitMs, "the held reply"));
    const Rows expected = {{"5", "2026-03-14 23:59:58"}, {"1", "2026-03-14 23:59:58"}};
    EXPECT_EQ(storedRows(), expected);
    EXPECT_EQ(uploads(), 1u);
}

TEST_F(statApplicationTest, RefusedUploadKeepsTheRowsAndLetsTheNextOneGo)
{
    statApplication* stat = seeded();
    stat->record(3);
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 8, 0, 0));
    serveAddress(server.url("/st/up"));
    HttpTestReply refused;
    refused.status = 500;
    server.setReply("/st/up", refused);
    stat->open();
    ASSERT_TRUE(director.waitUntil([&]() { return uploads() == 1 && !stat->isUploading(); }, kWaitMs,
                                   "the refused upload"));
    // Status 500 must leave the row stored and also end the uploading state, or the next trigger
    // would be ignored.
    EXPECT_EQ(storedRows().size(), 1u);

    serveUpload("{\"Status\":\"0\"}");
    stat->record(statApplication::EventType::FOREGROUND);
    ASSERT_TRUE(director.waitUntil([&]() { return uploads() == 2 && !stat->isUploading(); }, kWaitMs,
                                   "the second upload"));
    // The second message holds the kept row alone, since the trigger's own row belongs to the
    // current day.
    EXPECT_EQ(testing_support::flatJsonValue(uploadMessage(1), "number"), "1");
    const Rows expected = {{"1", "2026-03-14 08:00:00"}};
    EXPECT_EQ(storedRows(), expected);
}

// A 200 reply that is not the service's object (a proxy's error page, a
// captive portal, nothing) says nothing about the upload: the rows stay.
TEST_F(statApplicationTest, RepliesThatAreNotTheServicesObjectKeepTheRows)
{
    // The cases fail at different stages: some bodies are not Base64 of an object at all, one
    // decodes to a page, and the last decodes to JSON that shows Status "0" but lacks its closing
    // brace, so it must not be accepted for that text.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"an HTML error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
        {"a captive portal", "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;url=/login\">"},
        {"an empty body", ""},
        {"Base64 of a page", cocos2d::safeBase64EncodeString("<html>Sign in to the hotel Wi-Fi</html>")},
        {"Base64 of a cut object", cocos2d::safeBase64EncodeString("{\"Status\":\"0\"")},
    };
    statApplication* stat = seeded();
    stat->record(3);
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 8, 0, 0));
    serveAddress(server.url("/st/up"));
    size_t sent = 0;
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.first);
        HttpTestReply reply;
        reply.body = body.second;
        server.setReply("/st/up", reply);
        // The first upload follows from open(). Each later one is started by a foreground row,
        // which is itself stored under the current day.
        if (sent == 0) {
            stat->open();
        } else {
            stat->record(statApplication::EventType::FOREGROUND);
        }
        ++sent;
        ASSERT_TRUE(director.waitUntil([&]() { return uploads() == sent && !stat->isUploading(); }, kWaitMs,
                                       "the upload and its reply"));
        settle(50);
        // One row exists in the first round and each later round adds its trigger, so the stored
        // count equals the number of uploads: after the fifth, the first row plus four triggers.
        EXPECT_EQ(storedRows().size(), sent) << "every row stays for the next upload";
    }
}

TEST_F(statApplicationTest, EmptyAddressUploadsNothing)
{
    statApplication* stat = seeded();
    stat->record(3);
    clock.set(ScopedWallClock::localTime(2026, 3, 14, 8, 0, 0));
    serveAddress("");
    stat->open();
    ASSERT_TRUE(server.waitForRequests(1, kWaitMs));
    // No upload is expected, so there is no condition to wait for, and the loop just runs long
    // enough for the address reply to be handled.
    settle(300);
    stat->record(statApplication::EventType::FOREGROUND);
    settle(100);
    EXPECT_TRUE(stat->getStatUrl().empty());
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(storedRows().size(), 2u);
}

TEST_F(statApplicationTest, OlderSchemaVersionIsRaisedAndRowsKept)
{
    fs::create_directories(folder);
    {
        // The inner scope ends this connection before the store opens the same file.
        NSUI::NSDBUtil db;
        ASSERT_TRUE(db.open((folder + "statDB").c_str()));
        ASSERT_TRUE(db.execute(statApplication::kCreateVersionTable));
        ASSERT_TRUE(db.execute("insert into version(version) values (0);"));
        ASSERT_TRUE(db.execute(statApplication::kCreateStatTable));
        // A row in the older database shows that raising the version from 0 to 1 does not recreate
        // the stat table.
        ASSERT_TRUE(db.execute("insert into stat(type,statTime) values (4,\"2026-01-02 03:04:05\");"));
    }
    statApplication::getInstance()->open();
    NSUI::NSDBUtil db;
    NSUI::NSDBDataModel model;
    ASSERT_TRUE(db.open((folder + "statDB").c_str()));
    ASSERT_TRUE(db.select("select version from version", model));
    ASSERT_EQ(model.getRowCount(), 1);
    EXPECT_EQ(model.getValue(0, 0), "1");
    const Rows expected = {{"4", "2026-01-02 03:04:05"}};
    EXPECT_EQ(storedRows(), expected);
}

TEST_F(statApplicationTest, FolderInPlaceOfTheDatabaseIsLoggedAndRecordingGoesOn)
{
    testing_support::LogCapture log;
    // A directory with the database's name makes SQLite fail to open it, whatever the user's
    // permissions are.
    fs::create_directories(folder + "statDB");
    statApplication* stat = statApplication::getInstance();
    stat->open();
    EXPECT_TRUE(stat->isOpened());
    EXPECT_TRUE(log.contains("statDB")) << "no log line names the database";
    // With no database behind it, recording and closing must still return normally, and the folder
    // must be left in place.
    stat->record(3);
    stat->record(statApplication::EventType::LAUNCHED);
    stat->close();
    EXPECT_TRUE(fs::is_directory(folder + "statDB"));
}

TEST_F(statApplicationTest, RowsStayReadableBesideTheOpenStoreAndAcrossAReopen)
{
    statApplication* stat = statApplication::getInstance();
    stat->open();
    stat->record(statApplication::EventType::PATIENT_LIST_SHOWN);
    stat->record(statApplication::EventType::LAUNCHED);

    // Another connection (a second copy of the program, the sqlite3 shell)
    // sees every committed row while the store still holds the file.
    const Rows launched = {{"3", "2026-03-13 10:00:00"}, {"0", "2026-03-13 10:00:00"}};
    EXPECT_EQ(storedRows(), launched);
    NSUI::NSDBUtil reader;
    NSUI::NSDBDataModel mode;
    ASSERT_TRUE(reader.open((folder + "statDB").c_str()));
    ASSERT_TRUE(reader.select("PRAGMA journal_mode", mode));
    // WAL mode is stored in the database file, so this separate connection reports what the store
    // has set. It lets others read while the store keeps its connection open.
    EXPECT_EQ(mode.getValue(0, 0), "wal");
    // SQLite removes the -wal file when the last connection closes. With this reader still open,
    // the store's close() would not be the last and the check below would fail.
    reader.close();

    // Closing the last connection folds the log back into the file.
    stat->close();
    statApplication::destroyInstance();
    EXPECT_FALSE(fs::exists(folder + "statDB-wal"));

    clock.set(ScopedWallClock::localTime(2026, 3, 14, 9, 0, 0));
    stat = statApplication::getInstance();
    stat->open();
    stat->record(statApplication::EventType::LAUNCHED);
    stat->close();
    Rows relaunched = launched;
    // The reopened store appends to the existing rows, so the new launch comes last, under its own
    // date.
    relaunched.emplace_back("0", "2026-03-14 09:00:00");
    EXPECT_EQ(storedRows(), relaunched);
}

TEST_F(statApplicationTest, StartOfTodayFollowsTheClock)
{
    // One second apart, these two times differ in day, month and year, so the result has to be
    // built from the whole date.
    clock.set(ScopedWallClock::localTime(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(statApplication::startOfToday(), "2026-12-31 00:00:00");
    clock.set(ScopedWallClock::localTime(2027, 1, 1, 0, 0, 0));
    EXPECT_EQ(statApplication::startOfToday(), "2027-01-01 00:00:00");
}

} // namespace
