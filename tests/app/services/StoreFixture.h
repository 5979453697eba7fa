// StoreFixture: a temporary writable folder (so the DICOM store and its
// "dicomDB" are fresh for each test), a headless main loop, the notification
// centre past its first-delivery delay, and helpers to run the study
// database and the import on real files. Main test thread.
#pragma once

#include "dicomDB.h"
#include "importDcm.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "HeadlessDirector.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "TestPaths.h"

#include "base/Ref.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

inline std::string pydicomFile(const std::string& name)
{
    return "/usr/lib/python3/dist-packages/pydicom/data/test_files/" + name;
}

inline std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Files below folder, relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Keeps what 2001 and 2002 deliver: the JSON texts and a copy of each
// series row model.
class StoredRecorder : public cocos2d::Ref
{
public:
    StoredRecorder()
    {
        auto* centre = NSUI::NSNotificationCenter::getInstance();
        centre->addObserver(
            this, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                patientPosts.push_back(data->getStringValue());
            },
            NSUI::NOTIFY_PATIENT_THUMBNAILS_READY);
        centre->addObserver(
            this, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                studyPosts.push_back(data->getStringValue());
                const auto* rows = static_cast<const NSUI::NSDBDataModel*>(data->getUserData());
                seriesRows.push_back(rows != nullptr ? *rows : NSUI::NSDBDataModel());
            },
            NSUI::NOTIFY_STUDY_THUMBNAILS_READY);
    }
    ~StoredRecorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }

    std::vector<std::string> patientPosts;
    std::vector<std::string> studyPosts;
    std::vector<NSUI::NSDBDataModel> seriesRows;
};

// Loop is the main loop the test steps: a HeadlessDirector, or an
// OffscreenDirector for tests that look at what a screen draws.
template <class Loop>
class StoreFixtureOn : public ::testing::Test
{
protected:
    StoreFixtureOn()
    {
        char pattern[] = "/tmp/glenarch-n2-XXXXXX";
        const char* made = mkdtemp(pattern);
        _temp = made != nullptr ? made : "";
        _writable = _temp + "/writable/";
        std::filesystem::create_directories(_writable);
        _environment.set("GLENARCH_WRITABLE_PATH", _writable.c_str());
        dicomDB::setServerPort("0");
        NSUI::NSNotificationCenter::getInstance();
        loop.step(40); // past the centre's first-delivery delay
    }
    ~StoreFixtureOn() override
    {
        closeDb();
        if (_import != nullptr) {
            _import->destroy();
            _import->release();
        }
        recorder.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        dicomDB::setPlaySoundHook(nullptr);
        std::error_code ignored;
        if (!_temp.empty()) {
            std::filesystem::remove_all(_temp, ignored);
        }
    }

    const std::string& temp() const { return _temp; }
    const std::string& writable() const { return _writable; }
    std::string storeRoot() const { return _writable + "lh/dicom/"; }
    std::string dbPath() const { return storeRoot() + "dicomDB"; }

    dicomDB* openDb()
    {
        closeDb();
        _db = dicomDB::create();
        _db->retain();
        return _db;
    }
    void closeDb()
    {
        if (_db != nullptr) {
            _db->stop();
            _db->release();
            _db = nullptr;
        }
    }
    dicomDB* db() const { return _db; }

    // The generated cases (make_import_cases.py), made once for the program:
    // tests read and import them, never change them.
    std::string cases()
    {
        static const testing_support::TempDir made;
        static const std::string folder = made.file("cases");
        static const bool generated =
            run("/usr/bin/python3 " + quote(testing_support::sourceDir() + "/tests/app/services/make_import_cases.py") +
                " " + quote(folder));
        EXPECT_TRUE(generated) << "make_import_cases.py failed";
        return folder;
    }

    importDcm* importer()
    {
        if (_import == nullptr) {
            _import = importDcm::create();
            _import->retain();
            _import->setStoreRoot(storeRoot());
        }
        return _import;
    }

    // Imports the path and steps the loop until the import has handled it,
    // the database has indexed everything it was handed and every post has
    // been delivered.
    void importAndSettle(const std::string& path)
    {
        bool done = false;
        importer()->import(path, [&done](const importResult&) { done = true; });
        ASSERT_TRUE(loop.waitUntil([&done]() { return done; }, 20000, "the import to finish"));
        settle();
    }

    // Steps the loop until the database worker has nothing left and every
    // post has been delivered.
    void settle()
    {
        ASSERT_NE(_db, nullptr);
        int quiet = 0;
        ASSERT_TRUE(loop.waitUntil(
            [this, &quiet]() {
                const bool idle = !_db->hasPendingRequests() &&
                                  NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
                quiet = idle ? quiet + 1 : 0;
                return quiet > 3;
            },
            30000, "the database worker and the notification queues to empty"));
    }

    // Reads the store's database through a second connection.
    NSUI::NSDBDataModel query(const std::string& sql)
    {
        NSUI::NSDBUtil second;
        NSUI::NSDBDataModel model;
        EXPECT_TRUE(second.open(dbPath().c_str()));
        EXPECT_TRUE(second.select(sql, model)) << sql;
        return model;
    }
    int count(const std::string& table) { return std::atoi(query("select count(*) from " + table).getValue(0, 0).c_str()); }

    Loop loop;
    std::unique_ptr<StoredRecorder> recorder = std::make_unique<StoredRecorder>();

private:
    std::string _temp;
    std::string _writable;
    testing_support::ScopedEnvironment _environment;
    dicomDB* _db = nullptr;
    importDcm* _import = nullptr;
};

using StoreFixture = StoreFixtureOn<testing_support::HeadlessDirector>;

} // namespace storetest
