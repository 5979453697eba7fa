// The study list on real data: a fresh store filled by the importer with one
// patient's CT series, the screen on an offscreen window driven by a
// scripted user: rows and texts, thumbnails against dcmj2pnm, the protocol
// strip, pushes to the viewer, merges of files arriving while it is shown,
// deletion by the swipe menu, a patient being deleted, the screen leaving
// while its work runs, and what a person sees.
// test-labels: gl
#include "StudyListFixture.h"

#include "dcmSend.h"
#include "shareTo.h"
#include "favoriteList.h"
#include "favoriteListPhone.h"
#include "imageViewerPC.h"
#include "isDcmScan.h"

#include "NSDBDataModel.h"
#include "NSOwningNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "Gate.h"
#include "HeadlessInput.h"

#include "2d/Label.h"
#include "renderer/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using studylisttest::StudyListFixture;
using studylisttest::seriesFolders;
using Row = studyList::listObject;

namespace {

// Helpers for the tests below. Series are told apart by their image count throughout, so a test
// must not import two series of the same count and then look one up by it.
class studyListTest : public StudyListFixture
{
protected:
    // The three series, each its own study, imported one after the other.
    void importAll()
    {
        // Leaves six rows in the list: three study headers, each followed by its one series.
        for (int count : {12, 4, 1}) {
            importSeries(count);
        }
    }

    static std::string cellText(NSUI::NSTableViewCell* cell, int tag, const char* name)
    {
        cocos2d::Node* layout = cell != nullptr ? cell->getChildByTag(tag) : nullptr;
        auto* label = layout != nullptr ? dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName(name)) : nullptr;
        return label != nullptr ? label->getString() : "<none>";
    }

    // The store's files of the series in instance-number order.
    std::vector<std::string> seriesFiles(studyList* list, int index)
    {
        // The cast is needed because the numbers would otherwise sort as text, with 10 before 2.
        // The thumbnail test picks files by their position in this order.
        const NSUI::NSDBDataModel model = query("select file from image where seriesID=" + list->rowAt(index)->seriesID +
                                                " order by CAST(instanceID as integer)");
        std::vector<std::string> files;
        for (int r = 0; r < model.getRowCount(); ++r) {
            files.push_back(baseOf(list, index) + model.getValue(r, 0));
        }
        return files;
    }

    // The largest difference of grey between our thumbnail and dcmj2pnm's
    // rendering of the same file with its first window; -1 when they cannot
    // be compared.
    int greyDifference(const std::string& thumbnail, const std::string& dicomFile)
    {
        // One fixed name, written anew for each comparison.
        const std::string reference = temp() + "/reference.png";
        if (!storetest::run("dcmj2pnm +on +Wi 1 " + storetest::quote(dicomFile) + " " + storetest::quote(reference))) {
            return -1;
        }
        cocos2d::Image ours;
        cocos2d::Image theirs;
        // The comparison goes pixel by pixel, so pictures of different sizes count as not
        // comparable instead of being scaled.
        if (!ours.initWithImageFile(thumbnail) || !theirs.initWithImageFile(reference) ||
            ours.getWidth() != theirs.getWidth() || ours.getHeight() != theirs.getHeight()) {
            return -1;
        }
        const int pixels = ours.getWidth() * ours.getHeight();
        // The two images may differ in bytes per pixel, so each step comes from its own data
        // length: 64 x 64 is 4096 pixels, and 12288 bytes make a step of 3. The first byte of each
        // pixel then stands for its grey.
        const int ourStep = static_cast<int>(ours.getDataLen()) / pixels;
        const int theirStep = static_cast<int>(theirs.getDataLen()) / pixels;
        int worst = 0;
        for (int p = 0; p < pixels; ++p) {
            const int a = ours.getData()[p * ourStep];
            const int b = theirs.getData()[p * theirStep];
            // The worst pixel decides, not an average, so a small misplaced detail is not hidden
            // by a matching background.
            worst = std::max(worst, std::abs(a - b));
        }
        return worst;
    }

    static time_t modified(const std::string& path)
    {
        struct stat info{};
        // A file that cannot be read gives 0, which differs from the old stamp the rewriting test
        // sets, so a lost file does not pass for an untouched one.
        return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
    }

    cocos2d::Node* runningViewer()
    {
        // Looks among the direct children of the running scene. Null therefore means that the
        // list, or some other screen, is still in front.
        cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
        return running != nullptr ? running->getChildByName(studyList::kViewerLayerName) : nullptr;
    }

    void popToList(studyList* list)
    {
        // The pop shows after a few frames. The assertion makes sure the steps that follow act on
        // the list and not on the screen just closed.
        cocos2d::Director::getInstance()->popScene();
        loop.step(3);
        ASSERT_EQ(cocos2d::Director::getInstance()->getRunningScene(), list->getParent());
    }

    // A stored file's record as the database announces it: the JSON text
    // and the series row, owned by the payload.
    static NSUI::NSNotificationData* storedRecord(const std::string& patientID, const std::string& studyID,
                                                  const std::string& seriesID, int images)
    {
        auto model = std::make_unique<NSUI::NSDBDataModel>();
        // The columns are read by position, so their order is part of the format: the series ID
        // first, its description third, the folder fourth and the image count fifth.
        for (const std::string& value : {seriesID, std::string("2024.01.02 10:00:00"), std::string("Merged"),
                                         std::string("p/s/" + seriesID), std::to_string(images), std::string("64"),
                                         std::string("64"), std::string("Ward"), std::string("CT"), std::string(""),
                                         std::string("7")}) {
            model->addColumn(value);
        }
        model->endRow();
        // The payload takes over the model, so releasing the last reference to the payload frees
        // both.
        auto* data = new NSUI::NSOwningNotificationData<NSUI::NSDBDataModel>(std::move(model));
        std::string json;
        NSUI::UIJson::setString(json, "patientID", patientID);
        NSUI::UIJson::setString(json, "studyID", studyID);
        NSUI::UIJson::setString(json, "seriesID", seriesID);
        NSUI::UIJson::setString(json, "studyIDHospital", "H" + studyID);
        data->setStringValue(json);
        // The caller holds one reference and has to release it once the record has been handed
        // out.
        return data;
    }
};

} // namespace

