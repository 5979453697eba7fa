// test-labels: gl threads
// test-parts: 2
// The patient list on a real store: files go in through its own import road,
// rows come from the study database, and a scripted user works the screen.
#include "PatientListFixture.h"
#include "../services/IndexBatchGate.h"

#include "dicomDB.h"
#include "favoriteList.h"
#include "studyList.h"

#include "FileUtil.h"
#include "NSDBUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "FileBytes.h"
#include "LogCapture.h"
#include "TempDir.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "renderer/TextureCache.h"
#include "ui/Button.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using browsetest::PatientListFixture;
using storetest::NotificationLog;

namespace {

// The data comes from an installed pydicom package, not from a generator: without its test files
// at this path the tests that call showDicomdirTree() cannot reach their counts. The expected
// texts "1-1-50", "2-4-7" and "4-9-24" are tied to the contents of that tree.
const std::string kDicomdirTree = "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests";

// Compares texture pointers, not pixels. This rests on the texture cache handing out one Texture2D
// per image file, so the picture fetched here is the same object the button got when it loaded
// that file. A null node, a node that is no ui::Button, or an image that does not load gives
// false.
bool buttonShows(cocos2d::Node* node, const std::string& image)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(node);
    cocos2d::Texture2D* wanted = cocos2d::Director::getInstance()->getTextureCache()->addImage(image);
    return button != nullptr && wanted != nullptr && button->getRendererNormal()->getTexture() == wanted;
}

// Names the direct entries of a folder, plain files as well as folders, without going deeper. A
// missing folder gives an empty list, so a wait for the unpack folders to go succeeds whether
// their root was emptied or removed.
std::vector<std::string> foldersBelow(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ignored;
    if (std::filesystem::exists(folder, ignored)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A file directly in folder (not in a sub-folder).
std::string topFile(const std::string& folder)
{
    for (const std::string& file : storetest::filesBelow(folder)) {
        // The listed paths are relative to the folder, so a slash marks a file of a sub-folder:
        // "sub/x.dcm" is passed over, "x.dcm" is taken.
        if (file.find('/') == std::string::npos) {
            return folder + "/" + file;
        }
    }
    // With no file at the top the answer is empty, which the scripted file dialog would pass on
    // like a cancelled choice.
    return "";
}

} // namespace

class PatientListTest : public PatientListFixture
{
protected:
    // The three patients of pydicom's DICOMDIR tree, imported through the
    // screen, then a new screen that reads them from the store.
    void showDicomdirTree()
    {
        // Runs in two halves: the first screen imports and is thrown away, then a second one finds
        // the rows already in the store. Tests that call this therefore start on rows that were
        // read, not merged live.
        show();
        screen->importPath(kDicomdirTree);
        ASSERT_TRUE(until(
            [this]() {
                // The texts are sorted because the order of the rows is not what is waited for.
                // Comparing whole counts, and not just the number of rows, keeps the wait going
                // while a patient still lacks some of its files.
                std::vector<std::string> all = counts();
                std::sort(all.begin(), all.end());
                return all == std::vector<std::string>{"1-1-50", "2-4-7", "4-9-24"};
            },
            "three whole rows"));
        // The store and the notifications come to rest before the screen goes, so nothing from the
        // import is left to reach the second screen as a live merge.
        settle();
        scene->removeChild(screen);
        // The scene held the screen, so the old pointer must not be used after the removal; show()
        // puts the new one in its place.
        screen = nullptr;
        show();
        ASSERT_TRUE(until([this]() { return screen->rowCount() == 3; }, "the rows from the store"));
    }

    // Callers append a folder name without a slash of their own, as in unzipRoot() + "1-7-0/", so
    // kUnzipFolder has to end in one.
    std::string unzipRoot() const { return writable() + patientList::kUnzipFolder; }
};

// Follows one screen through three states: rows read from the store, a new patient merged on top,
// and a known patient growing in place. The order matters, since the later steps use the names and
// positions left by the earlier ones.
TEST_F(PatientListTest, RowsComeFromTheStoreInItsOrderWithThePromptAndNewFilesMergeIn)
{
    showDicomdirTree();
    // The store's own order (newest first), asked for beside the screen.
    std::vector<std::string> storeOrder;
    // The callback writes into a local by reference, so the test has to wait for it before going
    // on. Column 2 of the answer is the one compared with the names on the screen.
    db()->requestPatientList([&storeOrder](NSUI::NSDBDataModel* rows) {
        for (int i = 0; i < rows->getRowCount(); ++i) {
            storeOrder.push_back(rows->getValue(i, 2));
        }
    });
    ASSERT_TRUE(until([&storeOrder]() { return storeOrder.size() == 3; }, "the store's own list"));
    EXPECT_EQ(names(), storeOrder);
    std::vector<std::string> sorted = counts();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"1-1-50", "2-4-7", "4-9-24"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(screen->rowAt(i)->newFiles) << "rows from the store carry no mark";
        // Sixteen characters are a date and time to the minute, as in "2001-02-03 04:05".
        EXPECT_EQ(screen->rowAt(i)->seriesDate.size(), 16u) << screen->rowAt(i)->seriesDate;
    }
    EXPECT_TRUE(promptShown()) << "three rows or fewer show the prompt";
    // Taken before the fourth patient arrives, because its row shifts the others down by one.
    const std::vector<std::string> before = names();

    // A fourth patient's CT while the list is shown: a marked row on top.
    makeSeries(temp() + "/fourth", 5, "Fourth^Patient", "FOURTH01");
    post(NSUI::NOTIFY_APP_MESSAGE, temp() + "/fourth");
    ASSERT_TRUE(waitForCounts("Fourth^Patient", "1-1-5"));
    EXPECT_EQ(indexOf("Fourth^Patient"), 0);
    EXPECT_TRUE(screen->rowAt(0)->newFiles);
    EXPECT_FALSE(promptShown()) << "four rows hide the prompt";

    // A new series of a listed patient adds to its counts and keeps its place.
    const std::string listed = before[1];
    // The name was in row 1 before the new row went on top, so it should now be in row 2; it is
    // looked up rather than assumed.
    const int place = indexOf(listed);
    const patientList::listObject* was = screen->rowAt(place);
    // Worked out before the import, while the row still holds its old numbers. One study, one
    // series and three images are added, so "2-4-7" would become "3-5-10".
    const std::string grown = std::to_string(was->studyNumber + 1) + "-" + std::to_string(was->seriesNumber + 1) +
                              "-" + std::to_string(was->imageNumber + 3);
    const std::string oldDate = "2001-02-03 04:05";
    // The date reads to the minute, so an import within the same minute could leave its text
    // unchanged. Planting an old value makes the refresh visible.
    screen->rowAt(place)->seriesDate = oldDate;
    // The new files carry the listed row's own name and hospital ID, so that they count towards
    // that patient and do not make a fifth row.
    makeSeries(temp() + "/more", 3, listed, screen->rowAt(place)->patientIDHospital);
    post(NSUI::NOTIFY_APP_MESSAGE, temp() + "/more");
    ASSERT_TRUE(waitForCounts(listed, grown));
    EXPECT_EQ(indexOf(listed), place);
    EXPECT_TRUE(screen->rowAt(place)->newFiles);
    EXPECT_NE(screen->rowAt(place)->seriesDate, oldDate);

    // The cells show what the rows hold.
    NSUI::NSTableViewCell* cell = screen->getTable()->cellAtIndex(0);
    // A row out of sight has no cell, so this must hold before the layout is asked for.
    ASSERT_NE(cell, nullptr);
    cocos2d::Node* layout = cell->getChildByTag(patientList::kCellLayoutTag);
    ASSERT_NE(layout, nullptr);
    // The cell shows the caret of the stored name as a comma and a space, while the row object
    // keeps the stored form, which is what indexOf() and the counts are looked up by.
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName("name"))->getString(), "Fourth, Patient");
    EXPECT_EQ(screen->rowAt(0)->name, "Fourth^Patient") << "the row keeps the stored value";
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName("id"))->getString(), "FOURTH01");
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName("imageNumber"))->getString(), "1-1-5");
    EXPECT_TRUE(layout->getChildByName("newFiles")->isVisible());
}

