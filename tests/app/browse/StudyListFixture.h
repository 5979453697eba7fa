// StudyListFixture: the forms' fixture (data service, offscreen 1280 x 800
// window, layouts, pictures, texts, scripted user) with the launch's PNG
// writer, a fresh store filled by the importer with one patient's synthetic
// CT series (made once per program: 12, 4 and 1 images, each its own study),
// and helpers that push the study list, find and touch its rows and wait for
// its thumbnails. Main test thread.
#pragma once

#include "../forms/FormsFixture.h"

#include "seriesLoader.h"
#include "seriesThumbnailJob.h"
#include "studyList.h"

#include "dcmServiceCallbacks.h"
#include "dicomDB.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"

#include "dcmCallbacks.h"

#include "ResidentPython.h"
#include "TempDir.h"
#include "TestPaths.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace studylisttest {

constexpr const char* kPatientName = "Study^Phantom";
constexpr const char* kPatientId = "STUDY001";

// The three series of the patient, made once for the program.
struct SeriesFolders
{
    testing_support::TempDir temp;
    std::map<int, std::string> byCount; // images -> folder of files
    bool made = false;

    SeriesFolders()
    {
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        made = true;
        for (int count : {12, 4, 1}) {
            const std::string folder = temp.file("series" + std::to_string(count));
            made = made && testing_support::ResidentPython::getInstance()
                               .run(tool, {folder, std::to_string(count), "64", kPatientName, kPatientId})
                               .succeeded();
            byCount[count] = folder;
        }
    }
};

inline SeriesFolders& seriesFolders()
{
    static SeriesFolders folders;
    return folders;
}

class StudyListFixture : public formstest::FormsFixture
{
protected:
    void SetUp() override
    {
        formstest::FormsFixture::SetUp();
        ASSERT_TRUE(seriesFolders().made) << "make_ct_series.py failed";
        dcmSDK::setSavePngCallback(&dcmSavePngCallback);
        ASSERT_NE(service()->getDB(), nullptr);
    }

    void TearDown() override
    {
        // A thumbnail job may be running its start hook: the hook goes once
        // the database's one-off threads have ended.
        if (dicomDB* db = database()) {
            EXPECT_TRUE(until([db]() { return db->isDone(); }, "the thumbnail and deletion jobs to end"));
        }
        seriesThumbnailJob::setStartHook(nullptr);
        auto* director = cocos2d::Director::getInstance();
        while (director->getRunningScene() != scene && director->getRunningScene() != nullptr) {
            director->popScene();
            loop.step(2);
        }
        // A viewer pushed from the list leaves its series loader running on a
        // thread no one owns, and the loader posts to the notification centre.
        // It must end while this test's centre and director are still here,
        // not in the middle of the next test's start.
        EXPECT_TRUE(until([]() { return seriesLoader::getRunningCount() == 0; }, "the viewers' loaders to end"));
        loop.step(2);
        formstest::FormsFixture::TearDown();
        dcmSDK::setSavePngCallback(nullptr);
    }

    dicomDB* database() { return service()->getDB(); }

    // Imports the path through the data service's store and waits until
    // the database has indexed it and every post has been delivered.
    void importPath(const std::string& path)
    {
        bool done = false;
        importer()->import(path, [&done](const importResult&) { done = true; });
        ASSERT_TRUE(until([&done]() { return done; }, "the import to finish"));
        settleService();
    }
    void importSeries(int count) { importPath(seriesFolders().byCount.at(count)); }

    void settleService()
    {
        int quiet = 0;
        ASSERT_TRUE(until(
            [this, &quiet]() {
                const bool idle = !database()->hasPendingRequests() &&
                                  NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
                quiet = idle ? quiet + 1 : 0;
                return quiet > 3;
            },
            "the database worker and the notification queues to empty"));
    }

    std::string patientRowId() { return query("select ID from patient").getValue(0, 0); }

    // Pushes the list's own scene for the patient and waits for its rows;
    // null (with the failure reported) when they do not come.
    studyList* showList(bool waitForRows = true)
    {
        cocos2d::Scene* listScene = studyList::createScene();
        auto* list = dynamic_cast<studyList*>(listScene->getChildByTag(studyList::kLayerTag));
        EXPECT_NE(list, nullptr);
        if (list == nullptr) {
            return nullptr;
        }
        list->setPatient(patientRowId());
        cocos2d::Director::getInstance()->pushScene(listScene);
        loop.step(2);
        if (waitForRows) {
            const ::testing::AssertionResult arrived =
                until([list]() { return list->isLoaded() && !list->isLoading(); }, "the studies to arrive");
            EXPECT_TRUE(arrived);
            waitForThumbnails(list);
            if (!arrived || HasFatalFailure()) {
                return nullptr;
            }
        }
        return list;
    }

    // Waits until no thumbnail job runs and its 2021 has been delivered.
    void waitForThumbnails(studyList* list)
    {
        ASSERT_TRUE(until([list]() { return !list->isThumbnailJobRunning(); }, "the thumbnail job to end"));
        settleService();
    }

    // The index of the series row with that many images; -1 without one.
    static int seriesRow(studyList* list, int images)
    {
        for (int i = 0; i < list->getStudyTable()->getRowCount(); ++i) {
            studyList::listObject* row = list->rowAt(i);
            if (row->isSeries() && row->imageNumber == images) {
                return i;
            }
        }
        return -1;
    }

    // A point of the row, x units from its left (negative: from its right),
    // in window pixels. The row is scrolled into sight first.
    cocos2d::Vec2 rowPoint(studyList* list, int index, float x)
    {
        NSUI::NSListView* table = list->getStudyTable();
        NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
        EXPECT_NE(cell, nullptr) << "row " << index << " is not in sight";
        if (cell == nullptr) {
            return cocos2d::Vec2::ZERO;
        }
        const cocos2d::Size size = cell->getSize();
        const float width = table->getContentSize().width;
        return cell->convertToWorldSpace(cocos2d::Vec2(x >= 0 ? x : width + x, size.height / 2));
    }

    void touchRow(studyList* list, int index, float x = 100.0f)
    {
        input->tap(rowPoint(list, index, x));
        loop.step();
    }

    std::string baseOf(studyList* list, int index)
    {
        return seriesThumbnailJob::seriesBase(database()->getRootFolder(), list->rowAt(index)->folder);
    }

    static std::vector<std::string> thumbnailsIn(const std::string& base)
    {
        std::vector<std::string> names;
        for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
            const std::string name = "thrumb" + std::to_string(k);
            if (std::filesystem::exists(base + name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // The protocol strip's view modes, in order.
    static std::vector<std::string> strip(studyList* list)
    {
        std::vector<std::string> modes;
        for (cocos2d::Ref* data : list->getProtocolStrip()->rowData) {
            modes.push_back(static_cast<studyList::protocalObject*>(data)->file);
        }
        return modes;
    }
};

} // namespace studylisttest