// The same request the screen makes is sent by the test first, and the rows are then compared with
// that answer, so the expected order comes from the database and not from the order of import.
TEST_F(studyListTest, RowsFollowTheDatabaseWithTheirTextsAndTheStripWaitsForATouch)
{
    importAll();
    std::vector<std::vector<std::string>> answer;
    database()->requestStudies(
        [&answer](NSUI::NSDBDataModel* model) {
            for (int r = 0; r < model->getRowCount(); ++r) {
                // Kept as text: columns 0, 1 and 5 are what the comparison below needs.
                answer.push_back({model->getValue(r, 0), model->getValue(r, 1), model->getValue(r, 5)});
            }
        },
        patientRowId(), this);
    // The answer comes back through the service later; until then the vector is empty.
    settleService();
    ASSERT_EQ(answer.size(), 6u);

    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    NSUI::NSListView* table = list->getStudyTable();
    ASSERT_EQ(table->getRowCount(), 6);
    for (int i = 0; i < 6; ++i) {
        Row* row = list->rowAt(i);
        // Column 0 marks a header with the word "study", and column 1 then holds its ID. For a
        // series, column 0 is the series ID itself and column 5 the number of images.
        if (answer[static_cast<size_t>(i)][0] == "study") {
            EXPECT_TRUE(row->isStudy()) << "row " << i;
            EXPECT_EQ(row->studyID, answer[static_cast<size_t>(i)][1]);
        } else {
            EXPECT_TRUE(row->isSeries()) << "row " << i;
            EXPECT_EQ(row->seriesID, answer[static_cast<size_t>(i)][0]);
            EXPECT_EQ(std::to_string(row->imageNumber), answer[static_cast<size_t>(i)][2]);
        }
        EXPECT_EQ(row->isStudy(), i % 2 == 0) << "a header and one series row per study";
    }
    for (int images : {12, 4, 1}) {
        const int index = seriesRow(list, images);
        // At least 1, because row 0 is a header and the header of this series is read from the row
        // above it.
        ASSERT_GE(index, 1);
        NSUI::NSTableViewCell* cell = table->getItemCell(index);
        EXPECT_EQ(cellText(cell, studyList::kSeriesLayoutTag, "imageDesc"), "64x64 of " + std::to_string(images));
        EXPECT_EQ(cellText(cell, studyList::kSeriesLayoutTag, "modality"), "CT");
        EXPECT_EQ(cellText(cell, studyList::kSeriesLayoutTag, "id"), list->rowAt(index)->seriesNumber);
        NSUI::NSTableViewCell* header = table->getItemCell(index - 1);
        EXPECT_EQ(cellText(header, studyList::kHeaderLayoutTag, "id"), list->rowAt(index - 1)->studyIDHospital);
        EXPECT_EQ(cellText(header, studyList::kHeaderLayoutTag, "time"), list->rowAt(index - 1)->studyDate);
        // Cells are reused for both kinds of row, so a series layout left behind in a header cell
        // would be drawn there as well.
        EXPECT_EQ(cellText(header, studyList::kSeriesLayoutTag, "id"), "<none>") << "a reused cell keeps one layout";
    }
    EXPECT_TRUE(strip(list).empty()) << "the strip waits for a touch";
    // The first series' thumbnails come with the rows.
    EXPECT_EQ(list->getShownFolder(), baseOf(list, 1));
}

TEST_F(studyListTest, ThumbnailsAreEvenlySpreadImagesOfTheSeriesAsDcmj2pnmDrawsThem)
{
    importAll();
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    struct Case
    {
        int images;
        std::vector<int> picked;
    };
    // The expected picks by position in the series. Twelve images for six places give every second
    // one, 0 to 10; four or one image are each taken once, without repeats to fill the row.
    for (const Case& c : {Case{12, {0, 2, 4, 6, 8, 10}}, Case{4, {0, 1, 2, 3}}, Case{1, {0}}}) {
        SCOPED_TRACE("series of " + std::to_string(c.images) + " images");
        const int index = seriesRow(list, c.images);
        ASSERT_GE(index, 0);
        // The touch selects the series and starts its thumbnail job; the files can be read only
        // once that job has ended.
        touchRow(list, index);
        waitForThumbnails(list);
        const std::string base = baseOf(list, index);
        EXPECT_EQ(list->getShownFolder(), base);
        const std::vector<std::string> files = seriesFiles(list, index);
        ASSERT_EQ(files.size(), static_cast<size_t>(c.images));
        const std::vector<std::string> made = thumbnailsIn(base);
        ASSERT_EQ(made.size(), c.picked.size());
        for (size_t k = 0; k < made.size(); ++k) {
            const int difference = greyDifference(base + made[k], files[static_cast<size_t>(c.picked[k])]);
            // One grey level of difference is allowed for rounding.
            EXPECT_LE(difference, 1) << made[k] << " against image " << c.picked[k];
            // Needed beside the upper limit: -1 for a failed comparison would otherwise pass as a
            // small difference.
            EXPECT_GE(difference, 0);
        }
        for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
            cocos2d::Node* view = list->getChildByName("studyList")->findChildByName("thrumb" + std::to_string(k));
            ASSERT_NE(view, nullptr);
            // Places without an image are hidden. For the series of four, thrumb0 to thrumb3 show
            // and those after them do not, even though the series before had filled them.
            EXPECT_EQ(view->isVisible(), k < static_cast<int>(made.size())) << "thrumb" << k;
        }
    }
}

