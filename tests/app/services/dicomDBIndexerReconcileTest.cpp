// The start's pass over a store of many series folders (200 series of 10
// files): it gives the rows a look at every file gives, looks file by file
// only at a series whose files and rows differ in number, makes way for a
// rows request and a receive while it runs, and every statement it and the
// rows request run finds its rows through an index.
// test-labels: threads
#include "StoreFixture.h"

#include "dicomDBIndexer.h"
#include "dicomDBStatements.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "UIJson.h"

#include "Gate.h"

#include "DCM_MESSAGE.h"
#include "dcmReadTag.h"
#include "dcmServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using storetest::StoreFixture;

namespace {

namespace fs = std::filesystem;

constexpr int kPatients = 50;
constexpr int kImagesPerSeries = 10;
constexpr int kSeries = kPatients * 4;

// Made once for the program: the series laid out as the store lays out what
// it receives, and the database a first pass made of them.
struct Library
{
    std::string folder;
    std::string store() const { return folder + "/store/"; }
    std::string database() const { return folder + "/dicomDB"; }
};

Library& library()
{
    static Library made = [] {
        Library l;
        char pattern[] = "/tmp/glenarch-pass-XXXXXX";
        const char* dir = mkdtemp(pattern);
        l.folder = dir != nullptr ? dir : "";
        const std::string flat = l.folder + "/flat";
        const std::string tool = testing_support::sourceDir() + "/tests/app/services/make_many_series.py";
        EXPECT_TRUE(storetest::run("/usr/bin/python3 " + storetest::quote(tool) + " " + storetest::quote(flat) + " " +
                                   std::to_string(kPatients) + " " + std::to_string(kImagesPerSeries)))
            << "make_many_series.py failed";
        for (const auto& entry : fs::directory_iterator(flat)) {
            dcmSDK::dcmReadTag tags;
            dcmSDK::DCM_MESSAGE record;
            const std::string name = entry.path().filename().string();
            if (!tags.setFile(entry.path().c_str()) || !dcmSDK::dcmServer::makeStoreRecord(tags, name.c_str(), record)) {
                ADD_FAILURE() << "cannot read " << entry.path();
                continue;
            }
            const std::string target = l.store() + record.folder;
            fs::create_directories(target);
            fs::rename(entry.path(), target + record.fileName);
        }
        return l;
    }();
    return made;
}

bool isQuery(const std::string& sql)
{
    std::string head = sql.substr(0, sql.find(' '));
    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
    return head == "select" || head == "insert" || head == "update" || head == "delete";
}

class dicomDBIndexerReconcileTest : public StoreFixture
{
protected:
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(library().folder, ignored);
    }

    dicomDBIndexerReconcileTest()
    {
        NSUI::NSDBUtil::setStatementHook([this](const std::string& sql) {
            std::lock_guard<std::mutex> lock(_statementsMutex);
            _statements.push_back(sql);
        });
    }
    ~dicomDBIndexerReconcileTest() override
    {
        closeDb();
        NSUI::NSDBUtil::setStatementHook(nullptr);
        dicomDBIndexer::setSeriesHook(nullptr);
    }

    // The store as the library holds it, every file indexed.
    void restoreLibrary()
    {
        closeDb();
        Library& l = library();
        if (!fs::exists(l.database())) {
            fs::remove_all(storeRoot());
            fs::create_directories(storeRoot());
            fs::copy(l.store(), storeRoot(), fs::copy_options::recursive);
            openDb(); // its start's pass indexes every file: slow under a sanitizer
            ASSERT_TRUE(loop.waitUntil([this] { return !db()->hasPendingRequests(); }, 180000,
                                       "the first pass over the library"));
            settle();
            closeDb();
            ASSERT_EQ(count("image"), kSeries * kImagesPerSeries);
            fs::copy_file(dbPath(), l.database());
        }
        fs::remove_all(storeRoot());
        fs::create_directories(storeRoot());
        fs::copy(l.store(), storeRoot(), fs::copy_options::recursive);
        fs::copy_file(l.database(), dbPath(), fs::copy_options::overwrite_existing);
        recorder = std::make_unique<storetest::StoredRecorder>();
        clearStatements();
    }

