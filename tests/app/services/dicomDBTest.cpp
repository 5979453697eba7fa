// The study database's synchronous operations: deletes and the folders they
// remove, favourites from captures and saved images, neighbours, image lists.
#include "IndexBatchGate.h"
#include "StoreFixture.h"

#include "TestImageFiles.h"
#include "dicomDBStatements.h"

#include "dcmCallbacks.h"
#include "isDcmScan.h"

#include "FileUtil.h"
#include "NSObject.h"
#include "TimeUtil.h"

#include <fstream>

using storetest::StoreFixture;

namespace {

// Drives the database's own operations and checks the rows, the files below the store root and the
// notifications they leave. Most tests open the store, import case files and look up row IDs by
// UID or name, since the database hands those out. A second connection is used where a state
// cannot come from an import, such as odd paths or a held lock. Work that ends in the background
// is read only after settle() or a wait on the loop. The last test checks receiving over the
// network against importing.
class dicomDBTest : public StoreFixture
{
protected:
    std::string seriesId(const std::string& seriesUid)
    {
        return query("select ID from series where seriesUID='" + seriesUid + "'").getValue(0, 0);
    }
    // The stored path is relative to the store root, so callers put storeRoot() in front of it to
    // reach the folder.
    std::string seriesPath(const std::string& seriesUid)
    {
        return query("select path from series where seriesUID='" + seriesUid + "'").getValue(0, 0);
    }
    std::string patientId(const std::string& name)
    {
        return query("select ID from patient where name='" + name + "'").getValue(0, 0);
    }
    // Stands for a series cache of the folder, as the viewer leaves one.
    void makeCache(const std::string& folder)
    {
        // Opening a file for writing does not create its folder. The two streams are temporaries,
        // closed at the end of their own line, so both files are complete when this returns.
        std::filesystem::create_directories(isImageSDK::isDcmScan::getBufferFolder());
        std::ofstream(isImageSDK::isDcmScan::getHeaderPath(folder)) << "header";
        std::ofstream(isImageSDK::isDcmScan::getPixelPath(folder)) << "pixels";
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

} // namespace

TEST_F(dicomDBTest, LastSeriesOfAPatientTakesStudyPatientAndFoldersButNotAFileArrivingMeanwhile)
{
    openDb();
    importAndSettle(cases() + "/studies");
    // Both paths are read up front, because the rows that hold them are gone after the deletes.
    const std::string pathA = seriesPath("1.2.9.1");
    const std::string pathB = seriesPath("1.2.9.2");
    const std::string seriesFolderB = storeRoot() + pathB;
    // One step up from the series path is the study's folder, two steps up the patient's.
    const std::string studyFolder = storeRoot() + NSUI::getParentPath(pathB) + "/";
    const std::string patientFolder = storeRoot() + NSUI::getParentPath(NSUI::getParentPath(pathB)) + "/";
    makeCache(seriesFolderB);

    // The patient still has series B after this, so only A's folder may go.
    ASSERT_TRUE(db()->deleteSeries(seriesId("1.2.9.1")));
    EXPECT_EQ(count("series"), 1);
    EXPECT_EQ(count("study"), 1);
    EXPECT_FALSE(exists(storeRoot() + pathA));
    EXPECT_TRUE(exists(seriesFolderB));

    // Another import has just written a file of a new study of this patient.
    std::filesystem::create_directories(patientFolder + "otherstudy/otherseries");
    // This file has no row in the database. The patient's last row goes below while the patient's
    // folder is not empty, so the clean-up may take only the folders that belong to the deleted
    // series and study.
    std::ofstream(patientFolder + "otherstudy/otherseries/in-flight") << "x";

    ASSERT_TRUE(db()->deleteSeries(seriesId("1.2.9.2")));
    EXPECT_EQ(count("series"), 0);
    EXPECT_EQ(count("study"), 0);
    EXPECT_EQ(count("patient"), 0);
    EXPECT_EQ(count("image"), 0);
    EXPECT_FALSE(exists(seriesFolderB));
    EXPECT_FALSE(exists(studyFolder));
    // The cache files are found through isDcmScan and not through the series folder, so removing
    // that folder does not prove that they went too.
    EXPECT_FALSE(exists(isImageSDK::isDcmScan::getHeaderPath(seriesFolderB)));
    EXPECT_FALSE(exists(isImageSDK::isDcmScan::getPixelPath(seriesFolderB)));
    EXPECT_TRUE(exists(patientFolder + "otherstudy/otherseries/in-flight"));
    // The database file lies in the store root itself, so a removal that climbed one folder too
    // far would take it.
    EXPECT_TRUE(exists(dbPath()));
}

TEST_F(dicomDBTest, UnknownOrMalformedIdsDeleteNothing)
{
    openDb();
    importAndSettle(cases() + "/studies");
    const std::vector<std::string> before = storetest::filesBelow(storeRoot());
    // IDs arrive as text. "1 or 1=1" would match every row if pasted into a statement, and would
    // read as 1 if parsing stopped at the first character that is not a digit. It has to be
    // refused as a whole.
    for (const std::string id : {"999", "-1", "", "1 or 1=1", "name"}) {
        EXPECT_FALSE(db()->deleteSeries(id)) << id;
    }
    for (const std::string id : {"", "1 or 1=1", "name"}) {
        EXPECT_FALSE(db()->deletePatient(id)) << id;
    }
    // A patient that does not exist: nothing to delete, nothing removed.
    db()->deletePatient("999");
    // The list compares file names only, so the row counts below are needed to show that the
    // database kept its content as well.
    EXPECT_EQ(storetest::filesBelow(storeRoot()), before);
    EXPECT_EQ(count("image"), 3);
    EXPECT_EQ(count("patient"), 1);
}

TEST_F(dicomDBTest, PatientWithoutSeriesOrWithOddPathsRemovesNoFolderOutsideItsOwn)
{
    openDb();
    importAndSettle(cases() + "/studies");
    {
        // The rows are written directly, so that the paths can have shapes that test the limits of
        // folder removal. The block ends the second connection's life before the deletes begin.
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        ASSERT_TRUE(second.execute("insert into patient(name,patientIDHospital) values ('Empty^Patient','E1')"));
        ASSERT_TRUE(second.execute("insert into patient(name,patientIDHospital) values ('Odd^Patient','O1')"));
        // last_insert_rowid() is the Odd^Patient row here and this study's row on the next line.
        // After that it is a series row, so the last two inserts take the study from max(ID)
        // instead.
        ASSERT_TRUE(second.execute("insert into study(patientID,studyUID) values (last_insert_rowid(),'S')"));
        // Joined to the store root, the empty path is the root itself, ".." is the folder above
        // it, and "a/../.." goes down one and up two, which is again the folder above.
        ASSERT_TRUE(second.execute("insert into series(studyID,seriesUID,path) values (last_insert_rowid(),'A','')"));
        ASSERT_TRUE(second.execute("insert into series(studyID,seriesUID,path) values ((select max(ID) from study),'B','..')"));
        ASSERT_TRUE(second.execute("insert into series(studyID,seriesUID,path) values ((select max(ID) from study),'C','a/../..')"));
    }
    const std::vector<std::string> before = storetest::filesBelow(storeRoot());
    // A patient without studies or series can still be deleted and reports success.
    EXPECT_TRUE(db()->deletePatient(patientId("Empty^Patient")));
    EXPECT_TRUE(db()->deletePatient(patientId("Odd^Patient")));
    // The rows are gone but no file is. What remains in the tables is the imported patient with
    // its two series.
    EXPECT_EQ(storetest::filesBelow(storeRoot()), before);
    EXPECT_EQ(count("patient"), 1);
    EXPECT_EQ(count("series"), 2);
}

TEST_F(dicomDBTest, DeletePatientRemovesFoldersOnlyAfterItsCommit)
{
    openDb();
    importAndSettle(cases() + "/studies");
    // The ID and the folder are looked up before the delete, while their rows still exist.
    const std::string patient = patientId("Study^Case");
    const std::string folder = storeRoot() + seriesPath("1.2.9.2");
    {
        // Another connection holds the write lock for as long as the delete
        // tries to begin.
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        // "begin immediate" takes SQLite's write lock at once, where a plain "begin" would take it
        // only at the first write and let the delete through.
        ASSERT_TRUE(second.execute("begin immediate"));
        EXPECT_FALSE(db()->deletePatient(patient));
        // With the transaction refused the rows still point to this folder. Removing files first
        // would leave rows without images.
        EXPECT_TRUE(exists(folder));
        ASSERT_TRUE(second.execute("rollback"));
    }
    EXPECT_EQ(count("image"), 3);
    ASSERT_TRUE(db()->deletePatient(patient));
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(db()->hasPatient(patient));
    EXPECT_EQ(count("image"), 0);
    // Of everything below the store root only the database file is left, so the emptied folders
    // leave no stray files behind.
    EXPECT_EQ(storetest::filesBelow(storeRoot()), std::vector<std::string>{"dicomDB"});
}

TEST_F(dicomDBTest, SeriesImagesComeInInstanceNumberOrder)
{
    openDb();
    importAndSettle(cases() + "/studies");
    NSUI::NSDBDataModel images;
    // The model is handed over with a row already in it. getSeriesImages() has to clear it, or the
    // count below would be 3.
    images.addColumn("stale");
    images.endRow();
    db()->getSeriesImages(images, seriesId("1.2.9.2"));
    ASSERT_EQ(images.getRowCount(), 2);
    EXPECT_EQ(images.getValue(0, 0), "1");
    EXPECT_EQ(images.getValue(0, 1), "1.2.9.2.1");
    EXPECT_EQ(images.getValue(1, 0), "2");
    // A malformed ID also empties the model, so the caller does not go on showing the two images
    // of the request before.
    db()->getSeriesImages(images, "nonsense");
    EXPECT_EQ(images.getRowCount(), 0);
}

TEST_F(dicomDBTest, CaptureAndSavedImageBecomeFavouritesAfterOneMarker)
{
    std::vector<std::string> sounds;
    // The hook collects each sound's file name in place of playing it.
    dicomDB::setPlaySoundHook([&sounds](const std::string& file) { sounds.push_back(file); });
    openDb();
    testing_support::TestImageFiles images;
    // The size sets the expected scale: 300 / 200 = 1.5.
    const std::string png = images.writePng("capture.png", 300, 200);
    storetest::StoredRecorder unused;
    std::vector<std::tuple<std::string, float, int>> changed;
    cocos2d::Ref* listener = NSUI::NSObject::create();
    // The reference is held until the release() at the end, so the listener stays alive while
    // settle() runs the loop.
    listener->retain();
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        listener, nullptr,
        [&changed](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
            // The values are copied out here, because the data object is not the test's to keep
            // after the callback.
            changed.emplace_back(data->getStringValue(), data->getFloatValue(), data->getIntValue());
        },
        NSUI::NOTIFY_FAVORITES_CHANGED);

    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_CAPTURE_SAVED, png, nullptr,
                                                                      false);
    // A new object starts with one reference, which belongs to the test, so it is released once it
    // has been posted.
    auto* saved = new NSUI::NSNotificationData();
    // No scale is set for this file, so it has to be worked out from the image itself: 5 columns /
    // 4 rows = 1.25.
    saved->setStringValue(cases() + "/studies/b1.dcm");
    saved->setIntValue(100);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, saved, nullptr, false);
    saved->release();
    auto* scaled = new NSUI::NSNotificationData();
    scaled->setStringValue(writable() + "saved.dcm");
    // A scale that comes with the notification is used and rounded to two decimals: 0.756 is
    // stored as 0.76. The file need not exist for this.
    scaled->setFloatValue(0.756f);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, scaled, nullptr, false);
    scaled->release();
    // An empty file name must leave no trace: no fifth row, no second change notification and no
    // fourth sound.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_CAPTURE_SAVED, "", nullptr,
                                                                      false);
    settle();

    const NSUI::NSDBDataModel rows = query("select ID,type,image,scale,valid from favorite order by ID");
    // One marker row comes first, followed by the capture and the two saved images in the order
    // they were posted.
    ASSERT_EQ(rows.getRowCount(), 4);
    EXPECT_EQ(rows.getValue(0, 0), "1");
    EXPECT_EQ(rows.getValue(0, 1), "3");
    EXPECT_EQ(rows.getValue(1, 0), "2");
    EXPECT_EQ(rows.getValue(1, 1), "1");
    EXPECT_EQ(rows.getValue(1, 2), png); // outside the writable path: kept whole
    EXPECT_EQ(rows.getValue(1, 3), "1.5");
    EXPECT_EQ(rows.getValue(2, 1), "2");
    EXPECT_EQ(rows.getValue(2, 3), "1.25"); // 5 columns by 4 rows
    // This file lies below the writable path, so that part is cut off and only the rest is stored.
    EXPECT_EQ(rows.getValue(3, 2), "saved.dcm");
    EXPECT_EQ(rows.getValue(3, 3), "0.76");
    // Only the capture announces a change; the two saved images are stored without one. The
    // announcement carries the file, its scale and 2, the ID of the capture's row.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(std::get<0>(changed[0]), png);
    EXPECT_FLOAT_EQ(std::get<1>(changed[0]), 1.5f);
    EXPECT_EQ(std::get<2>(changed[0]), 2);
    // The marker is not counted: 4 rows, 3 favourites.
    EXPECT_EQ(db()->getFavoriteCount(), 3);
    EXPECT_EQ(sounds, std::vector<std::string>(3, "res/waterfall.wav"));

    EXPECT_TRUE(db()->deleteFavorite("2"));
    EXPECT_EQ(count("favorite"), 3);
    // The observer's function refers to changed, a local variable, so it has to be removed before
    // the test ends.
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(listener);
    listener->release();
}