// First every thumbnail exists and a second visit must reuse them; then just the first one is
// missing and the whole set has to be made again.
TEST_F(studyListTest, MadeThumbnailsAreShownWithoutRewritingAndAMissingFirstRemakesAll)
{
    importSeries(12);
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int twelve = seriesRow(list, 12);
    const int four = seriesRow(list, 4);
    // Both series get their thumbnails and the one of four is touched last, so touching the one of
    // twelve again is a real change of what is shown.
    touchRow(list, twelve);
    waitForThumbnails(list);
    touchRow(list, four);
    waitForThumbnails(list);
    const std::string base = baseOf(list, twelve);
    ASSERT_EQ(thumbnailsIn(base).size(), 6u);
    // Marked old, so that any rewrite shows.
    for (const std::string& name : thumbnailsIn(base)) {
        struct utimbuf old{1000000000, 1000000000};
        ASSERT_EQ(::utime((base + name).c_str(), &old), 0);
    }

    // The log is set up before the touch, so a job's announcement cannot slip past it.
    auto notifications = std::make_unique<storetest::NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_STUDY_ROW_CHANGED});
    touchRow(list, twelve);
    // There is no wait in between: thumbnails that exist must be on screen when the touch has been
    // handled, not after a job.
    EXPECT_EQ(list->getShownFolder(), base) << "shown within the touch";
    EXPECT_FALSE(list->isThumbnailJobRunning());
    // Gives a job that should not exist the time to announce itself; without this the count of 0
    // would prove nothing.
    settleService();
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_STUDY_ROW_CHANGED), 0u) << "no job for made thumbnails";
    for (const std::string& name : thumbnailsIn(base)) {
        EXPECT_EQ(modified(base + name), 1000000000) << name << " was rewritten";
    }

    touchRow(list, four);
    waitForThumbnails(list);
    // The other five files stay, still bearing the old stamp. That the stamps are all gone
    // afterwards shows the set was remade and not just the gap filled.
    std::filesystem::remove(base + "thrumb0");
    touchRow(list, twelve);
    waitForThumbnails(list);
    EXPECT_EQ(list->getShownFolder(), base);
    ASSERT_EQ(thumbnailsIn(base).size(), 6u);
    for (const std::string& name : thumbnailsIn(base)) {
        EXPECT_NE(modified(base + name), 1000000000) << name << " was not remade";
    }
}

// The strip depends on two things at once, the image count of the chosen series and whether a
// second row is selected, and the cases cross both.
TEST_F(studyListTest, ProtocolStripFollowsTheImageCountAndTheSelection)
{
    importAll();
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    struct Case
    {
        int images;
        bool secondRow;
        std::vector<std::string> modes;
    };
    // Twelve images offer the three mpr modes and four do not. A second selected row adds
    // compare2d, in second place, whatever the count.
    const std::vector<Case> cases = {
        {12, false, {"browser2d", "mpr3d", "mpr", "mpr2"}},
        {12, true, {"browser2d", "compare2d", "mpr3d", "mpr", "mpr2"}},
        {4, false, {"browser2d"}},
        {4, true, {"browser2d", "compare2d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.images) + " images" + (c.secondRow ? " with a second row" : ""));
        const int chosen = seriesRow(list, c.images);
        const int other = seriesRow(list, 1);
        if (c.secondRow) {
            // The series of one image is touched first and the case's series last, with the key
            // held, so the strip has to follow the row touched last.
            touchRow(list, other);
            waitForThumbnails(list);
            input->keyDown(testing_support::HeadlessInput::kSdlLeftCtrl);
            loop.step();
            touchRow(list, chosen);
            // Releasing the key belongs to the case: left down, it would make the next case's
            // first touch extend this selection.
            input->keyUp(testing_support::HeadlessInput::kSdlLeftCtrl);
            loop.step();
            ASSERT_EQ(list->getStudyTable()->getSelection().size(), 2u);
        } else {
            touchRow(list, chosen);
            ASSERT_EQ(list->getStudyTable()->getSelection().size(), 1u);
        }
        waitForThumbnails(list);
        // Compares the order as well as the names.
        EXPECT_EQ(strip(list), c.modes);
    }
}

// Two ways into the viewer are tried from the same row: its right end, and an entry of the
// protocol strip. Each has to hand over the row's folder.
TEST_F(studyListTest, TouchesPushTheViewerForTheRowAndTheProtocol)
{
    importAll();
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int twelve = seriesRow(list, 12);
    cocos2d::Scene* listScene = cocos2d::Director::getInstance()->getRunningScene();

    // A header's right end opens nothing.
    touchRow(list, twelve - 1, -20.0f);
    // Steps as many frames as the successful touch below, so a viewer wrongly pushed would have
    // become the running scene.
    loop.step(2);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), listScene);

    touchRow(list, twelve, -20.0f);
    loop.step(2);
    auto* viewer = dynamic_cast<imageViewerPC*>(runningViewer());
    ASSERT_NE(viewer, nullptr) << "no viewer pushed from the row's right end";
    // The path is the row's folder relative to the store, without the root in front.
    EXPECT_EQ(viewer->getSeriesPath(), list->rowAt(twelve)->folder);
    const int ownMode = viewer->getViewMode();
    popToList(list);

    touchRow(list, twelve);
    waitForThumbnails(list);
    const std::vector<std::string> modes = strip(list);
    const auto mpr = std::find(modes.begin(), modes.end(), "mpr");
    ASSERT_NE(mpr, modes.end());
    // The strip's cells follow the order of the modes, so the position found in the list is the
    // cell's index. For twelve images "mpr" is the third entry, index 2.
    NSUI::NSTableViewCell* item = list->getProtocolStrip()->cellAtIndex(static_cast<int>(mpr - modes.begin()));
    ASSERT_NE(item, nullptr);
    tap(item);
    loop.step(2);
    viewer = dynamic_cast<imageViewerPC*>(runningViewer());
    ASSERT_NE(viewer, nullptr) << "no viewer pushed from the protocol";
    EXPECT_EQ(viewer->getSeriesPath(), list->rowAt(twelve)->folder);
    // The pushed viewer's mode is checked as a number, and the name is checked to map to the same
    // number, so a change to one without the other shows.
    EXPECT_EQ(viewer->getViewMode(), 4);
    EXPECT_EQ(imageViewerPC::viewModeOf("mpr"), 4);
    (void)ownMode;
    popToList(list);
}

