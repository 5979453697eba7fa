// The study database's worker on real stores: indexing imported trees, the
// patient list, a patient's studies, favourites, listeners that leave, hostile
// values, a delete running on another thread meanwhile, and a stop that
// waits for the one-off threads the database owns.
// test-labels: threads
#include "StoreFixture.h"

#include "dicomDBIndexer.h"

#include "NSRunableThread.h"
#include "UIJson.h"

#include "Gate.h"
#include "Waits.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

using storetest::StoreFixture;

namespace {

// Turns the database's callback answers into plain return values: each helper makes its request,
// lets settle() run the work to its end, then hands back the rows as text.
class dicomDBThreadTest : public StoreFixture
{
protected:
    // The patient list as rows of text, waiting for its answer.
    std::vector<std::vector<std::string>> patientList()
    {
        std::vector<std::vector<std::string>> rows;
        bool answered = false;
        // The callback writes into this function's locals by reference, so settle() has to come
        // before the return. When the table is empty no callback arrives, and the caller simply
        // gets no rows.
        db()->requestPatientList([&](NSUI::NSDBDataModel* model) {
            answered = true;
            rows = toRows(*model);
        });
        settle();
        return rows;
    }
    std::vector<std::vector<std::string>> studies(const std::string& patientID)
    {
        std::vector<std::vector<std::string>> rows;
        // The fixture itself serves as the listener key. It is never removed while a test waits
        // here, so the answer is not dropped.
        db()->requestStudies([&](NSUI::NSDBDataModel* model) { rows = toRows(*model); }, patientID, this);
        settle();
        return rows;
    }
    // Copies each cell out as text, so tests can compare rows after the callback has returned
    // without holding on to the model.
    static std::vector<std::vector<std::string>> toRows(const NSUI::NSDBDataModel& model)
    {
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < model.getRowCount(); ++row) {
            std::vector<std::string> columns;
            // The column count is asked for row by row because one answer can mix row kinds, as a
            // study row and a series row do in the studies list.
            for (int column = 0; column < model.getColumnCount(row); ++column) {
                columns.push_back(model.getValue(row, column));
            }
            rows.push_back(columns);
        }
        return rows;
    }
    std::string patientRowId(const std::string& name)
    {
        // The name is pasted between single quotes in the SQL, so callers must pass one that holds
        // no single quote. The ID comes back as text, ready for requestStudies() or
        // deletePatient().
        return query("select ID from patient where name='" + name + "'").getValue(0, 0);
    }
};

} // namespace

TEST_F(dicomDBThreadTest, DicomDirTreeIndexesItsImagesOnceAndSkipsTheIndexes)
{
    openDb();
    importAndSettle(storetest::pydicomFile("dicomdirtests"));
    EXPECT_EQ(count("patient"), 3);
    EXPECT_EQ(count("study"), 7);
    EXPECT_EQ(count("series"), 14);
    EXPECT_EQ(count("image"), 81);
    // One post to each list per stored image, not per new patient or study: 81 posts although only
    // 3 patients and 7 studies were added.
    EXPECT_EQ(recorder->patientPosts.size(), 81u);
    EXPECT_EQ(recorder->studyPosts.size(), 81u);
    // Only the 81 images and the database are in the store.
    std::vector<std::string> stored = storetest::filesBelow(storeRoot());
    EXPECT_EQ(stored.size(), 82u);

    // Name -> studies, series, images.
    std::map<std::string, std::string> counts;
    for (const auto& row : patientList()) {
        // Stops here on a short row, since the next line reads up to index 10.
        ASSERT_EQ(row.size(), 11u);
        counts[row[2]] = row[8] + "-" + row[9] + "-" + row[10];
    }
    // These add up to the table counts above: 2+4+1 = 7 studies, 4+9+1 = 14 series and 7+24+50 =
    // 81 images.
    EXPECT_EQ(counts, (std::map<std::string, std::string>{
                          {"Doe^Archibald", "2-4-7"}, {"Doe^Peter", "4-9-24"}, {"Citizen^Jan", "1-1-50"}}));

    // Emptied so that any post seen after the second import of the same tree must come from that
    // import.
    recorder->patientPosts.clear();
    recorder->studyPosts.clear();
    importAndSettle(storetest::pydicomFile("dicomdirtests"));
    EXPECT_EQ(count("image"), 81);
    EXPECT_EQ(count("patient"), 3);
    EXPECT_TRUE(recorder->patientPosts.empty());
    EXPECT_TRUE(recorder->studyPosts.empty());
}