// Opens the store's answer to a test: new files announced before it can have
// made a patient's row already when it arrives.
class PatientListProbe : public patientList
{
public:
    // Builds the probe in the usual cocos2d manner: init() may fail, in which case the object is
    // deleted and null returned; otherwise it is autoreleased, and the scene it is added to keeps
    // it alive.
    static PatientListProbe* make()
    {
        auto* probe = new PatientListProbe();
        if (!probe->init()) {
            delete probe;
            return nullptr;
        }
        probe->autorelease();
        return probe;
    }
    using patientList::onPatients;
};

// Plays the race by hand: a saved copy of the store's answer is delivered a second time to a
// screen that already has those patients, which gives the same situation as an announcement that
// overtook the answer.
TEST_F(PatientListTest, AnAnswerAfterItsPatientsWereAnnouncedAddsNoSecondRow)
{
    showDicomdirTree();
    ASSERT_EQ(screen->rowCount(), 3);
    std::unique_ptr<NSUI::NSDBDataModel> answer;
    // The rows are copied, since the test hands them to the probe long after this callback has
    // returned.
    db()->requestPatientList([&answer](NSUI::NSDBDataModel* rows) { answer.reset(new NSUI::NSDBDataModel(*rows)); });
    ASSERT_TRUE(until([&answer]() { return answer != nullptr; }, "the store's own list"));

    PatientListProbe* probe = PatientListProbe::make();
    ASSERT_NE(probe, nullptr);
    scene->addChild(probe);
    // The probe's own request must have been answered first; otherwise the delivery below would be
    // the first one and would prove nothing about duplicates.
    ASSERT_TRUE(until([probe]() { return probe->rowCount() == 3; }, "the probe's rows"));
    // The same answer again, as if its patients had been announced first.
    probe->onPatients(answer.get());
    // A merge that did not look for existing rows would give 6 here.
    EXPECT_EQ(probe->rowCount(), 3) << "each patient has one row";
    probe->removeFromParent();
}