// The zone that opens the viewer carries the patient rows' arrow; a double
// click anywhere on a series row opens it too, while one click keeps showing
// the thumbnails only.
TEST_F(studyListTest, SeriesRowsShowTheOpenArrowAndADoubleClickOpensTheViewer)
{
    importSeries(12);
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    NSUI::NSListView* table = list->getStudyTable();
    // The table's right edge in window coordinates; the zone that opens the viewer is measured
    // back from here.
    const float right = table->convertToWorldSpace(cocos2d::Vec2(table->getContentSize().width, 0.0f)).x;
    for (int i = 0; i < table->getRowCount(); ++i) {
        NSUI::NSTableViewCell* cell = table->getItemCell(i);
        ASSERT_NE(cell, nullptr) << "row " << i;
        cocos2d::Node* layout = cell->getChildByTag(list->rowAt(i)->isSeries() ? studyList::kSeriesLayoutTag
                                                                                : studyList::kHeaderLayoutTag);
        ASSERT_NE(layout, nullptr) << "row " << i;
        cocos2d::Node* arrow = layout->getChildByName(studyList::kOpenArrowName);
        // Headers must have no arrow, and the position checks below would have nothing to measure.
        if (!list->rowAt(i)->isSeries()) {
            EXPECT_EQ(arrow, nullptr) << "a header opens nothing: no arrow on row " << i;
            continue;
        }
        ASSERT_NE(arrow, nullptr) << "series row " << i;
        // A bounding box is given in the parent's coordinates, so its corners are converted
        // through the layout and not through the arrow itself.
        const cocos2d::Rect box = arrow->getBoundingBox();
        const cocos2d::Vec2 left = layout->convertToWorldSpace(cocos2d::Vec2(box.getMinX(), box.getMidY()));
        const cocos2d::Vec2 end = layout->convertToWorldSpace(cocos2d::Vec2(box.getMaxX(), box.getMidY()));
        EXPECT_GE(left.x, right - studyList::kOpenZoneWidth) << "the arrow lies in the zone that opens, row " << i;
        EXPECT_LE(end.x, right) << "row " << i;
    }

    const int four = seriesRow(list, 4);
    cocos2d::Scene* listScene = cocos2d::Director::getInstance()->getRunningScene();
    touchRow(list, four);
    // Thirty frames are half a second at 60 frames a second, long enough for a delayed opening to
    // show.
    loop.step(30);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), listScene) << "one click opens nothing";
    waitForThumbnails(list);
    // Two clicks half a second apart are two single clicks.
    touchRow(list, four);
    loop.step(30);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), listScene);
    waitForThumbnails(list);

    // One point is used for both taps, with a single frame between them. It lies away from the
    // row's right end, so the double click alone can be what opens the viewer.
    const cocos2d::Vec2 at = rowPoint(list, four, 100.0f);
    input->tap(at);
    loop.step();
    input->tap(at);
    loop.step(2);
    auto* viewer = dynamic_cast<imageViewerPC*>(runningViewer());
    ASSERT_NE(viewer, nullptr) << "no viewer pushed by the double click";
    EXPECT_EQ(viewer->getSeriesPath(), list->rowAt(four)->folder);
    popToList(list);
}

// Two arrivals, two places: a new series of a listed study goes directly under that study's
// header, and a new study goes on top of the list.
TEST_F(studyListTest, FilesArrivingWhileShownAreMergedUnderTheirStudyOrOnTop)
{
    importSeries(12);
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int twelve = seriesRow(list, 12);
    // The files to be imported need the study's UID from the DICOM data, which the row does not
    // give; the row's own ID leads to it.
    const std::string studyUid =
        query("select studyUID from study where ID=" + list->rowAt(twelve - 1)->studyID).getValue(0, 0);
    ASSERT_FALSE(studyUid.empty());

    // One more series of the listed twelve-image study.
    const std::string extra = temp() + "/extra";
    std::filesystem::create_directories(extra);
    for (const auto& entry : std::filesystem::directory_iterator(seriesFolders().byCount.at(4))) {
        std::filesystem::copy_file(entry.path(), extra + "/" + entry.path().filename().string());
    }
    // The copies get the listed study's UID, a series UID of their own and new instance UIDs, so
    // the store takes them as new images and not as ones it holds. Without backups the folder
    // contains nothing but the changed files. The star stays outside the quotes for the shell to
    // expand.
    ASSERT_TRUE(storetest::run("dcmodify -nb -gin -m " + storetest::quote("(0020,000d)=" + studyUid) + " -m " +
                               storetest::quote("(0020,000e)=1.2.826.0.1.3680043.2.1125.99.1") + " " +
                               storetest::quote(extra) + "/*"));
    // Kept as a value, because the merge may move rows and the index found before the import need
    // not fit afterwards.
    const std::string twelveStudy = list->rowAt(twelve - 1)->studyID;
    importPath(extra);
    int header = -1;
    for (int i = 0; i < list->getStudyTable()->getRowCount(); ++i) {
        // Finds the header by its study ID; -1 remains if the study is no longer listed.
        header = list->rowAt(i)->isStudy() && list->rowAt(i)->studyID == twelveStudy ? i : header;
    }
    ASSERT_GE(header, 0);
    ASSERT_TRUE(list->rowAt(header)->isStudy());
    // The newcomer stands between the header and the older series, so the twelve images move down
    // to the second place.
    Row* added = list->rowAt(header + 1);
    ASSERT_TRUE(added->isSeries());
    EXPECT_EQ(added->imageNumber, 4);
    EXPECT_EQ(list->rowAt(header + 2)->imageNumber, 12);
    EXPECT_EQ(added->columns, 64);
    EXPECT_FALSE(added->folder.empty());
    // Two headers with their two series made four rows, and the merge adds a series row but no
    // second header.
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 5);

    // A new study comes on top with its series.
    importSeries(1);
    // The new study adds two rows to the five, its header and its series.
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 7);
    ASSERT_TRUE(list->rowAt(0)->isStudy());
    ASSERT_TRUE(list->rowAt(1)->isSeries());
    EXPECT_EQ(list->rowAt(1)->imageNumber, 1);
    EXPECT_EQ(list->rowAt(0)->studyID, query("select studyID from series where ID=" + list->rowAt(1)->seriesID).getValue(0, 0));
}