TEST_F(dicomDBThreadTest, StoredInstanceIsAnnouncedWithItsJsonAndSeriesRow)
{
    openDb();
    importAndSettle(cases() + "/studies/b1.dcm");
    ASSERT_EQ(recorder->studyPosts.size(), 1u);
    const std::string json = recorder->studyPosts[0];
    // Both lists receive the very same JSON text, so the checks below hold for either of them.
    EXPECT_EQ(recorder->patientPosts[0], json);
    EXPECT_EQ(NSUI::UIJson::getString(json, "name"), "Study^Case");
    EXPECT_EQ(NSUI::UIJson::getString(json, "patientIDHospital"), "SC1");
    // These three numbers say how many rows this image added, not how many exist: 1 each for the
    // first image, while the second image of the series reports 0 for study and series.
    EXPECT_EQ(NSUI::UIJson::getString(json, "studyNumber"), "1");
    EXPECT_EQ(NSUI::UIJson::getString(json, "seriesNumber"), "1");
    EXPECT_EQ(NSUI::UIJson::getString(json, "imageNumber"), "1");
    const std::string folder = NSUI::UIJson::getString(json, "dcmFolder");
    EXPECT_EQ(query("select path from series").getValue(0, 0), folder);

    // The series row: ID, date and time, description, path, count, columns,
    // rows, institution, modality, exposure, series number.
    const auto rows = toRows(recorder->seriesRows[0]);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{NSUI::UIJson::getString(json, "seriesID"), "20210304 050607", "",
                                                 folder, "1", "5", "4", "", "CT", "120kV 200mA", "3"}));

    // A second image of the same series: only the image is new.
    const std::string firstUpdate = query("select updateTime from patient").getValue(0, 0);
    importAndSettle(cases() + "/studies/b2.dcm");
    ASSERT_EQ(recorder->studyPosts.size(), 2u);
    EXPECT_EQ(NSUI::UIJson::getString(recorder->studyPosts[1], "studyNumber"), "0");
    EXPECT_EQ(NSUI::UIJson::getString(recorder->studyPosts[1], "seriesNumber"), "0");
    EXPECT_EQ(NSUI::UIJson::getString(recorder->studyPosts[1], "updateTime"), firstUpdate);
    // Index 4 of the series row is its image count, which has gone from 1 to 2.
    EXPECT_EQ(toRows(recorder->seriesRows[1])[0][4], "2");
}

TEST_F(dicomDBThreadTest, StudiesListEveryStudyButOnlySeriesWithAnImageSize)
{
    openDb();
    importAndSettle(cases() + "/studies");
    const std::string patient = patientRowId("Study^Case");
    const auto rows = studies(patient);
    ASSERT_EQ(rows.size(), 2u); // the study row and series B; series A has no Rows or Columns
    // A study row begins with the word "study" and holds the patient's ID at index 2, whereas a
    // series row holds it at index 1.
    EXPECT_EQ(rows[0][0], "study");
    EXPECT_EQ(rows[0][2], patient);
    const std::vector<std::string>& series = rows[1];
    // One column more than the announced series row: the patient's ID sits at index 1 and moves
    // everything after it up by one, so the image count is at 5 here and at 4 there.
    ASSERT_EQ(series.size(), 12u);
    EXPECT_EQ(series[1], patient);
    EXPECT_EQ(series[2], "20210304 050607");
    EXPECT_EQ(series[5], "2");
    EXPECT_EQ(series[6], "5");
    EXPECT_EQ(series[7], "4");
    // This list fills in a text for a missing institution, while the row announced on import
    // leaves it empty.
    EXPECT_EQ(series[8], "Unknown Institution");
    EXPECT_EQ(series[9], "CT");
    EXPECT_EQ(series[10], "120kV 200mA");
    EXPECT_EQ(series[11], "3");
}