// Checks that a long list works with a handful of cells and that its far end can still be used.
// One patient is imported for real, so that its study list has something to show; the other 1,999
// are bare database rows.
TEST_F(PatientListTest, AUserWheelsToTheLastOfTwoThousandPatientsAndOpensItsStudies)
{
    show();
    makeSeries(temp() + "/last", 3, "Last^Patient", "LAST01");
    screen->importPath(temp() + "/last");
    ASSERT_TRUE(waitForCounts("Last^Patient", "1-1-3"));
    settle();
    {
        // 1,999 patients updated after it, each with a study, a series and
        // an image row, so that it comes last.
        NSUI::NSDBUtil writer;
        ASSERT_TRUE(writer.open(dbPath().c_str()));
        // One transaction holds the 1,999 x 4 inserts; without it SQLite would commit each
        // statement by itself.
        ASSERT_TRUE(writer.execute("begin"));
        for (int i = 0; i < 1999; ++i) {
            const std::string n = std::to_string(i);
            ASSERT_TRUE(writer.execute("insert into patient(name,patientIDHospital,updateTime) values (?,?,?)",
                                       {"Many^" + n, "MANY" + n, "2999-01-01 00:00:00"}));
            // The four inserts form a chain: each takes its parent from last_insert_rowid(), the
            // row made just before it. Putting another insert between them would hang the study,
            // series or image on the wrong parent.
            ASSERT_TRUE(writer.execute("insert into study(patientID,studyUID) values (last_insert_rowid(),?)", {n}));
            ASSERT_TRUE(writer.execute(
                "insert into series(studyID,seriesUID,path,updateTime) values (last_insert_rowid(),?,?,?)",
                {n, "many/" + n + "/s/r", "2999-01-01 00:00:00"}));
            ASSERT_TRUE(
                writer.execute("insert into image(seriesID,imageUID,file) values (last_insert_rowid(),?,'f')", {n}));
        }
        // The commit and the end of this block come before the new screen is shown, so its request
        // finds the complete set.
        ASSERT_TRUE(writer.execute("commit"));
    }
    // Rows written straight into the database are not announced to the screen, so a new one is
    // made to read them.
    scene->removeChild(screen);
    screen = nullptr;
    show();
    ASSERT_TRUE(until([this]() { return screen->rowCount() == 2000; }, "the 2,000 rows"));
    const int last = 1999;
    // The made-up patients carry a time in the year 2999 and the list runs newest first, which
    // puts the imported one at index 1999.
    ASSERT_EQ(screen->rowAt(last)->name, "Last^Patient");
    NSUI::NSListView* table = screen->getTable();
    EXPECT_LE(table->getUsedCellCount(), 10u) << "cells are made for the rows in sight only";

    // Twenty rows a wheel turn, with the pointer over the list.
    input->mouseMove(centreOf(table));
    int frames = 0;
    // The limit of 200 frames ends the loop when the list stops moving, so that a failure is
    // reported instead of a hang.
    while (table->getLastVisibleRow() < last && frames < 200) {
        input->wheel(-100.0f);
        this->loop.step();
        ++frames;
    }
    ASSERT_EQ(table->getLastVisibleRow(), last) << "the wheel did not reach the end in " << frames << " frames";
    // At twenty rows a turn, 2,000 rows take 100 turns; the bound leaves one more.
    EXPECT_LE(frames, 101) << "each turn moves the list by twenty rows";
    EXPECT_LE(table->getUsedCellCount(), 10u) << "rows that left the view gave their cells back";
    NSUI::NSTableViewCell* cell = table->cellAtIndex(last);
    ASSERT_NE(cell, nullptr);
    auto* name = dynamic_cast<cocos2d::ui::Text*>(
        cell->getChildByTag(patientList::kCellLayoutTag)->getChildByName("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "Last, Patient");

    // A tap 30 units from the right edge falls into the strip that opens a row on a window of this
    // kind; see RowTouchTest for its border.
    tapAt(rowPoint(last, table->getContentSize().width - 30.0f));
    this->loop.step(3);
    cocos2d::Scene* pushed = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(pushed, scene) << "the study list is pushed";
    auto* studies = dynamic_cast<studyList*>(pushed->getChildByTag(studyList::kLayerTag));
    ASSERT_NE(studies, nullptr);
    EXPECT_EQ(studies->getPatientID(), screen->rowAt(last)->id);
    // One study with one series gives two rows, the study's header and the series itself.
    EXPECT_TRUE(until([studies]() { return studies->getStudyTable()->getRowCount() >= 2; },
                      "its study and series rows"));
    cocos2d::Director::getInstance()->popScene();
    this->loop.step(3);
}

// Drives the three ways in (message, file dialog, archive) from one table and compares the final
// set of names, so an input that should import nothing is caught by an extra row at the end. The
// folders are prepared with one patient each, which lets a row be traced back to its case.
TEST_F(PatientListTest, TheImportRoadTakesFoldersFilesAndArchivesAndNothingElse)
{
    // The scheme is cut off in front of the /storage path; the /home URL comes back as it went in.
    EXPECT_EQ(patientList::trimFileUrl("file:///storage/emulated/0/a.dcm"), "/storage/emulated/0/a.dcm");
    EXPECT_EQ(patientList::trimFileUrl("file:///home/a.dcm"), "file:///home/a.dcm");
    // The ending is compared without regard to case and as a whole, so ".ZIP" counts and ".zipx"
    // does not.
    EXPECT_TRUE(patientList::isZipName("/a/Study.ZIP"));
    EXPECT_FALSE(patientList::isZipName("/a/study.zipx"));

    show();
    const std::string t = temp();
    makeSeries(t + "/folder", 3, "Folder^Case", "CASE01");
    makeSeries(t + "/zipped", 4, "Zip^Case", "CASE02");
    makeZip(t + "/Study.ZIP", t + "/zipped");
    makeSeries(t + "/renamed", 2, "Zipx^Case", "CASE03");
    makeZip(t + "/study.zipx", t + "/renamed");
    makeSeries(t + "/single", 2, "NoExt^Case", "CASE04");
    const std::string noExtension = t + "/single/" + storetest::filesBelow(t + "/single").front();
    // Moves one of the two files out under a name without an ending. Sent by message it must give
    // "1-1-1": that road takes the single file and not the folder around it, which here holds the
    // other cases' data.
    std::filesystem::rename(noExtension, t + "/lonely");
    makeSeries(t + "/dialog", 2, "Dialog^Top", "CASE05");
    makeSeries(t + "/dialog/sub", 3, "Dialog^Sub", "CASE06");
    makeSeries(t + "/dialogzip", 2, "Dialog^Zip", "CASE07");
    makeZip(t + "/chosen.zip", t + "/dialogzip");

    struct Case
    {
        // More than a label for the trace: the loop below compares this text to find the archive
        // case, so the two spellings must stay the same.
        std::string what;
        std::function<void()> act;
        std::string name;   // the row it makes, "" for none
        std::string counts; // its counts
    };
    std::string dialogAnswer;
    // The handler reads dialogAnswer by reference when the dialog is opened, so each case sets the
    // answer first and then clicks.
    cocos2d::FileUtils::getInstance()->setFileDialogHandler(
        [&dialogAnswer](const std::string&, cocos2d::FileUtils::FileDialogKind) { return dialogAnswer; });
    auto choose = [this, &dialogAnswer](const std::string& path) {
        // The path is captured by value because the returned action runs later, from the table,
        // when the argument of choose() is gone.
        return [this, &dialogAnswer, path]() {
            dialogAnswer = path;
            screen->onButtonClicked(control("importImage"));
            loop.step(2);
        };
    };
    auto message = [this](const std::string& path) { return [this, path]() { post(NSUI::NOTIFY_APP_MESSAGE, path); }; };
    // The cases that import nothing come first and are not waited for. Whatever they might still
    // deliver has the rest of the test to appear in, before the names are compared.
    const std::vector<Case> cases = {
        {"2026 with a renamed zip", message(t + "/study.zipx"), "", ""},
        {"2026 with a missing path", message(t + "/missing"), "", ""},
        {"the dialog cancelled", choose(""), "", ""},
        {"the dialog answering /", choose("/"), "", ""},
        {"2026 with a series folder", message(t + "/folder"), "Folder^Case", "1-1-3"},
        {"2026 with a file without extension", message(t + "/lonely"), "NoExt^Case", "1-1-1"},
        {"2026 with Study.ZIP",
         [this, t]() {
             // One frame: the notification is handled, the unpacking has
             // not reported yet.
             NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE,
                                                                               t + "/Study.ZIP", nullptr, false);
             loop.step();
         },
         "Zip^Case", "1-1-4"},
        {"the dialog with a file beside a sub-folder", choose(topFile(t + "/dialog")),
         "Dialog^Sub", "1-1-3"},
        {"the dialog with a zip", choose(t + "/chosen.zip"), "Dialog^Zip", "1-1-2"},
    };
    std::vector<std::string> expected;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        one.act();
        if (one.what == "2026 with Study.ZIP") {
            // Has to be asked right after the action, before any wait steps the loop further,
            // since the indicator goes when the unpacking ends.
            NSUI::NSActivity* activity = NSUI::NSActivity::getInstanceIfShown();
            ASSERT_NE(activity, nullptr) << "the indicator covers the unpacking";
            EXPECT_EQ(activity->getText(), config->getString("decompressData"));
        }
        if (one.name.empty()) {
            continue;
        }
        ASSERT_TRUE(waitForCounts(one.name, one.counts));
        expected.push_back(one.name);
    }
    // One file was chosen, yet two patients come from it: the dialog road takes the folder the
    // file lies in, sub-folder included. The table waited for Dialog^Sub, so Dialog^Top is waited
    // for here.
    ASSERT_TRUE(waitForCounts("Dialog^Top", "1-1-2")) << "the chosen file's folder is imported whole";
    // Everything in flight must land before the comparison, or a wrongly imported row could arrive
    // just after it.
    settle();
    loop.step(5);
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
    std::vector<std::string> shown = names();
    std::sort(shown.begin(), shown.end());
    expected.push_back("Dialog^Top");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << "the renamed zip, the missing path and the cancelled dialogs import nothing";
    // The unpack folders may outlast the rows for a moment, so their removal is waited for and not
    // checked at once.
    ASSERT_TRUE(until([this]() { return foldersBelow(unzipRoot()).empty(); }, "the unpack folders to go"));
}