// Announcements can come in while the list is still waiting for its studies. They have to be kept
// and merged after the answer, in the order they came, or the answer would wipe them out or put
// them out of place.
TEST_F(studyListTest, RecordsBeforeTheFirstAnswerAreMergedRightAfterItInOrder)
{
    importSeries(4);
    const std::string patient = patientRowId();
    // Delivered before the list has even asked for its studies.
    cocos2d::Scene* listScene = studyList::createScene();
    auto* list = dynamic_cast<studyList*>(listScene->getChildByTag(studyList::kLayerTag));
    ASSERT_NE(list, nullptr);
    // The patient is set but the scene is not pushed yet, so the list is not loaded and any record
    // has to wait.
    list->setPatient(patient);
    ASSERT_FALSE(list->isLoaded());
    NSUI::NSNotificationData* first = storedRecord(patient, "900", "901", 3);
    NSUI::NSNotificationData* second = storedRecord(patient, "900", "902", 5);
    NSUI::NSNotificationData* stranger = storedRecord("99999", "800", "801", 5);
    for (NSUI::NSNotificationData* data : {first, second, stranger}) {
        // Handed straight to the list, which fixes the moment of arrival before the first answer.
        list->onNotification(nullptr, NSUI::NOTIFY_STUDY_THUMBNAILS_READY, data);
    }
    // The other patient's record waits as well; it is dropped at the merge, not on arrival.
    EXPECT_EQ(list->getPendingCount(), 3u);
    // One reference is the test's own and the other belongs to the waiting list.
    EXPECT_EQ(first->getReferenceCount(), 2u) << "a pending record keeps its payload";
    for (NSUI::NSNotificationData* data : {first, second, stranger}) {
        // From here on the list's reference alone keeps the records alive until the merge.
        data->release();
    }
    cocos2d::Director::getInstance()->pushScene(listScene);
    ASSERT_TRUE(until([list]() { return list->isLoaded() && !list->isLoading(); }, "the studies to arrive"));
    EXPECT_EQ(list->getPendingCount(), 0u);
    // The first record put study 900 and series 901 on top; the second went
    // directly under that header; the other patient's record left nothing.
    ASSERT_EQ(list->getStudyTable()->getRowCount(), 5);
    EXPECT_EQ(list->rowAt(0)->studyID, "900");
    EXPECT_EQ(list->rowAt(0)->studyIDHospital, "H900");
    // 902 came second and went under the header, which pushed 901 down by one: the order of the
    // rows is the reverse of the order of arrival.
    EXPECT_EQ(list->rowAt(1)->seriesID, "902");
    EXPECT_EQ(list->rowAt(1)->imageNumber, 5);
    EXPECT_EQ(list->rowAt(2)->seriesID, "901");
    EXPECT_EQ(list->rowAt(2)->imageNumber, 3);
    EXPECT_EQ(list->rowAt(2)->seriesDesc, "Merged");
    waitForThumbnails(list);
}

// The row leaves the list with the press, while the database entries and the folder go later and
// are checked after the announcement.
TEST_F(studyListTest, SwipeMenuDeleteTakesTheRowAtOnceAndTheSeriesOnceAnnounced)
{
    importSeries(12);
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int four = seriesRow(list, 4);
    Row* row = list->rowAt(four);
    // The list lets go of the row when it is deleted, but the test still compares it and reads its
    // IDs; the matching release is at the end.
    row->retain();
    const std::string folder = database()->getRootFolder() + row->folder;
    const std::string seriesID = row->seriesID;
    ASSERT_TRUE(std::filesystem::exists(folder));

    // A swipe to the right from near the row's left end. The small first move begins the drag and
    // the large one carries it 250 pixels.
    const cocos2d::Vec2 start = rowPoint(list, four, 40.0f);
    input->touchDown(start);
    input->touchMove(start + cocos2d::Vec2(2, 0));
    input->touchMove(start + cocos2d::Vec2(250, 0));
    input->touchUp(start + cocos2d::Vec2(250, 0));
    // A second of frames for the menu to finish opening before its buttons are tapped.
    loop.step(60);
    NSUI::NSTableViewCell* cell = list->getStudyTable()->cellAtIndex(four);
    ASSERT_TRUE(list->getStudyTable()->isLeftMenuOpen());
    cocos2d::Node* del = cell->findChildByName("del");
    ASSERT_NE(del, nullptr) << "no swipe menu";
    ASSERT_NE(cell->findChildByName("send"), nullptr);
    ASSERT_NE(cell->findChildByName("share"), nullptr);

    auto notifications = std::make_unique<storetest::NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_SERIES_REMOVED});
    auto* button = dynamic_cast<cocos2d::ui::Button*>(del);
    ASSERT_NE(button, nullptr);
    // The first press only arms the button; five seconds of frames disarm it.
    tap(del);
    EXPECT_EQ(button->getTitleText(), "Delete?");
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 4) << "one press deletes nothing";
    // 302 frames: five seconds at 60 frames a second, and two more so that the change has taken
    // place.
    loop.step(5 * 60 + 2);
    EXPECT_EQ(button->getTitleText(), "Delete");
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 4);
    // The disarmed press must have left the store alone as well as the row.
    EXPECT_EQ(query("select count(*) from series where ID=" + seriesID).getValue(0, 0), "1");
    EXPECT_TRUE(std::filesystem::exists(folder));
    // The button has been disarmed, so it takes two presses again: the first arms it and the
    // second deletes.
    tap(del);
    tap(del);
    // Four rows become two. The series was the only one of its study, so its header goes with it.
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 2) << "the row goes at once, and the header of its emptied study";
    for (int i = 0; i < list->getStudyTable()->getRowCount(); ++i) {
        EXPECT_NE(list->rowAt(i), row);
        EXPECT_FALSE(list->rowAt(i)->isStudy() && list->rowAt(i)->studyID == row->studyID) << "the emptied study's header";
    }
    EXPECT_TRUE(list->rowAt(0)->isStudy() && list->rowAt(1)->isSeries()) << "the other study keeps its header";
    // The database checks that follow hold once the removal has been announced; made before this
    // wait they could run ahead of the deletion.
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_SERIES_REMOVED) == 1; }, "2018"));
    EXPECT_EQ(notifications->texts[0], row->patientID);
    EXPECT_EQ(query("select count(*) from series where ID=" + seriesID).getValue(0, 0), "0");
    EXPECT_EQ(query("select count(*) from image where seriesID=" + seriesID).getValue(0, 0), "0");
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The scan buffer must not keep a path for a folder that has been deleted.
    EXPECT_EQ(isImageSDK::isDcmScan::getBufferPath(folder), "");
    row->release();
}

