// The study database never loses what was stored: a stop right after (or
// during) a fast send, a receiver killed mid-send, a second reader holding
// the database, a delete while the series still arrives, a full disk, a
// FIFO among the files, temporary files left by a dead process, and a file
// that brought the start's pass down. storescu sends to the real receiving
// server on loopback; the full disk is a 20 MB tmpfs in a mount namespace of
// a child run of this program. (Batches against one-by-one:
// dicomDBIndexerBatchesTest.)
// test-labels: threads
#include "StoreFixture.h"

#include "dicomDBIndexer.h"

#include "ChildProcess.h"

#include "DebugLog.h"

#include "DCM_MESSAGE.h"
#include "dcmCallbacks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using storetest::StoreFixture;
using testing_support::readWholeFile;

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;
// Set in the child runs of this program: the store it works in and where it
// reports back.
constexpr const char* kChildStoreVariable = "GLENARCH_TEST_CHILD_WRITABLE";
constexpr const char* kChildReportVariable = "GLENARCH_TEST_CHILD_REPORT";

void postReceived(unsigned int id, const char* text)
{
    if (id == 3) {
        dicomDB::postStoredInstance(reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text)));
    }
}

std::string selfPath()
{
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// One generated CT series per (slices, size), kept for the whole program.
std::map<std::pair<int, int>, std::string>& seriesCache()
{
    static std::map<std::pair<int, int>, std::string> cache;
    return cache;
}

std::string seriesFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/glenarch-h2-series-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

std::string ctSeries(int slices, int size)
{
    auto& cache = seriesCache();
    const auto key = std::make_pair(slices, size);
    if (cache.count(key) == 0) {
        const std::string out = seriesFolder() + "/ct" + std::to_string(slices) + "x" + std::to_string(size);
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        EXPECT_TRUE(storetest::run("/usr/bin/python3 " + storetest::quote(tool) + " " + storetest::quote(out) + " " +
                                   std::to_string(slices) + " " + std::to_string(size)))
            << "make_ct_series.py failed";
        cache[key] = out;
    }
    return cache[key];
}

class dicomDBIndexerTest : public StoreFixture
{
protected:
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(seriesFolder(), ignored);
        seriesCache().clear();
    }

    dicomDBIndexerTest()
    {
        dcmSDK::setMsgCallback(&postReceived);
        _previousLog = NSUI::setDebugLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(_logMutex);
            _log.push_back(line);
        });
    }
    ~dicomDBIndexerTest() override
    {
        closeDb();
        NSUI::setDebugLogHook(_previousLog);
        dcmSDK::setMsgCallback(nullptr);
        dicomDBIndexer::setBatchLimit(dicomDBIndexer::kBatchLimit);
        dicomDBIndexer::setRetryTiming(dicomDBIndexer::RetryTiming());
        dicomDBIndexer::setSyncHook(nullptr);
    }

    int logCount(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(_logMutex);
        return static_cast<int>(std::count_if(_log.begin(), _log.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    std::string logText()
    {
        std::lock_guard<std::mutex> lock(_logMutex);
        std::string text;
        for (const std::string& line : _log) {
            text += line + "\n";
        }
        return text;
    }

    // The instance files of the store: below its patient folders, without
    // the database, the dot-folders and series thumbnails.
    // Read while the server and the import still write: dot-folders (their
    // temporary files come and go) are not entered, and an entry gone
    // meanwhile is passed over.
    std::set<std::string> storedFiles()
    {
        std::set<std::string> files;
        const std::string root = storeRoot();
        std::error_code error;
        fs::recursive_directory_iterator it(root, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] == '.') {
                it.disable_recursion_pending();
                continue;
            }
            std::error_code ignored;
            if (it.depth() == 3 && it->is_regular_file(ignored)) {
                files.insert(it->path().string().substr(root.size()));
            }
        }
        return files;
    }
    // Each image row as "<series path>/<file>", from a second connection.
    std::set<std::string> indexedFiles()
    {
        std::set<std::string> files;
        const NSUI::NSDBDataModel rows =
            query("select series.path,image.file from series,image where image.seriesID=series.ID");
        for (int row = 0; row < rows.getRowCount(); ++row) {
            files.insert(withSlash(rows.getValue(row, 0)) + rows.getValue(row, 1));
        }
        return files;
    }
    static std::string withSlash(const std::string& folder)
    {
        return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    }
    // No row without its file, no file without its row.
    void expectRowsMatchFiles(const std::string& when)
    {
        const std::set<std::string> files = storedFiles();
        const std::set<std::string> rows = indexedFiles();
        std::vector<std::string> rowsWithoutFile;
        std::vector<std::string> filesWithoutRow;
        std::set_difference(rows.begin(), rows.end(), files.begin(), files.end(), std::back_inserter(rowsWithoutFile));
        std::set_difference(files.begin(), files.end(), rows.begin(), rows.end(), std::back_inserter(filesWithoutRow));
        EXPECT_TRUE(rowsWithoutFile.empty()) << when << ": " << rowsWithoutFile.size() << " rows without a file, e.g. "
                                             << rowsWithoutFile.front();
        EXPECT_TRUE(filesWithoutRow.empty()) << when << ": " << filesWithoutRow.size() << " files without a row, e.g. "
                                             << filesWithoutRow.front();
    }

    std::vector<std::string> storescu(const std::string& folder, int port)
    {
        return {"/usr/bin/storescu", "+sd", "-aec", "glenarch", "127.0.0.1", std::to_string(port), folder};
    }

    // Opens the store, has reader hold it in a read transaction (as the
    // sqlite3 shell's "BEGIN; SELECT count(*) FROM image;": the shared lock
    // stays until its commit), then starts storescu of the series. The
    // sender's pid; -1 when a step failed.
    pid_t sendWhileHeldForReading(const std::string& series, NSUI::NSDBUtil& reader)
    {
        openDb();
        NSUI::NSDBDataModel rows;
        if (!reader.open(dbPath().c_str()) || !reader.execute("begin") ||
            !reader.select("select count(*) from image", rows)) {
            return -1;
        }
        return testing_support::spawnChild(storescu(series, db()->getServerListeningPort()), {"TCP_NODELAY=1"},
                                           temp() + "/scu.log");
    }

    // Steps the loop (the server's posts reach the database) until there
    // are at least count files in the store.
    ::testing::AssertionResult waitForFiles(size_t count, bool stepLoop = true)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (storedFiles().size() >= count) {
                return ::testing::AssertionSuccess();
            }
            if (stepLoop) {
                loop.step();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ::testing::AssertionFailure() << "fewer than " << count << " files arrived in the store";
    }

private:
    NSUI::DebugLogHook _previousLog;
    std::mutex _logMutex;
    std::vector<std::string> _log;
};

