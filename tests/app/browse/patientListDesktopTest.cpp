// test-labels: gl threads
// The patient list at the desktop size (1600 x 900) on a real store: the
// no-network banner and the last row, counts after a series delete, names
// and birth dates, double clicks, the empty list's captions and the top
// icons' hover tips.
#include "PatientListFixture.h"

#include "dicomDB.h"
#include "studyList.h"

#include "NSDBUtil.h"
#include "NSHoverTip.h"
#include "NotificationIds.h"

#include "2d/Label.h"
#include "base/Director.h"
#include "ui/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The list at the desktop size the issues were found on.
class PatientListDesktopTest : public browsetest::PatientListFixtureOn<browsetest::SizedDirector<1600, 900>>
{
protected:
    // Patients written straight into the store, each with a study, a series
    // and an image row, the first named the newest; a new screen reads them.
    void showStoredPatients(const std::vector<std::string>& patientNames)
    {
        {
            NSUI::NSDBUtil writer;
            ASSERT_TRUE(writer.open(dbPath().c_str()));
            ASSERT_TRUE(writer.execute("begin"));
            for (size_t i = 0; i < patientNames.size(); ++i) {
                const std::string n = std::to_string(i);
                const std::string time = "2999-01-01 00:00:" + std::string(i < 10 ? "0" : "") + n;
                ASSERT_TRUE(writer.execute("insert into patient(name,patientIDHospital,updateTime) values (?,?,?)",
                                           {patientNames[patientNames.size() - 1 - i], "P" + n, time}));
                ASSERT_TRUE(writer.execute("insert into study(patientID,studyUID) values (last_insert_rowid(),?)", {n}));
                ASSERT_TRUE(writer.execute(
                    "insert into series(studyID,seriesUID,path,updateTime) values (last_insert_rowid(),?,?,?)",
                    {n, "p/" + n + "/s/r", time}));
                ASSERT_TRUE(
                    writer.execute("insert into image(seriesID,imageUID,file) values (last_insert_rowid(),?,'f')", {n}));
            }
            ASSERT_TRUE(writer.execute("commit"));
        }
        show();
        ASSERT_TRUE(until([this, &patientNames]() { return screen->rowCount() == static_cast<int>(patientNames.size()); },
                          "the rows from the store"));
    }

    static cocos2d::Rect worldBox(cocos2d::Node* node)
    {
        const cocos2d::Vec2 low = node->convertToWorldSpace(cocos2d::Vec2::ZERO);
        const cocos2d::Vec2 high = node->convertToWorldSpace(cocos2d::Vec2(node->getContentSize()));
        return cocos2d::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    }
};

// While "Check the network connection" shows, the table gives the banner its
// height: wheeled to the end, the last patient lies whole inside the window,
// under the banner.
TEST_F(PatientListDesktopTest, TheLastOfTwelvePatientsIsReachableUnderTheBanner)
{
    std::vector<std::string> patientNames;
    for (int i = 1; i <= 11; ++i) {
        patientNames.push_back("Banner^Patient" + std::to_string(i));
    }
    patientNames.push_back("Example^Phantom");
    showStoredPatients(patientNames);
    ASSERT_EQ(screen->rowAt(11)->name, "Example^Phantom");
    NSUI::NSListView* table = screen->getTable();
    const float fullHeight = table->getContentSize().height;
    EXPECT_FLOAT_EQ(fullHeight, 900.0f - 60.0f);

    post(NSUI::NOTIFY_PEER_COUNT, -1);
    loop.step(20);
    cocos2d::Node* banner = screen->getChildByTag(patientList::kBannerTag);
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    const float bannerFoot = worldBox(banner).getMinY();
    EXPECT_FLOAT_EQ(bannerFoot, 900.0f - 60.0f - 100.0f);
    input->mouseMove(centreOf(table));
    for (int turn = 0; turn < 20; ++turn) {
        input->wheel(-100.0f);
        loop.step();
    }
    loop.step(60);
    ASSERT_EQ(table->getLastVisibleRow(), 11);
    NSUI::NSTableViewCell* last = table->cellAtIndex(11);
    ASSERT_NE(last, nullptr);
    const cocos2d::Rect box = worldBox(last);
    EXPECT_GE(box.getMinY(), -0.5f) << "the last patient's foot is inside the window";
    EXPECT_LE(box.getMaxY(), bannerFoot + 0.5f) << "and its top under the banner";
    writePicture("patientList_bannerEnd.png");

    post(NSUI::NOTIFY_PEER_COUNT, 0);
    loop.step(20);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FLOAT_EQ(table->getContentSize().height, fullHeight) << "the table takes its height back";
    EXPECT_FLOAT_EQ(table->getPositionY(), 0.0f);
}