TEST_F(dicomDBThreadTest, ListenerThatLeftAndEmptyTablesGetNoCallback)
{
    openDb();
    bool called = false;
    // Neither request names a listener, and with no rows to show both end without calling back.
    db()->requestPatientList([&called](NSUI::NSDBDataModel*) { called = true; });
    db()->requestFavorites([&called](NSUI::NSDBDataModel*) { called = true; });
    settle();
    EXPECT_FALSE(called);

    importAndSettle(cases() + "/studies");
    // Only the address matters: it is the key that requestStudies() and removeListener() share.
    int listener = 0;
    db()->requestStudies([&called](NSUI::NSDBDataModel*) { called = true; }, patientRowId("Study^Case"), &listener);
    // Leaves before settle() lets the answer through. The patient does have studies by now, so
    // silence here comes from the removal and not from an empty result.
    db()->removeListener(&listener);
    settle();
    EXPECT_FALSE(called);
}

TEST_F(dicomDBThreadTest, HostileNamesAreStoredAsGivenAndMatchOnlyTheirOwnRows)
{
    openDb();
    importAndSettle(cases() + "/hostile");
    // A second instance of each patient joins its own row only.
    importAndSettle(cases() + "/studies");
    // IDs rise in the order of insertion, so ordering by ID gives the three hostile patients first
    // and Study^Case last.
    const NSUI::NSDBDataModel patients = query("select name,patientIDHospital from patient order by ID");
    ASSERT_EQ(patients.getRowCount(), 4);
    EXPECT_EQ(patients.getValue(0, 0), "Column^Case"); // listing order: column, drop, quote
    // This ID is also a column's name. SQLite takes a double-quoted word for a column when one
    // matches, so a lookup quoted that way would compare the column with itself and match every
    // row.
    EXPECT_EQ(patients.getValue(0, 1), "name");
    // Had this name run as SQL, the patient table would be gone and the query above would have no
    // rows to return.
    EXPECT_EQ(patients.getValue(1, 0), "'); drop table patient; --");
    EXPECT_EQ(patients.getValue(2, 0), "Quote\"Name");
    // One image for each of the three hostile patients and three for Study^Case, whose two series
    // hold two images and one.
    EXPECT_EQ(count("image"), 6);
    for (const auto& row : patientList()) {
        // Study^Case must show "1-2", one study with two series, and each of the others "1-1". A
        // lookup matching too widely would hang series on the wrong patient and change these.
        EXPECT_EQ(row[8] + "-" + row[9], "1-" + std::string(row[2] == "Study^Case" ? "2" : "1")) << row[2];
    }
    // Each lookup finds its own patient: storing them again adds nothing.
    recorder->patientPosts.clear();
    importAndSettle(cases() + "/hostile");
    EXPECT_TRUE(recorder->patientPosts.empty());
    EXPECT_EQ(count("patient"), 4);
}

