// The indexer's batches give exactly the rows and announcements that
// indexing one by one gives: 1, 255, 256, 257 and 1,000 records, across
// patients and series, with a row SQLite refuses in the middle of a batch.
// Apart from dicomDBIndexerTest, whose cases it does not need, so that the
// two run side by side.
// test-labels: threads
#include "StoreFixture.h"

#include "dicomDBIndexer.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "UIJson.h"

#include "DCM_MESSAGE.h"
#include "dcmReadTag.h"
#include "dcmServer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using storetest::StoreFixture;

namespace {

namespace fs = std::filesystem;

class dicomDBIndexerBatchesTest : public StoreFixture
{
protected:
    ~dicomDBIndexerBatchesTest() override
    {
        // The store is closed before the batch limit is put back. The limit is static and would
        // otherwise carry over into later tests of the same process.
        closeDb();
        dicomDBIndexer::setBatchLimit(dicomDBIndexer::kBatchLimit);
    }
};

// Rows and announcements of one indexing run, in a form that compares
// across runs (the time of day left out).
struct Outcome
{
    std::vector<std::string> rows;
    std::vector<std::string> patientPosts;
    std::vector<std::string> studyPosts;
};

// Blanks the one field that differs between two runs only because they happen at different
// moments. It works on a copy, since setString edits in place.
std::string withoutTime(const std::string& json)
{
    std::string copy = json;
    NSUI::UIJson::setString(copy, "updateTime", "");
    return copy;
}

} // namespace