// A series deleted from a patient of two studies: the patient's row reads
// the store's new counts as soon as the deletion is announced.
TEST_F(PatientListDesktopTest, DeletingASeriesRereadsItsPatientsCounts)
{
    makeSeries(temp() + "/a", 6, "Two^Studies", "TWO01");
    makeSeries(temp() + "/b", 6, "Two^Studies", "TWO01");
    makeSeries(temp() + "/c", 2, "Other^Patient", "OTHER01");
    show();
    for (const char* folder : {"/a", "/b", "/c"}) {
        screen->importPath(temp() + folder);
        settle();
    }
    ASSERT_TRUE(waitForCounts("Two^Studies", "2-2-12"));
    ASSERT_TRUE(waitForCounts("Other^Patient", "1-1-2"));
    settle();

    const int index = indexOf("Two^Studies");
    tapAt(rowPoint(index, screen->getTable()->getContentSize().width - 30.0f));
    loop.step(3);
    auto* studies = dynamic_cast<studyList*>(
        cocos2d::Director::getInstance()->getRunningScene()->getChildByTag(studyList::kLayerTag));
    ASSERT_NE(studies, nullptr) << "the study list is pushed";
    ASSERT_TRUE(until([studies]() { return studies->isLoaded() && studies->getStudyTable()->getRowCount() == 4; },
                      "two studies of one series each"));
    ASSERT_TRUE(until([studies]() { return !studies->isThumbnailJobRunning(); }, "the thumbnail job"));
    settle();
    NSUI::NSListView* table = studies->getStudyTable();
    const cocos2d::Vec2 start =
        table->cellAtIndex(1)->convertToWorldSpace(cocos2d::Vec2(40.0f, table->cellAtIndex(1)->getContentSize().height / 2));
    input->touchDown(start);
    input->touchMove(start + cocos2d::Vec2(2, 0));
    input->touchMove(start + cocos2d::Vec2(250, 0));
    input->touchUp(start + cocos2d::Vec2(250, 0));
    loop.step(60);
    ASSERT_TRUE(table->isLeftMenuOpen());
    cocos2d::Node* del = table->cellAtIndex(1)->findChildByName("del");
    ASSERT_NE(del, nullptr);
    tapAt(centreOf(del));
    tapAt(centreOf(del));
    EXPECT_EQ(table->getRowCount(), 2) << "the series and its study's header go";
    cocos2d::Director::getInstance()->popScene();
    loop.step(3);
    ASSERT_TRUE(waitForCounts("Two^Studies", "1-1-6")) << "without a restart";
    EXPECT_EQ(countsOf("Other^Patient"), "1-1-2");
    settle();
    EXPECT_EQ(screen->rowCount(), 2);
}

// Names show as people read them, stored values unchanged; birth dates are
// dotted alike on a row merged live and on a row read after a restart.
TEST_F(PatientListDesktopTest, NamesAndBirthDatesReadAlikeLiveAndAfterARestart)
{
    makeSeries(temp() + "/n", 2, "Browse^Alice", "NAME01");
    makeSeries(temp() + "/e", 2, "^^^^", "NAME02");
    show();
    screen->importPath(temp() + "/n");
    screen->importPath(temp() + "/e");
    ASSERT_TRUE(waitForCounts("Browse^Alice", "1-1-2"));
    ASSERT_TRUE(waitForCounts("^^^^", "1-1-2"));
    settle();
    const auto shown = [this]() {
        std::vector<std::string> cells;
        for (int i = 0; i < screen->rowCount(); ++i) {
            NSUI::NSTableViewCell* cell = screen->getTable()->cellAtIndex(i);
            cocos2d::Node* layout = cell != nullptr ? cell->getChildByTag(patientList::kCellLayoutTag) : nullptr;
            const auto text = [layout](const char* name) {
                auto* label = layout != nullptr ? dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName(name)) : nullptr;
                return label != nullptr ? label->getString() : std::string("<none>");
            };
            cells.push_back(screen->rowAt(i)->name + " | " + text("name") + " | " + text("birthday"));
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    const std::vector<std::string> wanted = {"Browse^Alice | Browse, Alice | 1970.01.01", "^^^^ |  | 1970.01.01"};
    EXPECT_EQ(shown(), wanted) << "rows merged live";
    scene->removeChild(screen);
    screen = nullptr;
    show();
    ASSERT_TRUE(until([this]() { return screen->rowCount() == 2; }, "the rows from the store"));
    EXPECT_EQ(shown(), wanted) << "rows read after a restart";
}

// Two clicks in quick succession on a row open it; one click on its left
// part still opens nothing.
TEST_F(PatientListDesktopTest, ADoubleClickOnARowOpensItsStudies)
{
    showStoredPatients({"Click^One", "Click^Two"});
    const cocos2d::Vec2 at = rowPoint(1, 300.0f);
    tapAt(at);
    loop.step(30);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene) << "one click opens nothing";
    tapAt(at);
    loop.step(30);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene) << "nor do two slow ones";
    input->tap(at);
    loop.step();
    input->tap(at);
    loop.step(3);
    cocos2d::Scene* pushed = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(pushed, scene) << "the double click pushes the study list";
    auto* studies = dynamic_cast<studyList*>(pushed->getChildByTag(studyList::kLayerTag));
    ASSERT_NE(studies, nullptr);
    EXPECT_EQ(studies->getPatientID(), screen->rowAt(1)->id);
    cocos2d::Director::getInstance()->popScene();
    loop.step(3);
    // The open zone's single click opens once, its double click no second time.
    input->tap(rowPoint(0, screen->getTable()->getContentSize().width - 30.0f));
    loop.step();
    input->tap(rowPoint(0, screen->getTable()->getContentSize().width - 30.0f));
    loop.step(3);
    pushed = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(pushed, scene);
    cocos2d::Director::getInstance()->popScene();
    loop.step(3);
    EXPECT_EQ(cocos2d::Director::getInstance()->getRunningScene(), scene) << "one study list was pushed, not two";
}