// Two archives in work together must not share an unpack folder or end each other's work: each
// patient has to reach its full 12 images.
TEST_F(PatientListTest, TwoArchivesDroppedInOneFrameAreBothImportedWhole)
{
    show();
    makeSeries(temp() + "/a", 12, "First^Archive", "ARCH01");
    makeSeries(temp() + "/b", 12, "Second^Archive", "ARCH02");
    makeZip(temp() + "/a.zip", temp() + "/a");
    makeZip(temp() + "/b.zip", temp() + "/b");
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    centre->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE, temp() + "/a.zip", nullptr, true);
    centre->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE, temp() + "/b.zip", nullptr, true);
    // Both messages are posted before this single step, so no frame is drawn between one archive
    // and the next.
    loop.step();
    ASSERT_TRUE(waitForCounts("First^Archive", "1-1-12"));
    ASSERT_TRUE(waitForCounts("Second^Archive", "1-1-12"));
    settle();
    ASSERT_TRUE(until([this]() { return foldersBelow(unzipRoot()).empty(); }, "both unpack folders to go"));
    // The count of archives in work has to come back to zero after both, and the indicator has to
    // be gone with it.
    EXPECT_EQ(screen->pendingArchives(), 0);
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr);
}

// Neither archive may leave a row, a file outside its folder or an unpack folder behind, and the
// screen must still report the end and take its indicator away.
TEST_F(PatientListTest, AHostileOrTruncatedArchiveImportsAndWritesNothing)
{
    show();
    makeSeries(temp() + "/slip", 2, "Slip^Case", "SLIP01");
    // The third argument names an entry that climbs two folders up from where the archive is
    // unpacked.
    makeZip(temp() + "/slip.zip", temp() + "/slip", "../../escaped.dcm");
    makeSeries(temp() + "/cut", 6, "Cut^Case", "CUT01");
    makeZip(temp() + "/whole.zip", temp() + "/cut");
    const auto size = std::filesystem::file_size(temp() + "/whole.zip");
    std::filesystem::copy_file(temp() + "/whole.zip", temp() + "/cut.zip");
    // A zip keeps its central directory at the end of the file, so the first half alone has lost
    // it.
    std::filesystem::resize_file(temp() + "/cut.zip", size / 2);

    for (const std::string archive : {"slip.zip", "cut.zip"}) {
        SCOPED_TRACE(archive);
        // A new log for each archive starts the count at zero; with a shared one the second
        // archive would be met by the first one's 2025.
        notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_FILE_PICKED});
        screen->importPath(temp() + "/" + archive);
        ASSERT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr);
        ASSERT_TRUE(until([this]() { return notifications->count(NSUI::NOTIFY_FILE_PICKED) == 1; }, "2025"));
        // The number that comes with 2025 is 0 for both archives.
        EXPECT_EQ(notifications->ints[0], 0);
        loop.step(3);
        EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "the indicator goes";
    }
    // The checks below are for things that must not exist, so the work in the background has to be
    // over before they mean anything.
    settle();
    EXPECT_EQ(screen->rowCount(), 0);
    // From lh/tmp/unzip/x/ the entry "../../escaped.dcm" would land in lh/tmp/; from lh/tmp/unzip/
    // itself it would land in lh/. Both places are looked at.
    EXPECT_FALSE(std::filesystem::exists(writable() + "lh/tmp/escaped.dcm"));
    EXPECT_FALSE(std::filesystem::exists(writable() + "lh/escaped.dcm"));
    EXPECT_TRUE(foldersBelow(unzipRoot()).empty());
    NSUI::NSDBDataModel rows;
    EXPECT_FALSE(db()->hasPatient("1"));
}