TEST_F(dicomDBIndexerBatchesTest, BatchesGiveTheRowsAndAnnouncementsOfOneByOne)
{
    // Each size is indexed twice from an empty store, first with a limit of 1 as the reference and
    // then with the full batch, and the two outcomes must match in content and order.
    const std::string source = storetest::pydicomFile("CT_small.dcm");
    // records[i]: patient i / 300, series i / 40, the 3rd of every 100 made to fail.
    const auto makeRecords = [&](int n) {
        std::vector<dcmSDK::DCM_MESSAGE> records(static_cast<size_t>(n));
        dcmSDK::dcmReadTag tags;
        EXPECT_TRUE(tags.setFile(source.c_str()));
        for (int i = 0; i < n; ++i) {
            dcmSDK::DCM_MESSAGE& record = records[static_cast<size_t>(i)];
            dcmSDK::dcmServer::makeStoreRecord(tags, "x", record);
            // At 1,000 records this gives patients P0 to P3 and 25 series. The borders do not line
            // up: series 7 covers records 280 to 319 and so crosses from P0 to P1 at 300.
            const std::string patient = "P" + std::to_string(i / 300);
            const std::string seriesUid = "1.2.3." + std::to_string(i / 40);
            std::snprintf(record.patientName, sizeof(record.patientName), "%s", patient.c_str());
            std::snprintf(record.seriesUID, sizeof(record.seriesUID), "%s", seriesUid.c_str());
            // The prefix is what the trigger in indexAll looks for, so records 3, 103, 203 and so
            // on are refused.
            const std::string uid = (i % 100 == 3 ? "FAIL." : "1.2.4.") + std::to_string(i);
            std::snprintf(record.sopInstanceUID, sizeof(record.sopInstanceUID), "%s", uid.c_str());
            std::snprintf(record.instanceNumber, sizeof(record.instanceNumber), "%d", i);
            char folder[dcmSDK::dcmServer::folderSize];
            dcmSDK::dcmServer::getDicomFolder(patient.c_str(), record.patientID, record.studyUID, seriesUid.c_str(),
                                              folder);
            const std::string folderText = std::string(folder) + "/";
            std::snprintf(record.folder, sizeof(record.folder), "%s", folderText.c_str());
            // The file is named after the instance, whose UID contains i, so no two records share
            // a file.
            std::snprintf(record.fileName, sizeof(record.fileName), "%s", record.sopInstanceUID);
        }
        return records;
    };
    const auto indexAll = [&](const std::vector<dcmSDK::DCM_MESSAGE>& records, int limit) {
        dicomDBIndexer::setBatchLimit(limit);
        openDb();
        settle(); // the start's pass, over an empty store
        {
            // A failure in the middle of a batch: SQLite refuses these rows.
            NSUI::NSDBUtil second;
            EXPECT_TRUE(second.open(dbPath().c_str()));
            // The trigger is stored in the database file, not in this connection, so the indexer's
            // inserts meet it too. Abort undoes only the refused statement; rows inserted earlier
            // in the same transaction stay.
            EXPECT_TRUE(second.execute("create trigger refuse before insert on image when new.imageUID like 'FAIL.%' "
                                       "begin select raise(abort, 'refused by the test'); end"));
        }
        for (const dcmSDK::DCM_MESSAGE& record : records) {
            const std::string folder = storeRoot() + record.folder;
            fs::create_directories(folder);
            const std::string file = folder + record.fileName;
            if (!fs::exists(file)) {
                fs::copy_file(source, file);
            }
        }
        // Created only after the first settle(), so that nothing from the opening pass mixes with
        // the announcements being compared.
        recorder = std::make_unique<storetest::StoredRecorder>();
        for (const dcmSDK::DCM_MESSAGE& record : records) {
            // A fresh copy is handed over for each post, because the same records are needed again
            // for the second run.
            dicomDB::postStoredInstance(new dcmSDK::DCM_MESSAGE(record));
        }
        settle();
        Outcome outcome;
        // The joins return an image only when its series, study and patient exist as well. The row
        // IDs are part of the text, so batches must also number the rows as single inserts do.
        const NSUI::NSDBDataModel model = query(
            "select patient.ID,patient.name,study.ID,study.studyUID,series.ID,series.seriesUID,series.path,image.ID,"
            "image.imageUID,image.instanceID,image.file from patient,study,series,image where "
            "patient.ID=study.patientID and study.ID=series.studyID and series.ID=image.seriesID order by image.ID");
        for (int row = 0; row < model.getRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < model.getColumnCount(row); ++column) {
                line += model.getValue(row, column) + "|";
            }
            outcome.rows.push_back(line);
        }
        for (const std::string& json : recorder->patientPosts) {
            outcome.patientPosts.push_back(withoutTime(json));
        }
        for (size_t i = 0; i < recorder->studyPosts.size(); ++i) {
            std::string row;
            // Announcement i belongs with series row i of the recorder; the loop below adds
            // nothing when no series row was found.
            const NSUI::NSDBDataModel& series = recorder->seriesRows[i];
            for (int column = 0; series.getRowCount() > 0 && column < series.getColumnCount(0); ++column) {
                row += series.getValue(0, column) + "|";
            }
            outcome.studyPosts.push_back(withoutTime(recorder->studyPosts[i]) + " " + row);
        }
        // The database is closed before its folder is deleted, and the next run starts from
        // nothing, with IDs that begin at the same point.
        closeDb();
        fs::remove_all(storeRoot());
        return outcome;
    };

    for (const int n : {1, 255, 256, 257, 1000}) {
        SCOPED_TRACE("records: " + std::to_string(n));
        const std::vector<dcmSDK::DCM_MESSAGE> records = makeRecords(n);
        const Outcome single = indexAll(records, 1);
        const Outcome batched = indexAll(records, dicomDBIndexer::kBatchLimit);
        // Counts the i below n with i % 100 == 3: 0 for n = 1, since 97 / 100 is 0, 3 for 255 to
        // 257, and 10 for 1,000.
        const size_t failing = static_cast<size_t>((n + 96) / 100);
        EXPECT_EQ(single.rows.size(), static_cast<size_t>(n) - failing);
        // One patient announcement per stored image and none for a refused one. This pins down the
        // reference run, so that two equally wrong runs cannot pass by agreeing.
        EXPECT_EQ(single.patientPosts.size(), static_cast<size_t>(n) - failing);
        EXPECT_EQ(batched.rows, single.rows);
        EXPECT_EQ(batched.patientPosts, single.patientPosts);
        EXPECT_EQ(batched.studyPosts, single.studyPosts);
    }
}