// A fresh list says what its two pictures stand for, and each top icon
// names what it does under a resting pointer.
TEST_F(PatientListDesktopTest, ThePromptHasCaptionsAndTheTopIconsHaveHoverTips)
{
    show();
    ASSERT_TRUE(promptShown());
    cocos2d::Node* prompt = screen->findChildByTag(patientList::kPromptTag);
    std::vector<std::string> captions;
    for (cocos2d::Node* hint : prompt->getChildren()) {
        auto* label = dynamic_cast<cocos2d::Label*>(hint->getChildByName(patientList::kCaptionName));
        ASSERT_NE(label, nullptr);
        captions.push_back(label->getString());
    }
    // The fixture's server listens on a port of its own.
    const int port = db()->getServerListeningPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(captions, (std::vector<std::string>{"Import files, folders or zip archives",
                                                  "Or send studies to this device: AE glenarch, port " +
                                                      std::to_string(port)}));

    struct Tip
    {
        const char* icon;
        const char* text;
    } tips[] = {
        {"importImage", "Import files, folders or zip archives"},
        {"search", "Query a DICOM node"},
        {"wifi", "Send studies to a DICOM node"},
        {"btnFavorite", "Favorites"},
    };
    const auto tipsShown = [this]() {
        std::vector<std::string> texts;
        for (cocos2d::Node* child : screen->getChildren()) {
            auto* tip = dynamic_cast<NSUI::NSHoverTip*>(child);
            if (tip != nullptr && tip->isShowing()) {
                texts.push_back(tip->getText());
            }
        }
        return texts;
    };
    for (const Tip& tip : tips) {
        cocos2d::Node* icon = control(tip.icon);
        ASSERT_NE(icon, nullptr) << tip.icon;
        input->mouseMove(centreOf(icon));
        loop.step(2);
        EXPECT_EQ(tipsShown(), std::vector<std::string>{tip.text}) << tip.icon;
    }
    // The last tip lies inside the window.
    for (cocos2d::Node* child : screen->getChildren()) {
        auto* tip = dynamic_cast<NSUI::NSHoverTip*>(child);
        if (tip != nullptr && tip->isShowing()) {
            const cocos2d::Rect box = worldBox(tip);
            EXPECT_GE(box.getMinX(), 0.0f);
            EXPECT_LE(box.getMaxX(), 1600.0f);
            EXPECT_GE(box.getMinY(), 0.0f);
        }
    }
    input->mouseMove(cocos2d::Vec2(800.0f, 400.0f));
    loop.step(2);
    EXPECT_TRUE(tipsShown().empty()) << "off the icons, no tip";
    input->mouseMove(centreOf(control("search")));
    loop.step(2);
    writePicture("patientList_prompt_tip.png");
    const int right = testing_support::HeadlessInput::kSdlButtonRight;
    input->mouseDown(centreOf(control("search")), right);
    loop.step(2);
    EXPECT_TRUE(tipsShown().empty()) << "a press hides the tip";
    input->mouseUp(centreOf(control("search")), right);
    loop.step(3);
}

} // namespace