TEST_F(dicomDBThreadTest, FilesStoredWhileTheStartPassRunsAreIndexedInTheOrderTheyCame)
{
    openDb();
    importAndSettle(cases() + "/arriving/a1.dcm"); // an earlier run's, with its row
    closeDb();
    // The next start's pass is held at the series folder until the rest of
    // the series has landed in it and its records wait behind the pass.
    testing_support::Gate gate;
    // Atomic because the hook counts on the thread that runs the pass while the test thread polls
    // the value.
    std::atomic<int> seen{0};
    // Set before openDb(), because opening starts the pass that calls it. Only the first call
    // stops at the gate; later ones go straight through.
    dicomDBIndexer::setSeriesHook([&](const std::string&) {
        if (seen++ == 0) {
            gate.pass();
        }
    });
    // Cleans up on every way out, including an ASSERT that returns early. The gate opens first, or
    // closeDb() could wait on a pass still held there; the hook goes last, once nothing can call
    // it. Being declared after the gate and the counter, it is destroyed before them.
    struct OnExit
    {
        std::function<void()> run;
        ~OnExit() { run(); }
    } onExit{[&]() {
        gate.open();
        closeDb();
        dicomDBIndexer::setSeriesHook(nullptr);
    }};
    openDb();
    ASSERT_TRUE(loop.waitUntil([&] { return seen.load() > 0; }, 20000, "the start's pass to reach the series"));
    bool done = false;
    importer()->import(cases() + "/arriving", [&done](const importResult&) { done = true; });
    // Both conditions are needed: the import being done means the files are in the store, and no
    // pending notifications means their records have been delivered and are waiting behind the
    // pass.
    ASSERT_TRUE(loop.waitUntil(
        [&] { return done && NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0; }, 20000,
        "the import and the delivery of its records"));
    gate.open();
    settle();
    // As one by one: a2 to a8 in the order the import took them, not in the
    // folder's listing order the pass would meet them in.
    const NSUI::NSDBDataModel images = query("select instanceID from image order by ID");
    std::vector<std::string> order;
    for (int row = 0; row < images.getRowCount(); ++row) {
        order.push_back(images.getValue(row, 0));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    // A file met by the pass and again through its waiting record would raise this above eight if
    // both announced it.
    EXPECT_EQ(recorder->patientPosts.size(), 8u) << "each instance announced once";
}

TEST_F(dicomDBThreadTest, FavouritesComeBackWithTheWritablePathInFront)
{
    openDb();
    // Returns the new capture's row ID. It is 2 even in an empty table, because the first capture
    // also brings a marker row, which comes before it.
    ASSERT_EQ(db()->insertFavoriteCapture(writable() + "captures/one.png", 2.0f), 2);
    std::vector<std::vector<std::string>> rows;
    db()->requestFavorites([&rows](NSUI::NSDBDataModel* model) { rows = toRows(*model); });
    settle();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "3"); // the marker
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], "1");
    EXPECT_EQ(rows[1][4], writable() + "captures/one.png");
    EXPECT_EQ(rows[1][6], "2.0");
}

TEST_F(dicomDBThreadTest, FavouritesForAListenerAreAnsweredEvenEmptyAndDroppedOnceItLeft)
{
    openDb();
    int listener = 0;
    int calls = 0;
    // Starts at -1 so that an answer with no rows can be told from no answer at all.
    int rowsSeen = -1;
    db()->requestFavorites(
        [&](NSUI::NSDBDataModel* model) {
            ++calls;
            rowsSeen = model->getRowCount();
        },
        &listener);
    settle();
    EXPECT_EQ(calls, 1) << "an empty table is answered, so a list can say it is empty";
    EXPECT_EQ(rowsSeen, 0);

    // With a row in the table there is something to deliver, so the unchanged call count below is
    // due to the listener having left.
    ASSERT_GE(db()->insertFavoriteCapture(writable() + "one.jpg", 1.0f), 0);
    db()->requestFavorites([&](NSUI::NSDBDataModel*) { ++calls; }, &listener);
    db()->removeListener(&listener);
    settle();
    EXPECT_EQ(calls, 1) << "the answer of a listener that left reaches nobody";
}

TEST_F(dicomDBThreadTest, FavouritesOfOneSecondComeInRowOrder)
{
    openDb();
    // A second connection to the same file lets the test choose IDs and times that
    // insertFavoriteCapture() would set by itself.
    NSUI::NSDBUtil second;
    ASSERT_TRUE(second.open(dbPath().c_str()));
    // Inserted out of ID order, all in one second.
    for (int id : {3, 1, 2, 4}) {
        ASSERT_TRUE(second.execute("insert into favorite(ID,type,message,icon,image,valid,updateTime,scale) values "
                                   "(?,?,'','','',1,'2026-01-02 10:00:00',1.0)",
                                   {id, id == 1 ? 3 : 1}));
    }
    std::vector<std::vector<std::string>> rows;
    db()->requestFavorites([&rows](NSUI::NSDBDataModel* model) { rows = toRows(*model); });
    settle();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    }
}