// A capture or a saved image while an index batch holds the database: the
// main loop goes on drawing (the rows are written by the worker), the badge
// counts them at once, and the rows come once the batch lets go.
TEST_F(dicomDBTest, FavouritesAreWrittenWithoutTheMainLoopWaitingForTheDatabase)
{
    openDb();
    // Work started by the opening is finished first, so that the batch caught by the gate is the
    // one of the import below.
    settle();
    testing_support::TestImageFiles images;
    const std::string png = images.writePng("capture.png", 300, 200);
    std::vector<int> changed;
    cocos2d::Ref* listener = NSUI::NSObject::create();
    listener->retain();
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        listener, nullptr,
        [&changed](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
            changed.push_back(data->getIntValue());
        },
        NSUI::NOTIFY_FAVORITES_CHANGED);

    // The gate has to exist before the import starts, or the batch could pass without being held.
    IndexBatchGate gate;
    bool imported = false;
    importer()->import(cases() + "/studies/b1.dcm", [&imported](const importResult&) { imported = true; });
    // The notifications may be posted only once the database is held; before that, even a write on
    // the main loop would get through and the test would prove nothing.
    ASSERT_TRUE(loop.waitUntil([&gate]() { return gate.isHeld(); }, 20000, "an index batch to hold the database"));

    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_CAPTURE_SAVED, png, nullptr,
                                                                      false);
    auto* saved = new NSUI::NSNotificationData();
    saved->setStringValue(writable() + "saved.dcm");
    saved->setFloatValue(0.5f);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, saved, nullptr, false);
    saved->release();
    constexpr int kFrames = 30;
    // These steps have to finish while the batch still holds the database. A favourite written on
    // the main loop would wait here for the lock.
    loop.step(kFrames);
    EXPECT_TRUE(gate.open()) << "the main loop waited for the database lock before " << kFrames << " frames were drawn";
    EXPECT_EQ(db()->getFavoriteCount(), 2) << "the badge counts both at once";

    // Only the capture announces itself, so its notification says nothing about the saved image's
    // row; settle() waits for that one too.
    ASSERT_TRUE(loop.waitUntil([&changed]() { return !changed.empty(); }, 20000, "the capture's row"));
    settle();
    EXPECT_TRUE(imported);
    const NSUI::NSDBDataModel rows = query("select ID,type,image,scale from favorite order by ID");
    ASSERT_EQ(rows.getRowCount(), 3);
    EXPECT_EQ(rows.getValue(0, 1), "3"); // the marker
    EXPECT_EQ(rows.getValue(1, 1), "1");
    EXPECT_EQ(rows.getValue(1, 2), png);
    EXPECT_EQ(rows.getValue(2, 1), "2");
    EXPECT_EQ(rows.getValue(2, 2), "saved.dcm");
    EXPECT_EQ(rows.getValue(2, 3), "0.5");
    // One announcement for two favourites, as the saved image makes none.
    EXPECT_EQ(changed, std::vector<int>{2});
    EXPECT_EQ(count("image"), 1) << "the batch that held the database stored its instance";
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(listener);
    listener->release();
}