// Up to 1800 wide only a row's right end opens it; 1800 is the widest such window.
template <class Loop>
class RowTouchTest : public browsetest::PatientListFixtureOn<Loop>
{
};
using NarrowWindows = ::testing::Types<browsetest::SizedDirector<1280, 800>, browsetest::SizedDirector<1800, 1080>>;
// Each test of the suite runs once per window size, at a common width and at the exact upper limit
// of the narrow layout.
TYPED_TEST_SUITE(RowTouchTest, NarrowWindows);

// Taps on both sides of the border of the opening strip. At 1280 wide the strip starts at 1280 -
// 64 = 1216, so the tap at 1180 does nothing and the one at 1250 opens.
TYPED_TEST(RowTouchTest, ARowOpensFromItsRightEndAndClearsItsMark)
{
    // In a typed test the base class depends on the template parameter, so inherited members need
    // "this->"; the local pointer stands in for the inherited screen.
    patientList* screen = this->show();
    this->makeSeries(this->temp() + "/s", 2, "Touch^Case", "TOUCH01");
    screen->importPath(this->temp() + "/s");
    ASSERT_TRUE(this->waitForCounts("Touch^Case", "1-1-2"));
    ASSERT_TRUE(screen->rowAt(0)->newFiles);
    EXPECT_FALSE(screen->isLarge());
    EXPECT_FLOAT_EQ(screen->getTable()->getContentSize().width, cocos2d::Director::getInstance()->getWinSize().width);
    const float width = screen->getTable()->getContentSize().width;

    this->tapAt(this->rowPoint(0, width - 100.0f));
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), this->scene)
        << "left of the right-most 64 units nothing opens";
    // The mark belongs to a row that was opened, so a tap that opens nothing has to leave it.
    EXPECT_TRUE(screen->rowAt(0)->newFiles);
    EXPECT_EQ(screen->getChildByName(patientList::kEmbeddedName), nullptr) << "no embedded list up to 1800 wide";

    this->tapAt(this->rowPoint(0, width - 30.0f));
    // The mark is gone on the list below, not just in the study list that opens on top.
    EXPECT_FALSE(screen->rowAt(0)->newFiles);
    this->loop.step(3);
    cocos2d::Scene* pushed = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(pushed, this->scene) << "the study list is pushed";
    auto* studies = dynamic_cast<studyList*>(pushed->getChildByTag(studyList::kLayerTag));
    ASSERT_NE(studies, nullptr);
    EXPECT_EQ(studies->getPatientID(), screen->rowAt(0)->id);
    // The study list is popped again so that the test ends on the fixture's own scene.
    cocos2d::Director::getInstance()->popScene();
    this->loop.step(3);
}

// Goes through the two-press deletion in order: menu open, armed, deleted, then a second row armed
// and disarmed. After the first press everything must still be there; after the second the row
// goes at once, while the database rows and the files follow in the background.
TEST_F(PatientListTest, DeletingThroughTheSwipeMenuRemovesTheRowAndThePatient)
{
    show();
    // Four patients, because the prompt shows at three rows or fewer: deleting one must bring it
    // back.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Delete^Case" + std::to_string(i);
        makeSeries(temp() + "/d" + std::to_string(i), 2, name, "DEL0" + std::to_string(i));
        screen->importPath(temp() + "/d" + std::to_string(i));
        ASSERT_TRUE(waitForCounts(name, "1-1-2"));
    }
    settle();
    ASSERT_FALSE(promptShown());
    // Copies, not references into the row: the row object goes with the deletion, and the checks
    // afterwards still need its ID, name and folder.
    const std::string id = screen->rowAt(0)->id;
    const std::string name = screen->rowAt(0)->name;
    const std::string folder = screen->getStoreRoot() + screen->rowAt(0)->folder;
    ASSERT_TRUE(std::filesystem::exists(folder)) << folder;

    // A 2018 for a patient still stored keeps its row, once the store has
    // answered (on its own thread) and the counts are read again.
    post(NSUI::NOTIFY_SERIES_REMOVED, id);
    // The answer comes from another thread, so without this wait the row count would be read
    // before the lookup could have removed anything.
    settle();
    EXPECT_EQ(screen->rowCount(), 4);

    openMenu(0);
    ASSERT_TRUE(screen->getTable()->isLeftMenuOpen());
    for (const char* button : {"del", "send", "share"}) {
        EXPECT_NE(menuButton(0, button), nullptr) << button;
    }
    writePicture("patientList_menu.png");
    // The log starts only now, so that the 2036 counted below belongs to this deletion and not to
    // the imports.
    notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_PATIENT_ROW_CHANGED});
    // The first press turns the button red and deletes nothing; the second deletes.
    auto* del = dynamic_cast<cocos2d::ui::Button*>(menuButton(0, "del"));
    ASSERT_NE(del, nullptr);
    tapAt(centreOf(del));
    EXPECT_EQ(del->getTitleText(), "Delete?");
    EXPECT_GT(del->getRendererNormal()->getColor().r, 150);
    EXPECT_LT(del->getRendererNormal()->getColor().g, 80) << "an armed button is red";
    EXPECT_EQ(screen->rowCount(), 4);
    EXPECT_EQ(indexOf(name), 0);
    // Gives a deletion started by mistake the time to reach the store and the disk before the next
    // lines state that nothing happened.
    loop.step(5);
    settle();
    EXPECT_TRUE(db()->hasPatient(id)) << "one press leaves the store's rows";
    EXPECT_TRUE(std::filesystem::exists(folder)) << "one press leaves the files";
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_PATIENT_ROW_CHANGED), 0);
    writePicture("patientList_deleteArmed.png");
    tapAt(centreOf(del));
    // Read without a wait: the row must not depend on the database finishing.
    EXPECT_EQ(screen->rowCount(), 3) << "the row goes at once";
    EXPECT_EQ(indexOf(name), -1);
    EXPECT_TRUE(promptShown());
    ASSERT_TRUE(until([this]() { return notifications->count(NSUI::NOTIFY_PATIENT_ROW_CHANGED) == 1; }, "2036"));
    EXPECT_EQ(notifications->texts[0], id);
    // Rows and files are removed off the screen's path, so each is waited for separately.
    ASSERT_TRUE(until([this, id]() { return !db()->hasPatient(id); }, "the patient's rows to go"));
    ASSERT_TRUE(until([folder]() { return !std::filesystem::exists(folder); }, "the patient's folder to go"));

    // Closing the menu disarms: the next "Delete" starts over.
    const std::string kept = screen->rowAt(0)->id;
    // Index 0 is now the patient that was in row 1, since the first one is gone.
    openMenu(0);
    ASSERT_TRUE(screen->getTable()->isLeftMenuOpen());
    tapAt(centreOf(menuButton(0, "del")));
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Button*>(menuButton(0, "del"))->getTitleText(), "Delete?");
    // A touch on another row closes the menu. It lands at 40 units, well left of the opening
    // strip, and the frames after it let the menu slide shut.
    tapAt(rowPoint(2, 40.0f));
    loop.step(40);
    EXPECT_FALSE(screen->getTable()->isLeftMenuOpen());
    openMenu(0);
    ASSERT_NE(menuButton(0, "del"), nullptr);
    EXPECT_EQ(dynamic_cast<cocos2d::ui::Button*>(menuButton(0, "del"))->getTitleText(), "Delete");
    // This press only arms the button. Had the armed state outlived the closed menu, it would
    // count as the second press and the row count would fall to 2.
    tapAt(centreOf(menuButton(0, "del")));
    EXPECT_EQ(screen->rowCount(), 3) << "a press after the menu closed arms again";
    EXPECT_TRUE(db()->hasPatient(kept));
}