// The notification goes out to whoever listens and carries a patient ID as text. The list has to
// compare that ID with its own before it empties anything.
TEST_F(studyListTest, PatientBeingDeletedEmptiesTheListOnlyForItsOwnPatient)
{
    importAll();
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    touchRow(list, seriesRow(list, 12));
    waitForThumbnails(list);
    ASSERT_FALSE(strip(list).empty());

    auto* center = NSUI::NSNotificationCenter::getInstance();
    // Another patient's ID first. After the queues have run, rows, strip and thumbnails must all
    // be as before.
    center->postStringNotification(nullptr, NSUI::NOTIFY_PATIENT_ROW_CHANGED, "99999", nullptr, true);
    settleService();
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 6);
    EXPECT_FALSE(strip(list).empty());
    EXPECT_FALSE(list->getShownFolder().empty());

    center->postStringNotification(nullptr, NSUI::NOTIFY_PATIENT_ROW_CHANGED, patientRowId(), nullptr, true);
    settleService();
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 0);
    // The strip and the thumbnails belonged to the touched series, so they have to go together
    // with the rows.
    EXPECT_TRUE(strip(list).empty());
    EXPECT_TRUE(list->getShownFolder().empty());
    for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
        EXPECT_FALSE(list->getChildByName("studyList")->findChildByName("thrumb" + std::to_string(k))->isVisible());
    }
}

TEST_F(studyListTest, ScenePoppedWhileItsThumbnailJobIsHeldLeavesTheJobToEnd)
{
    importSeries(12);
    // The hook owns what the job touches, and the gate opens however the
    // test ends: a job held past a failed check must not wait on freed memory.
    auto gate = std::make_shared<testing_support::Gate>(30000);
    auto held = std::make_shared<std::atomic<bool>>(false);
    seriesThumbnailJob::setStartHook([gate, held]() {
        // Tells the test that the job has started; it then stays held at the gate until the gate
        // is opened.
        held->store(true);
        gate->pass();
    });
    // A shared_ptr made with a deleter runs that deleter even for a null pointer, so the gate
    // opens when this goes out of scope, also after a failed assertion has left the test early.
    const std::shared_ptr<void> openAtEnd(nullptr, [gate](void*) { gate->open(); });
    auto notifications = std::make_unique<storetest::NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_STUDY_ROW_CHANGED});
    studyList* list = showList(false);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(until([held]() { return held->load(); }, "the first series' thumbnail job to start"));
    // Read while the list still exists; once the scene has been popped the list can no longer be
    // asked.
    const std::string base = baseOf(list, 1);
    // Back, and the screen goes with its scene.
    cocos2d::Node* back = list->getChildByName("studyList")->findChildByName("goBack");
    ASSERT_NE(back, nullptr);
    tap(back);
    loop.step(5);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene);
    // Opened after the screen has gone, so the rest of the job runs without the list that asked
    // for it.
    gate->open();
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_STUDY_ROW_CHANGED) == 1; }, "the job's 2021"));
    // The announcement names the folder, and the files are there, which shows the job ended by
    // itself and was not cut off with the screen.
    EXPECT_EQ(notifications->texts[0], base);
    EXPECT_EQ(thumbnailsIn(base).size(), 6u);
}

TEST_F(studyListTest, ListReleasedWhileItsStudiesRequestIsPendingGetsNoAnswer)
{
    importSeries(4);
    studyList* list = studyList::create();
    ASSERT_NE(list, nullptr);
    // Size, layout and patient are set before the list joins the scene, because entering the scene
    // is what sends the request.
    list->setContentSize(cocos2d::Size(1280, 800));
    list->buildLayout(false);
    list->setPatient(patientRowId());
    scene->addChild(list);
    ASSERT_TRUE(list->isLoading()) << "the request went out on entry";
    // Makes sure an answer is really outstanding; otherwise freeing the list would put nothing to
    // the test.
    ASSERT_TRUE(database()->hasPendingRequests());
    list->removeFromParent(); // the last reference: freed here
    // An answer delivered now would reach freed memory (the AddressSanitizer
    // build reports it).
    settleService();
    EXPECT_FALSE(database()->hasPendingRequests());
}