TEST_F(dicomDBTest, NeighboursAreKeyedByAppIdAndMarkedUnseenAtMidnight)
{
    openDb();
    ASSERT_TRUE(db()->saveNeighbor(2, "desk", "198.51.100.7", "4587", "app-1"));
    ASSERT_TRUE(db()->saveNeighbor(5, "pacs", "198.51.100.9", "104", "198.51.100.9:104"));
    // The same app ID with another name, address and port updates the first row and adds no third
    // one.
    ASSERT_TRUE(db()->saveNeighbor(2, "desk renamed", "198.51.100.8", "4588", "app-1"));
    std::list<neighborRecord> neighbors;
    // A record is left in the list to show that getNeighbors() clears it first: 2 entries are
    // expected, not 3.
    neighbors.push_back(neighborRecord());
    db()->getNeighbors(neighbors);
    ASSERT_EQ(neighbors.size(), 2u);
    // The order of the list is not relied on, so the record is picked by its app ID.
    const neighborRecord& desk = neighbors.front().appid == "app-1" ? neighbors.front() : neighbors.back();
    EXPECT_EQ(desk.name, "desk renamed");
    EXPECT_EQ(desk.ip, "198.51.100.8");
    EXPECT_EQ(desk.port, "4588");
    EXPECT_EQ(desk.device, 2);
    EXPECT_EQ(desk.saveType, 3);
    EXPECT_EQ(desk.lastTime, "");
    EXPECT_GT(desk.ID, 0);

    ASSERT_TRUE(db()->markNeighborUnseen("app-1"));
    // An unknown app ID reports false and, as the count at the end shows, adds no row.
    EXPECT_FALSE(db()->markNeighborUnseen("nobody"));
    const std::string wifi = query("select wifi from neighbor where appid='app-1'").getValue(0, 0);
    // The wifi column holds a time as text. The first 11 characters are the date and the blank
    // after it, so "2024-03-01 10:00:00" becomes "2024-03-01 00:00:00".
    EXPECT_EQ(wifi, NSUI::getCurrentTimeString().substr(0, 11) + "00:00:00");
    EXPECT_EQ(count("neighbor"), 2);
}