// A 2018 for a patient whose rows went elsewhere is looked up on the
// database's thread: while another thread holds the database (an index
// batch held between its sync and its rows) the main loop goes on drawing,
// and the row goes once the answer comes.
TEST_F(PatientListTest, ARemovedPatientsRowGoesWithoutTheMainLoopWaitingForTheDatabase)
{
    show();
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Gone^Case" + std::to_string(i);
        makeSeries(temp() + "/g" + std::to_string(i), 2, name, "GONE0" + std::to_string(i));
        screen->importPath(temp() + "/g" + std::to_string(i));
        ASSERT_TRUE(waitForCounts(name, "1-1-2"));
    }
    settle();
    // The ID is kept as a copy, as the row it comes from is the one that must disappear.
    const std::string id = screen->rowAt(indexOf("Gone^Case0"))->id;
    ASSERT_TRUE(db()->deletePatient(id)); // elsewhere: the list hears nothing of it
    ASSERT_EQ(screen->rowCount(), 2);

    // The next batch holds the database lock until the gate opens.
    IndexBatchGate gate;
    makeSeries(temp() + "/g2", 2, "Gone^Case2", "GONE02");
    screen->importPath(temp() + "/g2");
    // Without this wait the removal could be looked up before the lock is taken, and the test
    // would pass without having tried anything.
    ASSERT_TRUE(until([&gate]() { return gate.isHeld(); }, "an index batch to hold the database"));

    post(NSUI::NOTIFY_SERIES_REMOVED, id);
    constexpr int kFrames = 30;
    loop.step(kFrames);
    // If the main loop had waited for the lock, it could not have come here to open the gate while
    // the batch was still held; a false from open() is taken as that case. Opening it also lets
    // the batch, and the lookup behind it, go on.
    EXPECT_TRUE(gate.open()) << "the main loop waited for the database lock before " << kFrames << " frames were drawn";
    ASSERT_TRUE(until([this]() { return indexOf("Gone^Case0") < 0; }, "the removed patient's row to go"));
    // The batch that was held must still be stored whole once it is let go.
    ASSERT_TRUE(waitForCounts("Gone^Case2", "1-1-2"));
    EXPECT_GE(indexOf("Gone^Case1"), 0) << "the stored patient keeps its row";
}

// Works through the notifications that change the top bar and the banner. The table's place and
// height are read first, as every later comparison is made against them.
TEST_F(PatientListTest, BadgesBannerSignInAndMemoryMessage)
{
    show();
    NSUI::NSListView* table = screen->getTable();
    const float y = table->getPositionY();
    const float height = table->getContentSize().height;
    post(NSUI::NOTIFY_PEER_COUNT, -1);
    // The same count is sent twice on purpose: taking the banner's 100 units off again would leave
    // the table 200 shorter.
    post(NSUI::NOTIFY_PEER_COUNT, -1);
    loop.step(40);
    EXPECT_FLOAT_EQ(table->getContentSize().height, height - 100.0f) << "the banner takes its height from the table once";
    EXPECT_FLOAT_EQ(table->getPositionY(), y) << "the table's foot stays at the window's";
    EXPECT_TRUE(buttonShows(control("wifi"), "imgs/Wi-Fi-Red.png"));
    cocos2d::Node* banner = screen->getChildByTag(patientList::kBannerTag);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    writePicture("patientList_banner.png");
    // Zero peers is not the same as -1: it ends the no-network state, so the banner goes and the
    // table gets back exactly what it gave.
    post(NSUI::NOTIFY_PEER_COUNT, 0);
    loop.step(40);
    EXPECT_FLOAT_EQ(table->getPositionY(), y);
    EXPECT_FLOAT_EQ(table->getContentSize().height, height);
    EXPECT_TRUE(buttonShows(control("wifi"), "imgs/Wi-Fi-Green.png"));
    EXPECT_FALSE(banner->isVisible());
    post(NSUI::NOTIFY_PEER_COUNT, 3);
    auto* peers = dynamic_cast<cocos2d::Label*>(control("activeNodes"));
    ASSERT_NE(peers, nullptr);
    EXPECT_TRUE(peers->isVisible());
    EXPECT_EQ(peers->getString(), "3");

    post(NSUI::NOTIFY_CAPTURE_SAVED, std::string());
    // A saved capture and a saved favourite are two different notifications that feed one badge,
    // hence "2".
    post(NSUI::CMD_FAVORITE_SAVED, std::string());
    auto* favourites = dynamic_cast<cocos2d::Label*>(control("favoriteNodes"));
    ASSERT_NE(favourites, nullptr);
    EXPECT_TRUE(favourites->isVisible());
    EXPECT_EQ(favourites->getString(), "2");
    // The favourites screen resets the store's count; back on the list the
    // badge follows it.
    tapAt(centreOf(control("btnFavorite")));
    loop.step(3);
    cocos2d::Scene* pushed = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(pushed, scene) << "the favourites screen is pushed";
    bool holdsFavourites = false;
    // The favourites screen is found by its type among the scene's children, as no tag is used for
    // it here.
    for (cocos2d::Node* child : pushed->getChildren()) {
        holdsFavourites = holdsFavourites || dynamic_cast<favoriteList*>(child) != nullptr;
    }
    EXPECT_TRUE(holdsFavourites);
    // Set while the list is covered. The badge read "2" before, so a "1" after the return can only
    // have come from the store.
    db()->setFavoriteCount(1);
    cocos2d::Director::getInstance()->popScene();
    loop.step(3);
    EXPECT_EQ(favourites->getString(), "1") << "returning to the list takes the store's count";

    EXPECT_TRUE(buttonShows(control("logo"), "imgs/logout.png"));
    // The flag is stored before the notification goes out, so a handler that reads it finds the
    // new value.
    NSUI::setLocalString("app_logined", "1");
    post(NSUI::NOTIFY_LOGIN_CHANGED, 1);
    EXPECT_TRUE(buttonShows(control("logo"), "imgs/logo.png"));

    post(NSUI::NOTIFY_IMAGE_DATA_RELEASED, 0);
    EXPECT_EQ(shownMessage(), "Memory is not enough.");
}