TEST_F(studyListTest, ScreenAfterTouchingTheTwelveImageSeries)
{
    importAll();
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int twelve = seriesRow(list, 12);
    touchRow(list, twelve);
    waitForThumbnails(list);
    // The four modes of a twelve-image series, asked for here so that the picture shows a filled
    // strip.
    ASSERT_EQ(strip(list).size(), 4u);
    loop.step(3);
    // Writes the picture for a person to look at and leaves the image in lastImage, from which the
    // pixels below are read.
    const std::string path = writePicture("../browse/studyList.png");
    ASSERT_NE(lastImage, nullptr);
    // The touched row is highlighted yellow over its grey ground.
    const cocos2d::Vec2 inRow = rowPoint(list, twelve, 700.0f);
    const cocos2d::Color4B highlighted =
        testing_support::OffscreenDirector::pixelAt(*lastImage, static_cast<int>(inRow.x), static_cast<int>(inRow.y));
    // Yellow is red and green together without blue, so both have to exceed blue by more than 20;
    // plain grey has all three alike and fails.
    EXPECT_GT(highlighted.r, highlighted.b + 20) << "no yellow on the touched row, " << path;
    EXPECT_GT(highlighted.g, highlighted.b + 20) << path;
    // Each thumbnail shows the white sphere in its middle.
    cocos2d::Node* root = list->getChildByName("studyList");
    for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
        cocos2d::Node* view = root->findChildByName("thrumb" + std::to_string(k));
        ASSERT_TRUE(view->isVisible());
        // The centre is converted to window coordinates, in which the picture is read.
        const cocos2d::Vec2 centre = view->convertToWorldSpace(
            cocos2d::Vec2(view->getContentSize().width / 2, view->getContentSize().height / 2));
        const cocos2d::Color4B colour = testing_support::OffscreenDirector::pixelAt(
            *lastImage, static_cast<int>(centre.x), static_cast<int>(centre.y));
        // The middle of the first slice misses the sphere: grey; the others white.
        EXPECT_GT(colour.r, k == 0 ? 80 : 200) << "thrumb" << k << " at its centre, " << path;
        // Equal red and blue show a grey pixel of the image, not a tinted background showing
        // through an empty place.
        EXPECT_EQ(colour.r, colour.b) << "thrumb" << k;
        EXPECT_GT(view->getBoundingBox().size.width, 100.0f) << "thrumb" << k;
    }
    // The top bar holds the back and favourites buttons.
    for (const char* name : {"goBack", "btnFavorite"}) {
        cocos2d::Node* button = root->findChildByName(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // The buttons' lower edges have to lie above y = 710, that is, at the top of the window,
        // where y grows upwards.
        EXPECT_GT(button->convertToWorldSpace(cocos2d::Vec2::ZERO).y, 740.0f - 30.0f) << name;
    }
}

TEST_F(studyListTest, FavouritesButtonPushesTheFavouritesAndTheBadgeCountsUntilTheNextEntry)
{
    importSeries(1);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    cocos2d::Node* root = list->getChildByName("studyList");
    cocos2d::Node* button = root->findChildByName("btnFavorite");
    ASSERT_NE(button, nullptr);
    // A missing label and a hidden one both read as empty, so the test does not depend on how the
    // badge is put away. The label is a sibling of the button, not its child.
    auto badge = [button]() -> std::string {
        auto* label = dynamic_cast<cocos2d::Label*>(button->getParent()->getChildByName("favoriteNodes"));
        return label != nullptr && label->isVisible() ? label->getString() : "";
    };
    EXPECT_EQ(badge(), "");
    // A saved capture and a saved favourite each raise the badge by one, whichever notification it
    // is.
    list->onNotification(nullptr, NSUI::NOTIFY_CAPTURE_SAVED, nullptr);
    list->onNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, nullptr);
    EXPECT_EQ(badge(), "2");

    tap(button);
    loop.step(2);
    cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(running, list->getParent());
    bool favourites = false;
    for (cocos2d::Node* child : running->getChildren()) {
        favourites = favourites || dynamic_cast<favoriteList*>(child) != nullptr;
    }
    EXPECT_TRUE(favourites) << "no favourites list pushed";
    // The count changes while the favourites cover the list.
    database()->setFavoriteCount(3);
    popToList(list);
    // 3 and not 5: the two counted before are replaced by the database's number, not added to it.
    EXPECT_EQ(badge(), "3") << "each entry starts from the database's count";
}

// The favourites button pushes the layout's favourites screen: the phone
// screen with the phone flag set, the desktop screen without.
TEST_F(studyListTest, FavouritesButtonPushesThePhoneScreenWithThePhoneFlag)
{
    importSeries(1);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    cocos2d::Node* button = list->getChildByName("studyList")->findChildByName("btnFavorite");
    ASSERT_NE(button, nullptr);
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    // The paths as the fixture set them; each round derives its own from these and puts them back.
    const std::vector<std::string> paths = files->getSearchPaths();
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "desktop");
        // The flag goes first, because layoutSearchPaths is asked right after it for the folders
        // that suit it.
        config->isPhone = phone;
        files->setSearchPaths(config->layoutSearchPaths(paths));
        tap(button);
        loop.step(2);
        cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
        ASSERT_NE(running, list->getParent());
        // Both kinds are counted, so a push of the wrong screen, of both or of neither fails in
        // either round.
        int phoneScreens = 0;
        int desktopScreens = 0;
        for (cocos2d::Node* child : running->getChildren()) {
            phoneScreens += dynamic_cast<favoriteListPhone*>(child) != nullptr ? 1 : 0;
            desktopScreens += dynamic_cast<favoriteList*>(child) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(phoneScreens, phone ? 1 : 0);
        EXPECT_EQ(desktopScreens, phone ? 0 : 1);
        // Put back before the return to the list, so the second round starts from the same
        // settings as the first.
        config->isPhone = false;
        files->setSearchPaths(paths);
        popToList(list);
    }
}