// Announcements may be forged by the thousand: the table keeps the newest
// 256 neighbours, the one seen longest ago going first.
TEST_F(dicomDBTest, NeighboursAreBoundedAndTheLongestUnseenGoFirst)
{
    openDb();
    ASSERT_TRUE(db()->saveNeighbor(2, "old", "198.51.100.7", "4587", "app-old"));
    ASSERT_TRUE(db()->markNeighborUnseen("app-old")); // seen at midnight: the oldest
    // With the old one that makes 301 different neighbours, 45 more than the 256 that are kept.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(db()->saveNeighbor(2, "forged", "198.51.100.8", "4587", "forged-" + std::to_string(i)));
    }
    EXPECT_EQ(count("neighbor"), dicomDBStatements::kMaxNeighbors);
    // count() puts its argument into the statement after the table name's place, so a condition
    // can follow the name.
    EXPECT_EQ(count("neighbor where appid='app-old'"), 0);
    EXPECT_EQ(count("neighbor where appid='forged-299'"), 1) << "the newest stays";
}

namespace {

// The application's message hook for this test: a received instance goes
// to the database as the data service hands it on.
void postReceived(unsigned int id, const char* text)
{
    // Messages with other numbers are ignored. For this one the text pointer is really a
    // DCM_MESSAGE, which is handed over to the database and must not be used here afterwards.
    if (id == 3) {
        dicomDB::postStoredInstance(reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text)));
    }
}

} // namespace