TEST_F(dicomDBThreadTest, DeleteOnAnotherThreadDuringALongPatientListLeavesBothWhole)
{
    openDb();
    importAndSettle(cases() + "/studies");
    {
        // 1,000 further patients, each with a study, a series and an image.
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        // One transaction around all 4,000 inserts, so SQLite commits once and not after each
        // statement.
        ASSERT_TRUE(second.execute("begin"));
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(i);
            ASSERT_TRUE(second.execute("insert into patient(name,patientIDHospital,updateTime) values ('P" + n +
                                       "','ID" + n + "','2020-01-01 00:00:00')"));
            // last_insert_rowid() is the patient just added, then in turn the study and the
            // series. The four inserts must keep this order on this one connection for the chain
            // to link up.
            ASSERT_TRUE(second.execute("insert into study(patientID,studyUID) values (last_insert_rowid(),'S" + n + "')"));
            ASSERT_TRUE(second.execute("insert into series(studyID,seriesUID,path) values (last_insert_rowid(),'R" + n +
                                       "','p" + n + "/s/r')"));
            ASSERT_TRUE(second.execute("insert into image(seriesID,imageUID,file) values (last_insert_rowid(),'I" + n +
                                       "','f')"));
        }
        ASSERT_TRUE(second.execute("commit"));
    }
    const std::string victim = patientRowId("Study^Case");
    bool listed = false;
    size_t firstCount = 0;
    db()->requestPatientList([&](NSUI::NSDBDataModel* model) {
        listed = true;
        firstCount = static_cast<size_t>(model->getRowCount());
    });
    bool deleted = false;
    // Starts while the list may still be in progress. The plain bool is enough because it is read
    // only after join().
    std::thread deleter([&]() { deleted = db()->deletePatient(victim); });
    ASSERT_TRUE(loop.waitUntil([&listed]() { return listed; }, 30000, "the patient list"));
    deleter.join();
    EXPECT_TRUE(deleted);
    // 1001 if the list was read before the deletion and 1000 if after; any other count would mean
    // it saw a half-done state.
    EXPECT_TRUE(firstCount == 1000u || firstCount == 1001u) << firstCount;
    const auto after = patientList();
    EXPECT_EQ(after.size(), 1000u);
    for (const auto& row : after) {
        EXPECT_NE(row[0], victim);
    }
}

TEST_F(dicomDBThreadTest, StopReturnsOnlyAfterADeletionItOwnsHasUsedTheConnection)
{
    openDb();
    importAndSettle(cases() + "/studies");
    const std::string series = query("select ID from series order by ID limit 1").getValue(0, 0);
    ASSERT_FALSE(series.empty());
    testing_support::Gate gate(30000);
    // These flags are atomic because the deletion, the opener and the test thread read and write
    // them with no lock.
    std::atomic<bool> entered{false};
    std::atomic<bool> deleted{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> stopReturned{false};
    std::atomic<bool> stopReturnedWhileHeld{false};
    dicomDB* database = db();
    // The database is passed along as the owner, which is what makes stop() wait for this thread.
    NSUI::NSRunableThread::create(
        [&](void*) {
            entered = true;
            gate.pass();
            deleted = database->deleteSeries(series);
            finished = true;
        },
        nullptr, database, nullptr);
    // The deletion must be under way before stop() is called, otherwise stop() might find nothing
    // to wait for.
    ASSERT_TRUE(testing_support::eventually([&entered]() { return entered.load(); }, "the deletion to start"));
    // Holds the deletion a while after stop() began, then lets it go; a stop
    // that did not wait would have returned meanwhile.
    std::thread opener([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Sampled before the gate opens: true here could only mean that stop() came back with the
        // deletion still held.
        stopReturnedWhileHeld = stopReturned.load();
        gate.open();
    });
    database->stop();
    stopReturned = true;
    opener.join();
    EXPECT_FALSE(stopReturnedWhileHeld.load()) << "stop() returned while its deletion was held";
    EXPECT_TRUE(finished.load()) << "stop() returned before the deletion ended";
    EXPECT_TRUE(deleted.load()) << "the deletion found the connection closed";
    EXPECT_EQ(query("select count(*) from series where ID=" + series).getValue(0, 0), "0");
}