// Covers two ways for a screen to go while work is still out for it. The first half has no check
// of its own on the screen: it passes when the late answer does no harm.
TEST_F(PatientListTest, AReleasedScreenHearsNothingMoreAndWaitsForItsUnzip)
{
    // Released without cleanup, with its rows request still pending.
    makeSeries(temp() + "/r", 2, "Released^Case", "REL01");
    {
        bool done = false;
        // Imported beside the screen, through the importer, so that the store has a row to answer
        // with before any screen exists.
        importer()->import(temp() + "/r", [&done](const importResult&) { done = true; });
        ASSERT_TRUE(until([&done]() { return done; }, "the import"));
        settle();
    }
    patientList* released = patientList::create();
    // The extra reference keeps the object through the removal, so that release() below is the
    // moment it can go.
    released->retain();
    scene->addChild(released);
    released->onEnterTransitionDidFinish(); // asks for the rows now
    // The false skips cocos2d's cleanup, so the destructor alone has to cut the ties to the
    // pending request.
    scene->removeChild(released, false);
    released->release();
    // These frames deliver whatever was still on its way; a callback that still pointed at the
    // released screen would run here.
    loop.step(10);
    settle();

    // Released while an archive is being unpacked: it waits for the thread.
    makeSeries(temp() + "/z", 20, "Unzip^Case", "UNZ01");
    makeZip(temp() + "/z.zip", temp() + "/z");
    patientList* busy = patientList::create();
    // Retained so that isDone() can still be asked after the scene has let go of the screen.
    busy->retain();
    scene->addChild(busy);
    loop.step(2);
    busy->importPath(temp() + "/z.zip");
    scene->removeChild(busy);
    // Asked directly after the removal, with no frame in between, so a thread still at work would
    // show.
    EXPECT_TRUE(busy->isDone()) << "cleanup waited for the unzip thread";
    busy->release();
    loop.step(10);
}

// From 1801 wide the study list of the first patient fills the right half.
template <class Loop>
class WidePatientListTest : public browsetest::PatientListFixtureOn<Loop>
{
};
using WideWindows = ::testing::Types<browsetest::SizedDirector<1801, 1080>, browsetest::SizedDirector<1920, 1080>>;
// 1801 is the first width with the wide layout, one more than the last in NarrowWindows; together
// the two suites pin the border from both sides.
TYPED_TEST_SUITE(WidePatientListTest, WideWindows);

TYPED_TEST(WidePatientListTest, OnAWideWindowTheFirstPatientOpensInTheRightHalf)
{
    // The half need not be a whole number: 1801 gives 900.5, so positions are compared as floats.
    const float half = cocos2d::Director::getInstance()->getWinSize().width / 2;
    this->makeSeries(this->temp() + "/w", 2, "Wide^Case", "WIDE01");
    patientList* screen = this->show();
    screen->importPath(this->temp() + "/w");
    ASSERT_TRUE(this->waitForCounts("Wide^Case", "1-1-2"));
    this->settle();
    this->scene->removeChild(screen);
    // The second screen finds its patient in the store, which is the road on which the first row
    // is opened without a tap.
    screen = this->show();
    ASSERT_TRUE(this->until([screen]() { return screen->rowCount() == 1; }, "the row from the store"));
    EXPECT_TRUE(screen->isLarge());
    EXPECT_FLOAT_EQ(screen->getTable()->getContentSize().width, half);
    auto* embedded = dynamic_cast<studyList*>(screen->getChildByName(patientList::kEmbeddedName));
    ASSERT_NE(embedded, nullptr) << "the study list is embedded once the rows arrive";
    EXPECT_EQ(embedded->getPatientID(), screen->rowAt(0)->id);
    EXPECT_FLOAT_EQ(embedded->getPositionX(), half);
    EXPECT_EQ(embedded->getContentSize(), screen->getTable()->getContentSize());
    ASSERT_TRUE(this->until([embedded]() { return embedded->isLoaded(); }, "the embedded list's studies"));
    this->loop.step(30);
    // Doubling the half gives the width back, so each size writes its own picture: 1801 or 1920.
    this->writePicture("patientList_wide" + std::to_string(static_cast<int>(half * 2)) + ".png");
    // The whole row opens on a wide window, into the same embedded list.
    this->tapAt(this->rowPoint(0, 20.0f));
    EXPECT_EQ(screen->getChildByName(patientList::kEmbeddedName), embedded);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), this->scene);
}