TEST_F(dicomDBTest, ReceivedAndImportedFilesGiveTheSameRowsAndPaths)
{
    // Each file gives one image row, so the number of rows can be checked against the number of
    // sources.
    const std::vector<std::string> sources = {cases() + "/studies/a1.dcm", cases() + "/studies/b1.dcm",
                                              cases() + "/studies/b2.dcm", cases() + "/hostile/quote.dcm",
                                              cases() + "/hostile/drop.dcm", cases() + "/traversal.dcm",
                                              cases() + "/table/1_full.dcm"};
    // Row IDs and update times are left out, as they may differ between two runs. Sorting by image
    // UID makes the result independent of the order in which the files were stored.
    const std::string rowsQuery =
        "select patient.name,patient.patientIDHospital,patient.sex,patient.birthday,study.studyUID,"
        "study.studyIDHospital,study.date,study.time,series.seriesUID,series.path,series.SeriesDesc,image.imageUID,"
        "image.instanceID,image.file from patient,study,series,image where patient.ID=study.patientID and "
        "study.ID=series.studyID and series.ID=image.seriesID order by image.imageUID";
    const auto snapshot = [this, &rowsQuery]() {
        std::vector<std::string> rows;
        const NSUI::NSDBDataModel model = query(rowsQuery);
        for (int row = 0; row < model.getRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < model.getColumnCount(row); ++column) {
                line += model.getValue(row, column) + "|";
            }
            rows.push_back(line);
        }
        return rows;
    };

    // The hook is set before the store opens, so no instance can arrive while there is nothing to
    // pass it on.
    dcmSDK::setMsgCallback(&postReceived);
    openDb();
    const int port = db()->getServerListeningPort();
    ASSERT_GT(port, 0) << "the receiving server did not start";
    std::string command = "storescu -aec glenarch 127.0.0.1 " + std::to_string(port);
    for (const std::string& source : sources) {
        // The command is run as one line of text, so each path is quoted to stay a single
        // argument.
        command += " " + storetest::quote(source);
    }
    ASSERT_TRUE(storetest::run(command)) << command;
    // The sender can be done before the rows are written, so the snapshot has to wait for
    // settle().
    settle();
    // The hook is global and would otherwise stay in place for the imports below and for later
    // tests.
    dcmSDK::setMsgCallback(nullptr);
    const std::vector<std::string> receivedRows = snapshot();
    const std::vector<std::string> receivedFiles = storetest::filesBelow(storeRoot());
    ASSERT_EQ(receivedRows.size(), sources.size());
    closeDb();
    // The whole store is moved aside once the database is closed, so the imports begin with an
    // empty store and cannot find the received rows or files.
    std::filesystem::rename(writable() + "lh", temp() + "/received-store");

    openDb();
    for (const std::string& source : sources) {
        importAndSettle(source);
    }
    // Equal rows include series.path and image.file, and the file list shows that the files really
    // lie under the same names.
    EXPECT_EQ(snapshot(), receivedRows);
    EXPECT_EQ(storetest::filesBelow(storeRoot()), receivedFiles);
}