// The send entry passes on the series' whole folder and does not touch the row.
TEST_F(studyListTest, SwipeMenuSendOpensTheSendWindowForTheSeriesFolder)
{
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int four = seriesRow(list, 4);
    const cocos2d::Vec2 start = rowPoint(list, four, 40.0f);
    input->touchDown(start);
    input->touchMove(start + cocos2d::Vec2(2, 0));
    input->touchMove(start + cocos2d::Vec2(250, 0));
    input->touchUp(start + cocos2d::Vec2(250, 0));
    loop.step(60);
    cocos2d::Node* send = list->getStudyTable()->cellAtIndex(four)->findChildByName("send");
    ASSERT_NE(send, nullptr) << "no swipe menu";
    tap(send);
    loop.step(2);
    EXPECT_FALSE(list->getStudyTable()->isLeftMenuOpen()) << "the menu closes at once";
    auto* form = dynamic_cast<dcmSend*>(list->findChildByName(dcmSend::kNodeName));
    ASSERT_NE(form, nullptr) << "no send window on the list";
    // The form gets the full path in the store, not the relative folder the row holds.
    EXPECT_EQ(form->getSourcePath(), baseOf(list, four));
    EXPECT_EQ(list->getStudyTable()->getRowCount(), 2) << "sending keeps the row";
}

// The share of a series the list has shown (its thumbnails made beside its
// files) packs the series' DICOM files only.
TEST_F(studyListTest, SwipeMenuShareOfAViewedSeriesArchivesOnlyItsDicomFiles)
{
    importSeries(4);
    studyList* list = showList();
    ASSERT_NE(list, nullptr);
    const int four = seriesRow(list, 4);
    // Viewing the series first is the point of the test: it puts thumbnail files into the very
    // folder that is then archived.
    touchRow(list, four);
    waitForThumbnails(list);
    ASSERT_FALSE(thumbnailsIn(baseOf(list, four)).empty()) << "the viewed series has its thumbnails";
    const cocos2d::Vec2 start = rowPoint(list, four, 40.0f);
    input->touchDown(start);
    input->touchMove(start + cocos2d::Vec2(2, 0));
    input->touchMove(start + cocos2d::Vec2(250, 0));
    input->touchUp(start + cocos2d::Vec2(250, 0));
    loop.step(60);
    cocos2d::Node* share = list->getStudyTable()->cellAtIndex(four)->findChildByName("share");
    ASSERT_NE(share, nullptr) << "no swipe menu";
    tap(share);
    shareTo* node = nullptr;
    for (cocos2d::Node* child : list->getChildren()) {
        // Keeps the first share node found among the list's direct children.
        node = node != nullptr ? node : dynamic_cast<shareTo*>(child);
    }
    ASSERT_NE(node, nullptr) << "no share on the list";
    // Packing goes on after the tap; the archive can be read only once it has ended.
    ASSERT_TRUE(until([node]() { return !node->isZipping(); }, "the archive to be packed"));
    const std::string zip = node->getZipPath();
    ASSERT_TRUE(std::filesystem::exists(zip)) << zip;
    std::vector<std::string> members;
    // Lists the names in the archive, one to a line, without unpacking it.
    std::FILE* listing = ::popen(("unzip -Z1 '" + zip + "'").c_str(), "r");
    ASSERT_NE(listing, nullptr);
    char line[4096];
    while (std::fgets(line, sizeof(line), listing) != nullptr) {
        std::string member(line);
        while (!member.empty() && (member.back() == '\n' || member.back() == '\r')) {
            member.pop_back();
        }
        // Names ending in a slash are folder entries and do not count as files.
        if (!member.empty() && member.back() != '/') {
            members.push_back(member);
        }
    }
    ::pclose(listing);
    EXPECT_EQ(members.size(), 4u) << "the four images and nothing else";
    for (const std::string& member : members) {
        // Beside the count of four, this names a thumbnail that got in, even if an image were
        // missing in exchange.
        EXPECT_EQ(member.find("thrumb"), std::string::npos) << member;
    }
}

// The same class serves as a part of another screen: it has to keep to the place it is given, drop
// what its host already offers and still load its rows.
TEST_F(studyListTest, EmbeddedLayoutFillsTheGivenPlaceWithoutATopBar)
{
    importSeries(4);
    studyList* list = studyList::create();
    ASSERT_NE(list, nullptr);
    // The right half of a 1280 wide window, 740 high, with the lower left corner at x = 640.
    list->setContentSize(cocos2d::Size(640, 740));
    list->setAnchorPoint(cocos2d::Vec2::ZERO);
    list->setPosition(cocos2d::Vec2(640, 0));
    list->buildLayout(true);
    list->setPatient(patientRowId());
    scene->addChild(list);
    ASSERT_TRUE(until([list]() { return list->isLoaded() && !list->isLoading(); }, "the studies to arrive"));
    waitForThumbnails(list);
    NSUI::NSListView* table = list->getStudyTable();
    ASSERT_NE(table, nullptr);
    // The protocol strip takes the bottom of the place and the table the rest above it, so the two
    // heights add up to the 740 given.
    EXPECT_EQ(table->getContentSize().height, 740.0f - studyList::kStripHeight);
    EXPECT_EQ(table->getPosition(), cocos2d::Vec2(0, studyList::kStripHeight));
    // As wide as the table and not as the whole place, which leaves the space to its right for the
    // thumbnails.
    EXPECT_EQ(list->getProtocolStrip()->getContentSize(), cocos2d::Size(table->getContentSize().width, 100));
    EXPECT_EQ(table->getRowCount(), 2);
    // The embedded layout has a root of another name than the full screen's "studyList", so
    // finding it also shows which layout was built.
    cocos2d::Node* root = list->getChildByName("studyListPC");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->findChildByName("appName"), nullptr);
    EXPECT_FALSE(root->findChildByName("goBack")->isVisible()) << "the patient list has its own way back";
    EXPECT_EQ(list->getShownFolder(), baseOf(list, 1));
    cocos2d::Node* first = root->findChildByName("thrumb0");
    EXPECT_TRUE(first->isVisible());
    // The table's right edge in the window is the place's 640 plus the table's width; one pixel is
    // allowed for rounding.
    EXPECT_GT(first->convertToWorldSpace(cocos2d::Vec2::ZERO).x, 640.0f + table->getContentSize().width - 1.0f)
        << "thumbnails stand right of the table";
}