// The child runs of this program: skipped unless the parent set the store.
bool childRun(std::string& writable, std::string& report)
{
    const char* store = std::getenv(kChildStoreVariable);
    const char* out = std::getenv(kChildReportVariable);
    if (store == nullptr || out == nullptr) {
        return false;
    }
    writable = store;
    report = out;
    return true;
}

} // namespace

TEST_F(dicomDBIndexerTest, StopRightAfterAFastSendIndexesEveryAcknowledgedFile)
{
    const std::string series = ctSeries(500, 32);
    openDb();
    const int port = db()->getServerListeningPort();
    ASSERT_GT(port, 0);
    // The loop is not stepped: every record is still in the notification
    // queue when the stop comes, as with a quit right after the send.
    const std::string command = "TCP_NODELAY=1 storescu +sd -aec glenarch 127.0.0.1 " + std::to_string(port) + " " +
                                storetest::quote(series);
    ASSERT_TRUE(storetest::run(command)) << command;
    closeDb();
    EXPECT_EQ(count("image"), 500);
    expectRowsMatchFiles("after a stop right after the send");
}

TEST_F(dicomDBIndexerTest, StopDuringASendLeavesARowForEveryFileItAcknowledged)
{
    const std::string series = ctSeries(500, 32);
    openDb();
    const int port = db()->getServerListeningPort();
    ASSERT_GT(port, 0);
    const pid_t sender = testing_support::spawnChild(storescu(series, port), {"TCP_NODELAY=1"}, temp() + "/scu.log");
    ASSERT_GT(sender, 0);
    ASSERT_TRUE(waitForFiles(100));
    closeDb();
    // The sender fails once the server is gone; its file in flight is not
    // acknowledged and not kept.
    EXPECT_GE(testing_support::waitForChild(sender, kWaitMs), 0) << "storescu did not end";
    EXPECT_GE(storedFiles().size(), 100u);
    expectRowsMatchFiles("after a stop during the send");
}