    void change(const std::string& statement)
    {
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        ASSERT_TRUE(second.execute(statement)) << statement;
    }

    // Every image row with what names it, sorted: IDs and times left out.
    std::vector<std::string> rows()
    {
        const NSUI::NSDBDataModel model = query(
            "select patient.name,patient.patientIDHospital,study.studyUID,series.seriesUID,series.path,"
            "image.imageUID,image.instanceID,image.file from patient,study,series,image where "
            "patient.ID=study.patientID and study.ID=series.studyID and series.ID=image.seriesID");
        std::vector<std::string> lines;
        for (int row = 0; row < model.getRowCount(); ++row) {
            std::string line;
            for (int column = 0; column < model.getColumnCount(row); ++column) {
                line += model.getValue(row, column) + "|";
            }
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::vector<std::string> statements()
    {
        std::lock_guard<std::mutex> lock(_statementsMutex);
        return _statements;
    }
    void clearStatements()
    {
        std::lock_guard<std::mutex> lock(_statementsMutex);
        _statements.clear();
    }
    int timesRun(const char* statement)
    {
        const std::vector<std::string> all = statements();
        return static_cast<int>(std::count(all.begin(), all.end(), std::string(statement)));
    }

    // The plan lines of each query that reads a whole image or series table.
    std::vector<std::string> scans(const std::string& databasePath, const std::set<std::string>& queries)
    {
        NSUI::NSDBUtil db;
        EXPECT_TRUE(db.open(databasePath.c_str()));
        std::vector<std::string> found;
        for (const std::string& sql : queries) {
            NSUI::NSDBDataModel plan;
            EXPECT_TRUE(db.select("EXPLAIN QUERY PLAN " + sql, plan)) << sql;
            for (int row = 0; row < plan.getRowCount(); ++row) {
                const std::string detail = plan.getValue(row, plan.getColumnCount(row) - 1);
                if (detail.find("SCAN image") != std::string::npos || detail.find("SCAN series") != std::string::npos) {
                    found.push_back(sql + " -> " + detail);
                }
            }
        }
        return found;
    }

private:
    std::mutex _statementsMutex; // guards _statements
    std::vector<std::string> _statements;
};

} // namespace

TEST_F(dicomDBIndexerReconcileTest, GivesTheRowsOfALookAtEveryFileAndLooksOnlyAtSeriesThatDiffer)
{
    restoreLibrary();
    const std::vector<std::string> all = rows();
    ASSERT_EQ(all.size(), static_cast<size_t>(kSeries * kImagesPerSeries));
    const NSUI::NSDBDataModel series = query("select ID,path from series order by ID");
    ASSERT_EQ(series.getRowCount(), kSeries);
    const auto seriesId = [&](int i) { return series.getValue(i, 0); };
    const auto seriesFile = [&](int i, int image) {
        const NSUI::NSDBDataModel files = query("select file from image where seriesID=" + seriesId(i) + " order by ID");
        return storeRoot() + series.getValue(i, 1) + files.getValue(image, 0);
    };

    struct Case
    {
        const char* name;
        std::function<void()> change;
        int indexed;        // files that get a row, each announced
        int lookedAtFiles;  // series looked at file by file
    };
    const Case cases[] = {
        {"all indexed", [] {}, 0, 0},
        {"one series missing rows",
         [&] {
             change("delete from image where seriesID=" + seriesId(7));
             change("delete from series where ID=" + seriesId(7));
         },
         kImagesPerSeries, 1},
        {"one file without a row",
         [&] { change("delete from image where ID=(select min(ID) from image where seriesID=" + seriesId(42) + ")"); },
         1, 1},
        // Today's pass leaves such a row as it is: the list still counts it.
        {"one row without a file", [&] { fs::remove(seriesFile(99, 3)); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreLibrary();
        c.change();
        openDb();
        settle();
        EXPECT_EQ(rows(), all);
        EXPECT_EQ(count("patient"), kPatients);
        EXPECT_EQ(count("series"), kSeries);
        EXPECT_EQ(static_cast<int>(recorder->patientPosts.size()), c.indexed);
        EXPECT_EQ(timesRun(dicomDBStatements::kImageCountOfSeriesPath), kSeries);
        EXPECT_EQ(timesRun(dicomDBStatements::kFilesOfSeriesPath), c.lookedAtFiles);
    }
}

TEST_F(dicomDBIndexerReconcileTest, ARowsRequestAndAReceiveAreAnsweredWhileThePassRuns)
{
    restoreLibrary();
    // A file that arrives while the pass runs, in a folder it did not list.
    const std::string source = storetest::pydicomFile("CT_small.dcm");
    dcmSDK::dcmReadTag tags;
    ASSERT_TRUE(tags.setFile(source.c_str()));
    auto* received = new dcmSDK::DCM_MESSAGE();
    ASSERT_TRUE(dcmSDK::dcmServer::makeStoreRecord(tags, "CT_small.dcm", *received));
    const std::string receivedFolder = received->folder;
    // Each series a little slow, as on a cold disk; held at the first until
    // the test has asked.
    testing_support::Gate gate;
    std::atomic<int> seen{0};
    dicomDBIndexer::setSeriesHook([&](const std::string&) {
        if (seen++ == 0) {
            gate.pass();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    openDb();
    ASSERT_TRUE(loop.waitUntil([&] { return seen.load() > 0; }, 20000, "the pass to reach its first series"));
    int seenAtRows = -1;
    db()->requestPatientList([&](NSUI::NSDBDataModel*) { seenAtRows = seen.load(); });
    fs::create_directories(storeRoot() + receivedFolder);
    fs::copy_file(source, storeRoot() + receivedFolder + received->fileName);
    dicomDB::postStoredInstance(received);
    gate.open();
    ASSERT_TRUE(loop.waitUntil([&] { return seenAtRows >= 0 && !recorder->patientPosts.empty(); }, 20000,
                               "the rows and the received file's record"));
    const int seenAtReceive = seen.load();
    EXPECT_EQ(NSUI::UIJson::getString(recorder->patientPosts[0], "dcmFolder"), receivedFolder);
    EXPECT_LT(seenAtRows, kSeries) << "the rows came before the pass had looked at every series";
    EXPECT_LT(seenAtReceive, kSeries) << "the received file was indexed before the pass had looked at every series";
    settle();
    EXPECT_EQ(seen.load(), kSeries);
    EXPECT_EQ(count("image"), kSeries * kImagesPerSeries + 1);
}

TEST_F(dicomDBIndexerReconcileTest, EveryStatementOfThePassAndTheRowsRequestFindsItsRowsByAnIndex)
{
    restoreLibrary();
    // The pass reads a series file by file and indexes what it finds.
    change("delete from image where seriesID=(select max(ID) from series)");
    change("delete from image where ID=(select min(ID) from image)");
    clearStatements();
    openDb();
    settle();
    bool answered = false;
    db()->requestPatientList([&](NSUI::NSDBDataModel* result) { answered = result->getRowCount() == kPatients; });
    ASSERT_TRUE(loop.waitUntil([&] { return answered; }, 20000, "the rows of every patient"));
    std::set<std::string> queries;
    for (const std::string& sql : statements()) {
        if (isQuery(sql)) {
            queries.insert(sql);
        }
    }
    ASSERT_GT(queries.count(dicomDBStatements::kFilesOfSeriesPath), 0u);
    ASSERT_GT(queries.count(dicomDBStatements::kFindImage), 0u) << "the pass indexed files";
    closeDb();
    EXPECT_EQ(scans(dbPath(), queries), std::vector<std::string>());

    // Without the index on series(path), as the store was before, the check
    // sees the pass's scan.
    change("drop index seriesPath");
    const std::vector<std::string> before = scans(dbPath(), queries);
    EXPECT_NE(std::find_if(before.begin(), before.end(),
                           [](const std::string& line) {
                               return line.find(dicomDBStatements::kImageCountOfSeriesPath) == 0;
                           }),
              before.end());
}