// What a user sees, written beside the test program for a person to open.
TEST_F(PatientListTest, PicturesOfTheListTheBannerAndTheUnpacking)
{
    show();
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string("Picture^Patient") + static_cast<char>('A' + i);
        // The image counts differ, 2 to 5, so the rows can be told apart in the picture.
        makeSeries(temp() + "/p" + std::to_string(i), 2 + i, name, "PIC0" + std::to_string(i));
        screen->importPath(temp() + "/p" + std::to_string(i));
        ASSERT_TRUE(waitForCounts(name, "1-1-" + std::to_string(2 + i)));
    }
    settle();
    // Clears the marks by hand on all rows but the first and has the cells drawn again, so that
    // marked and unmarked rows stand in one picture.
    for (int i = 1; i < 4; ++i) {
        screen->rowAt(i)->newFiles = false;
        screen->getTable()->refreshRowSize(i);
    }
    post(NSUI::NOTIFY_PEER_COUNT, -1);
    post(NSUI::NOTIFY_CAPTURE_SAVED, std::string());
    post(NSUI::NOTIFY_CAPTURE_SAVED, std::string());
    loop.step(40);
    writePicture("patientList_1280x800.png");
    // The pixels below are read from the picture just written, so this has to stay behind
    // writePicture().
    ASSERT_NE(lastImage, nullptr);
    // The banner's pink ground, the marked row's red disc under it, the grey
    // ground of an unmarked row's mark place.
    const cocos2d::Color4B banner = testing_support::OffscreenDirector::pixelAt(*lastImage, 600, 800 - 75);
    EXPECT_NEAR(banner.r, 189, 6);
    EXPECT_NEAR(banner.g, 156, 6);
    // The table starts under the banner at 160; 30 further down is the mark's place in the first
    // row.
    const cocos2d::Color4B mark = testing_support::OffscreenDirector::pixelAt(*lastImage, 22, 800 - 160 - 30);
    EXPECT_GT(mark.r, 200) << "the new-files mark of the top row";
    EXPECT_LT(mark.g, 90);
    // One row of 100 units lower, at the same place within the second row.
    const cocos2d::Color4B unmarked = testing_support::OffscreenDirector::pixelAt(*lastImage, 22, 800 - 260 - 30);
    EXPECT_LT(unmarked.r, 100) << "no mark on a row opened before";

    makeSeries(temp() + "/big", 60, "Big^Archive", "BIG01");
    makeZip(temp() + "/big.zip", temp() + "/big");
    screen->importPath(temp() + "/big.zip");
    // Taken straight after the import call, with no wait for the archive, so that the indicator is
    // still up.
    writePicture("patientList_unzip.png");
    ASSERT_TRUE(waitForCounts("Big^Archive", "1-1-60"));
}

// An unpack folder's name begins with a process ID, which is how leftovers are told from folders
// in use: the one under this process's ID must stay.
TEST_F(PatientListTest, TheFirstEntryRemovesWhatAnEarlierRunLeftUnpacked)
{
    const std::string left = unzipRoot() + "1-7-0/";
    const std::string own = unzipRoot() + std::to_string(::getpid()) + "-1-0/";
    for (const std::string& folder : {left, own}) {
        std::filesystem::create_directories(folder + "series");
        // A file inside a sub-folder makes sure that the removal has to take a whole tree and not
        // just an empty folder.
        std::ofstream(folder + "series/slice.dcm") << "DICM";
    }
    show();
    // Checked without a wait: the leftovers must be gone by the time show() returns.
    EXPECT_FALSE(std::filesystem::exists(left)) << "a crashed run's unpack folder goes";
    EXPECT_TRUE(std::filesystem::exists(own)) << "this run's own folders are in use";
}

// A tree nested far deeper than a recursive walk can go, left by an archive
// of an earlier run, goes at the first entry like any other leftover (the
// unpack folder is in memory, see TempDir).
TEST_F(PatientListTest, ALeftoverTreeOfAnyDepthIsRemovedAtTheFirstEntry)
{
    const testing_support::TempDir memory(testing_support::TempDir::Place::MEMORY);
    std::filesystem::create_directories(writable() + "lh/tmp");
    // The link has to be in place before show(), so that the cleaning of the unpack folder works
    // on the tree in memory. The marker lies beside the link, in lh/tmp, and not in that memory.
    std::filesystem::create_directory_symlink(memory.path(), writable() + "lh/tmp/unzip");
    const std::string left = unzipRoot() + "1-7-0";
    // The number is the depth of nesting; a cleaner that calls itself once per level could run out
    // of stack on it.
    ASSERT_TRUE(testing_support::makeDeepTree(left, 32767));
    show();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(foldersBelow(unzipRoot()).empty());
    EXPECT_FALSE(std::filesystem::exists(writable() + "lh/tmp/.unzip.removeLeftovers")) << "the step's marker goes";
}

// A start that crashed or hung in one of these steps left its marker: the
// next start names the step and its folder, leaves the folder alone and
// keeps the marker, so no later start runs the step there again.
TEST_F(PatientListTest, AStartStepThatNeverCameBackIsNotRunAgain)
{
    struct Case
    {
        const char* step;
        std::string folder;
        std::string kept; // what the step would have removed
    };
    const std::string tmp = writable() + "lh/tmp/";
    const std::vector<Case> cases = {
        {"removeLeftovers", tmp + "unzip", tmp + "unzip/1-7-0/series/slice.dcm"},
        {"remove", tmp + "example", tmp + "example/1.tmp"},
        {"clearOld", tmp + "dcmbuf", tmp + "dcmbuf/17.raw"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testing_support::writeFile(c.kept, "left"));
        // Far older than any cache file is kept.
        std::filesystem::last_write_time(c.kept, std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::hours(24 * 365));
        // The marker's name is a dot, the folder's name without the lh/tmp/ prefix, a dot and the
        // step: for the first case ".unzip.removeLeftovers".
        ASSERT_TRUE(testing_support::writeFile(tmp + "." + c.folder.substr(tmp.size()) + "." + c.step, ""));
    }
    // Listens from before the screen is shown, because the messages are written during its start.
    testing_support::LogCapture log;
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_TRUE(
            log.contains("the last start never finished the step \"" + std::string(c.step) + "\" on " + c.folder));
        EXPECT_TRUE(std::filesystem::exists(c.kept));
        // The marker has to survive this start as well, or the next one would run the step again.
        EXPECT_TRUE(std::filesystem::exists(tmp + "." + c.folder.substr(tmp.size()) + "." + c.step));
    }
}