TEST_F(dicomDBIndexerTest, EachBatchIsSyncedOnceBeforeItsRowsAreCommitted)
{
    const std::string series = ctSeries(300, 32);
    openDb();
    settle(); // the start's pass, over an empty store
    const int port = db()->getServerListeningPort();
    ASSERT_GT(port, 0);
    // Per sync: the batch's size and the rows a second connection saw then.
    std::mutex syncsMutex;
    std::vector<std::pair<size_t, int>> syncs;
    dicomDBIndexer::setSyncHook([&](size_t instances) {
        const int rows = count("image");
        std::lock_guard<std::mutex> lock(syncsMutex);
        syncs.emplace_back(instances, rows);
    });
    // The loop is not stepped during the send: the records reach the
    // database together, as a backlog does.
    const std::string command = "TCP_NODELAY=1 storescu +sd -aec glenarch 127.0.0.1 " + std::to_string(port) + " " +
                                storetest::quote(series);
    ASSERT_TRUE(storetest::run(command)) << command;
    settle();
    EXPECT_EQ(count("image"), 300);
    std::lock_guard<std::mutex> lock(syncsMutex);
    ASSERT_FALSE(syncs.empty());
    EXPECT_LT(syncs.size(), 300u) << "a sync per file";
    size_t committed = 0;
    for (const auto& sync : syncs) {
        EXPECT_EQ(sync.second, static_cast<int>(committed)) << "rows committed before their batch's sync";
        committed += sync.first;
    }
    EXPECT_EQ(committed, 300u);
}

// The receiver of KilledMidReceive: the store and the port file come from
// the parent, which kills this process with SIGKILL.
TEST_F(dicomDBIndexerTest, ChildReceiverRunsUntilKilled)
{
    std::string store;
    std::string report;
    if (!childRun(store, report)) {
        GTEST_SKIP() << "runs only as the child of KilledMidReceiveTheNextStartIndexesEveryFile";
    }
    setenv("GLENARCH_WRITABLE_PATH", store.c_str(), 1);
    // Killed, this run never reaches its clean-up: its own folder goes now.
    std::error_code ignored;
    fs::remove_all(temp(), ignored);
    openDb();
    {
        std::ofstream(report + ".tmp") << db()->getServerListeningPort();
    }
    fs::rename(report + ".tmp", report);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        loop.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(dicomDBIndexerTest, KilledMidReceiveTheNextStartIndexesEveryFile)
{
    const std::string series = ctSeries(300, 32);
    const std::string report = temp() + "/port";
    const pid_t receiver = testing_support::spawnChild(
        {selfPath(), "--gtest_filter=dicomDBIndexerTest.ChildReceiverRunsUntilKilled"},
        {std::string(kChildStoreVariable) + "=" + writable(), std::string(kChildReportVariable) + "=" + report},
        temp() + "/receiver.log");
    ASSERT_GT(receiver, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int port = std::atoi(readWholeFile(report).c_str());
    ASSERT_GT(port, 0) << readWholeFile(temp() + "/receiver.log");
    const pid_t sender = testing_support::spawnChild(storescu(series, port), {"TCP_NODELAY=1"}, temp() + "/scu.log");
    ASSERT_GT(sender, 0);
    ASSERT_TRUE(waitForFiles(100, false));
    ASSERT_EQ(::kill(receiver, SIGKILL), 0);
    EXPECT_EQ(testing_support::waitForChild(receiver, kWaitMs), 128 + SIGKILL);
    EXPECT_GE(testing_support::waitForChild(sender, kWaitMs), 0) << "storescu did not end";
    const size_t files = storedFiles().size();

    openDb();
    settle();
    EXPECT_EQ(static_cast<size_t>(count("image")), files);
    expectRowsMatchFiles("after the start that followed the kill");
    EXPECT_TRUE(storetest::filesBelow(storeRoot() + ".incoming").empty()) << "the dead receiver's temporary files";
}

TEST_F(dicomDBIndexerTest, ASecondReaderHoldingTheDatabaseForFiveSecondsCostsNoRow)
{
    const std::string series = ctSeries(300, 32);
    NSUI::NSDBUtil reader;
    const pid_t sender = sendWhileHeldForReading(series, reader);
    ASSERT_GT(sender, 0);
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < held) {
        loop.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(reader.execute("commit"));
    EXPECT_EQ(testing_support::waitForChild(sender, kWaitMs), 0) << readWholeFile(temp() + "/scu.log");
    settle();
    EXPECT_EQ(count("image"), 300) << logText();
    expectRowsMatchFiles("after the reader let go");
}

TEST_F(dicomDBIndexerTest, AReaderHoldingTheDatabasePastEveryRetryCostsNoRowOnceItLetsGo)
{
    // Short waits, so that many tries fail while the reader holds on (the
    // batches used to be dropped after three).
    dicomDBIndexer::RetryTiming quick;
    quick.pauseMs = 20;
    quick.busyWaitMs = 20;
    dicomDBIndexer::setRetryTiming(quick);
    const std::string series = ctSeries(40, 32);
    NSUI::NSDBUtil reader;
    const pid_t sender = sendWhileHeldForReading(series, reader);
    ASSERT_GT(sender, 0);
    constexpr int kFailedTries = 10;
    ASSERT_TRUE(loop.waitUntil([this]() { return storedFiles().size() == 40 && logCount("trying again") >= kFailedTries; },
                               kWaitMs, "every file stored and ten failed tries"))
        << logText();
    EXPECT_EQ(testing_support::waitForChild(sender, kWaitMs), 0) << readWholeFile(temp() + "/scu.log");
    EXPECT_EQ(count("image"), 0) << "nothing is committed while the reader holds the database";
    ASSERT_TRUE(reader.execute("commit"));
    settle();
    EXPECT_EQ(count("image"), 40) << logText();
    expectRowsMatchFiles("after the reader let go");
    EXPECT_EQ(logCount("stay in the store"), 0) << "no batch is left to the next start while the service runs";
}

TEST_F(dicomDBIndexerTest, DeleteWhileTheSeriesStillArrivesBringsNothingBack)
{
    const std::string series = ctSeries(60, 32);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(series)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    openDb();
    importAndSettle(files[0]);
    const std::string seriesId = query("select ID from series").getValue(0, 0);
    const std::string path = query("select path from series").getValue(0, 0);

    // Half the files are copied and announced, but not indexed yet (the loop
    // is not stepped) when the delete comes.
    std::vector<std::string> firstHalf(files.begin() + 1, files.begin() + 30);
    std::vector<std::string> secondHalf(files.begin() + 30, files.end());
    for (const std::string& file : firstHalf) {
        importer()->import(file);
    }
    ASSERT_TRUE(waitForFiles(30, false));
    ASSERT_TRUE(db()->deleteSeries(seriesId));
    EXPECT_FALSE(fs::exists(storeRoot() + path));
    settle();
    EXPECT_EQ(count("image"), 0) << "the deleted series came back";
    expectRowsMatchFiles("right after the delete");

    // What arrives later is a new copy of its own, with a row for each file.
    for (const std::string& file : secondHalf) {
        importAndSettle(file);
    }
    EXPECT_EQ(count("image"), static_cast<int>(secondHalf.size()));
    expectRowsMatchFiles("after the rest arrived");
}

// The import of FullDiskNamesTheDiskAndStops, inside the 20 MB tmpfs that
// the parent mounted in this process's mount namespace.
TEST_F(dicomDBIndexerTest, ChildImportsIntoAFullDisk)
{
    std::string store;
    std::string report;
    if (!childRun(store, report)) {
        GTEST_SKIP() << "runs only as the child of FullDiskNamesTheDiskAndStops";
    }
    setenv("GLENARCH_WRITABLE_PATH", store.c_str(), 1);
    openDb();
    importDcm* import = importDcm::create();
    import->retain();
    import->setStoreRoot(db()->getRootFolder());
    bool done = false;
    importResult result;
    import->import(std::getenv("GLENARCH_TEST_CHILD_SOURCE"), [&](const importResult& r) {
        result = r;
        done = true;
    });
    const bool finished = loop.waitUntil([&done]() { return done; }, kWaitMs, "the import to finish");
    import->destroy();
    import->release();
    ASSERT_TRUE(finished);
    settle();
    std::ofstream(report) << result.imported << "\n"
                          << result.failed << "\n"
                          << result.notTried << "\n"
                          << (result.diskFull ? 1 : 0) << "\n"
                          << result.firstFailure << "\n";
}

TEST_F(dicomDBIndexerTest, FullDiskNamesTheDiskAndStops)
{
    const std::string series = ctSeries(200, 256); // about 26 MB
    const std::string mount = temp() + "/small";
    fs::create_directories(mount);
    const std::string report = temp() + "/result";
    const std::string script = "mount --make-rprivate / && mount -t tmpfs -o size=20m tmpfs " +
                               storetest::quote(mount) + " && exec " + storetest::quote(selfPath()) +
                               " --gtest_filter=dicomDBIndexerTest.ChildImportsIntoAFullDisk";
    const pid_t child = testing_support::spawnChild(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script},
        {std::string(kChildStoreVariable) + "=" + mount + "/", std::string(kChildReportVariable) + "=" + report,
         "GLENARCH_TEST_CHILD_SOURCE=" + series},
        temp() + "/child.log");
    ASSERT_GT(child, 0);
    ASSERT_EQ(testing_support::waitForChild(child, kWaitMs), 0) << readWholeFile(temp() + "/child.log");
    std::istringstream lines(readWholeFile(report));
    int imported = 0;
    int failed = 0;
    int notTried = 0;
    int diskFull = 0;
    std::string reason;
    lines >> imported >> failed >> notTried >> diskFull;
    lines.ignore();
    std::getline(lines, reason);
    EXPECT_EQ(diskFull, 1) << readWholeFile(temp() + "/child.log");
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(failed, 1) << "the import stops at the first file that does not fit";
    EXPECT_GT(imported, 0);
    EXPECT_EQ(imported + failed + notTried, 200);
}

TEST_F(dicomDBIndexerTest, AFifoAmongTheFilesIsSkippedAndTheImportEnds)
{
    const std::string folder = temp() + "/withfifo";
    fs::create_directories(folder);
    fs::copy_file(storetest::pydicomFile("CT_small.dcm"), folder + "/a.dcm");
    ASSERT_EQ(::mkfifo((folder + "/pipe.dcm").c_str(), 0644), 0);
    openDb();
    bool done = false;
    importResult result;
    importer()->import(folder);
    importer()->import(folder + "/pipe.dcm", [&](const importResult& r) {
        result = r;
        done = true;
    });
    ASSERT_TRUE(loop.waitUntil([&done]() { return done; }, kWaitMs, "the import to pass the FIFO"));
    settle();
    EXPECT_EQ(result.imported, 0);
    // Counted under its own reason, not as "not DICOM".
    EXPECT_EQ(result.notDicom, 0);
    EXPECT_EQ(result.skippedCount(), 1);
    EXPECT_EQ(count("image"), 1);
    EXPECT_NE(logText().find("pipe.dcm: not a regular file"), std::string::npos) << logText();
}

TEST_F(dicomDBIndexerTest, TemporaryFilesOfADeadProcessGoAtStartAndTheServerRemakesItsFolder)
{
    // A pid that surely runs no more: a child that has ended and been reaped.
    const pid_t gone = testing_support::spawnChild({"/bin/true"}, {});
    ASSERT_EQ(testing_support::waitForChild(gone, kWaitMs), 0);
    const std::string incoming = storeRoot() + ".incoming/";
    const std::string staging = storeRoot() + ".import/";
    fs::create_directories(incoming);
    fs::create_directories(staging);
    const std::string dead = incoming + std::to_string(gone) + "-7.part";
    const std::string deadImport = staging + std::to_string(gone) + "-abc123.part";
    const std::string live = incoming + std::to_string(::getppid()) + "-3.part";
    for (const std::string& file : {dead, deadImport, live}) {
        std::ofstream(file) << "partial";
    }
    openDb();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadImport));
    EXPECT_TRUE(fs::exists(live)) << "a running process's file stays";

    // A removed temporary folder does not turn the next instance away.
    fs::remove_all(incoming);
    const std::string command = "storescu -aec glenarch 127.0.0.1 " + std::to_string(db()->getServerListeningPort()) +
                                " " + storetest::quote(storetest::pydicomFile("CT_small.dcm"));
    EXPECT_TRUE(storetest::run(command)) << command;
    settle();
    EXPECT_EQ(count("image"), 1);
}

TEST_F(dicomDBIndexerTest, StartIndexesFilesWithoutRowsAndQuarantinesTheOneALastPassDiedOn)
{
    const std::string series = ctSeries(20, 32);
    openDb();
    importAndSettle(series);
    ASSERT_EQ(count("image"), 20);
    closeDb();
    // A crash lost the rows of five files; a row whose file went stays.
    {
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        ASSERT_TRUE(second.execute("delete from image where ID in (select ID from image order by ID limit 5)"));
    }
    const std::string path = query("select path from series").getValue(0, 0);
    const std::string folder = storeRoot() + withSlash(path);
    std::ofstream(folder + "notes.txt") << "not DICOM";
    std::ofstream(folder + "thrumb0") << "thumbnail";
    // The last start died reading this one: it goes aside, the pass goes on.
    const std::string killer = folder + "killer.dcm";
    fs::copy_file(storetest::pydicomFile("CT_small.dcm"), killer);
    std::ofstream(storeRoot() + dicomDBIndexer::kMarkerFile) << killer;

    openDb();
    settle();
    EXPECT_EQ(count("image"), 20) << logText();
    EXPECT_FALSE(fs::exists(killer));
    EXPECT_TRUE(fs::exists(storeRoot() + dicomDBIndexer::kQuarantineFolder + "killer.dcm"));
    EXPECT_FALSE(fs::exists(storeRoot() + dicomDBIndexer::kMarkerFile));
    EXPECT_TRUE(fs::exists(folder + "notes.txt")) << "an unreadable file is left";
    EXPECT_NE(logText().find("killer.dcm; moved to"), std::string::npos) << logText();
    EXPECT_NE(logText().find("notes.txt has no row and is left as it is"), std::string::npos) << logText();

    // Up to date: a start finds nothing to do.
    closeDb();
    fs::remove(folder + "notes.txt");
    openDb();
    settle();
    EXPECT_EQ(count("image"), 20);
}
