// test-labels: gl
#include "FormsFixture.h"

#include "dcmFinder.h"

#include "../../dcmsdk/dcmNetTestSupport.h"

#include "findSeriesRecord.h"
#include "findStudyRecord.h"

#include "NSListView.h"
#include "NSTableViewCell.h"
#include "NSTextField.h"
#include "UILocalConfig.h"
#include "Utf8Prefix.h"

#include "ui/Button.h"
#include "ui/Scale9Sprite.h"
#include "ui/Text.h"

#include <filesystem>
#include <map>

namespace {

using formstest::FormsFixture;
using testing_support::ArchivePeer;
using testing_support::OffscreenDirector;

constexpr int kEscapeKey = 27; // SDL's key code of Escape

// One patient, two studies of three series each (one instance each). The
// name has a character across byte 11, the first description one across
// byte 30, the patient ID ten bytes.
const std::string kPatientName = "\xC3\x85sa^Bergl\xC3\xB6" "f";          // Åsa^Berglöf
const std::string kLongDescription = "Suivi du thorax et de l'abdom\xC3\xA9n, s\xC3\xA9rie"; // 40 bytes
const std::string kPatientId = "PID1234567";
const char* kStudies[] = {"1.2.826.0.1.7.1", "1.2.826.0.1.7.2"};

// Builds the text form of one image file with nested UIDs: study 0 and series 1 give series
// 1.2.826.0.1.7.1.2 and instance 1.2.826.0.1.7.1.2.1. The character set ISO_IR 192 declares UTF-8,
// which the accented name and description need. Study may only be 0 or 1, as it indexes kStudies.
// Only series 1 is MR, the others are CT.
std::string instanceDump(int study, int series)
{
    const std::string studyUid = kStudies[study];
    const std::string seriesUid = studyUid + "." + std::to_string(series + 1);
    const std::string sopUid = seriesUid + ".1";
    return "(0002,0010) UI =LittleEndianExplicit\n"
           "(0002,0002) UI =SecondaryCaptureImageStorage\n"
           "(0002,0003) UI [" + sopUid + "]\n"
           "(0008,0005) CS [ISO_IR 192]\n"
           "(0008,0016) UI =SecondaryCaptureImageStorage\n"
           "(0008,0018) UI [" + sopUid + "]\n"
           "(0008,0020) DA [2024010" + std::to_string(study + 2) + "]\n"
           "(0008,0030) TM [101112]\n"
           "(0008,0060) CS [" + (series == 1 ? "MR" : "CT") + "]\n"
           "(0008,0080) LO [General Hospital of the North]\n"
           "(0008,1030) LO [" + (study == 0 ? kLongDescription : std::string("Head CT")) + "]\n"
           "(0008,103e) LO [Series " + std::to_string(series + 1) + "]\n"
           "(0010,0010) PN [" + kPatientName + "]\n"
           "(0010,0020) LO [" + kPatientId + "]\n"
           "(0010,0030) DA [19700304]\n"
           "(0010,0040) CS [F]\n"
           "(0020,000d) UI [" + studyUid + "]\n"
           "(0020,000e) UI [" + seriesUid + "]\n"
           "(0020,0010) SH [S" + std::to_string(study + 1) + "]\n"
           "(0020,0011) IS [" + std::to_string(series + 1) + "]\n"
           "(0020,0013) IS [1]\n" + dcmtest::imageLines();
}

// One archive of each kind per program, loaded once: starting Orthanc takes seconds.
class Archives : public ::testing::Environment
{
public:
    // Starts and loads the archive on the first request for its kind and hands out the same one
    // afterwards. The kind is used as an index into two slots, so its values must be 0 and 1. Null
    // means the start or the load failed, and callers have to check for it.
    static ArchivePeer* get(ArchivePeer::Kind kind)
    {
        std::unique_ptr<ArchivePeer>& archive = peers()[static_cast<int>(kind)];
        if (!archive) {
            // Static, so the folder outlives this call and serves both kinds. The second kind
            // writes the same six names, s00.dcm to s12.dcm, once more.
            static testing_support::TempDir files;
            std::vector<std::string> paths;
            for (int study = 0; study < 2; ++study) {
                for (int series = 0; series < 3; ++series) {
                    paths.push_back(dcmtest::dumpFile(
                        files, "s" + std::to_string(study) + std::to_string(series) + ".dcm", instanceDump(study, series)));
                }
            }
            archive = std::make_unique<ArchivePeer>(kind);
            if (!archive->ready || !archive->load(paths)) {
                ADD_FAILURE() << archive->aeTitle << " did not start or take the files: " << archive->log();
                // The log is read into the failure message before the archive goes. The emptied
                // slot makes a later call try the start again.
                archive.reset();
            }
        }
        return archive.get();
    }
    // Ends the archives when the test program finishes its run, while the rest of the program is
    // still alive, and not during the destruction of static objects.
    void TearDown() override
    {
        for (auto& archive : peers()) {
            archive.reset();
        }
    }

private:
    // The list is a static inside a function, so it is constructed on first use and does not
    // depend on the order in which globals are set up.
    static std::array<std::unique_ptr<ArchivePeer>, 2>& peers()
    {
        static std::array<std::unique_ptr<ArchivePeer>, 2> list;
        return list;
    }
};

// Registered before main runs. googletest takes ownership of the environment and deletes it, so
// nothing here may do so.
const auto* const kArchives = ::testing::AddGlobalTestEnvironment(new Archives());

// Opens the pop-up in the fixture's scene and drives it through taps and typed keys. The helpers
// read results from two places: row() from the list's data, which exists for every row, and
// layout() from the cells, which exist only for rows in sight.
class dcmFinderTest : public FormsFixture
{
protected:
    // The scene owns the window and finder is only a plain pointer into it. Each call points it at
    // the newest pop-up, so after a close it must not be used until open() has run again.
    dcmFinder* open()
    {
        NSUI::NSResponseWindow* window = dcmFinder::createWindow();
        scene->addChild(window);
        finder = dynamic_cast<dcmFinder*>(window->getChildByName(dcmFinder::kNodeName));
        EXPECT_NE(finder, nullptr);
        loop.step(2);
        return finder;
    }

    // Taps the field and types one character at a time, as a keyboard does.
    void type(const std::string& name, const std::string& typed)
    {
        NSUI::NSTextField* field = finder->getField(name);
        // A failed ASSERT leaves only this helper and not the test that called it, so a later
        // check may fail as a consequence.
        ASSERT_NE(field, nullptr) << name;
        // Emptied first, because the typed characters are added to what the field already holds,
        // for example a port from an earlier search.
        field->setString("");
        tap(field);
        // The text is sent byte by byte, so it has to be plain ASCII. A character of several bytes
        // would arrive in pieces.
        for (char c : typed) {
            const char one[2] = {c, '\0'};
            input->view()->handleTextInput(one);
        }
        loop.step();
        // The field must have taken everything. A text that it would shorten, such as a port of
        // seven digits, cannot go through this helper.
        ASSERT_EQ(field->getString(), typed) << name;
    }

    void fill(const ArchivePeer& archive, const std::string& title, const std::string& patient)
    {
        type("editIP", "127.0.0.1");
        type("editPort", std::to_string(archive.port));
        type("editTitle", title);
        type("editPatient", patient);
    }

    // Only presses the button. The answers come in later frames, so callers follow up with
    // rowsSettle() or until().
    void search()
    {
        tap(finder->getPanel()->getChildByName("btnSearch"));
    }

    // Steps until the list holds count rows and nothing more arrives for a while.
    ::testing::AssertionResult rowsSettle(int count)
    {
        // Counts the polls in a row that found enough rows and no pending notification. One
        // pending notification sets it back to 0, and more than 30 quiet polls count as settled.
        // More rows than asked for also pass, so a test that needs the exact number checks it
        // afterwards.
        int quiet = 0;
        return until(
            [&]() {
                const bool done = finder->getList()->getRowCount() >= count &&
                                  NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
                quiet = done ? quiet + 1 : 0;
                return quiet > 30;
            },
            std::to_string(count) + " result rows");
    }

    // The cast relies on the list holding nothing but listObject entries. at() throws for an index
    // outside the list, including the -1 that firstSeriesRow() returns when there is none.
    dcmFinder::listObject* row(int index) const
    {
        return static_cast<dcmFinder::listObject*>(finder->getList()->rowData.at(static_cast<size_t>(index)));
    }
    // Null when the row has no cell, which is the case while it is out of sight. Study and series
    // rows carry their layouts under different tags, so the row's data decides which one to ask
    // for.
    cocos2d::Node* layout(int index) const
    {
        NSUI::NSTableViewCell* cell = finder->getList()->cellAtIndex(index);
        if (cell == nullptr) {
            return nullptr;
        }
        return cell->getChildByTag(row(index)->studyRow ? dcmFinder::kStudyLayoutTag : dcmFinder::kSeriesLayoutTag);
    }
    std::string label(int index, const std::string& name) const
    {
        cocos2d::Node* shown = layout(index);
        auto* text = shown != nullptr ? dynamic_cast<cocos2d::ui::Text*>(shown->getChildByName(name)) : nullptr;
        // The marker tells a missing cell or label apart from a label that is there but empty.
        return text != nullptr ? text->getString() : "<no cell>";
    }
    // Null for a row out of sight or a layout without such a button. The pointer belongs to the
    // cell, so it is fetched again after the list has been rebuilt.
    cocos2d::ui::Button* downloadButton(int index) const
    {
        cocos2d::Node* shown = layout(index);
        return shown != nullptr ? dynamic_cast<cocos2d::ui::Button*>(shown->getChildByName("btnDownload")) : nullptr;
    }
    // Walks the row data and not the cells, so it also finds a row that is out of sight.
    int firstSeriesRow() const
    {
        for (int i = 0; i < finder->getList()->getRowCount(); ++i) {
            if (!row(i)->studyRow) {
                return i;
            }
        }
        return -1;
    }
    std::string downloadFolder() const { return writable() + "tmp/dicomdown/"; }

    dcmFinder* finder = nullptr;
};

// Runs the same query test against both archives, with the kind as the parameter.
class dcmFinderArchiveTest : public dcmFinderTest, public ::testing::WithParamInterface<ArchivePeer::Kind>
{
};

// ---- Query ---------------------------------------------------------------------

TEST_P(dcmFinderArchiveTest, StudiesStandAboveTheirSeriesInReverseArrival)
{
    ArchivePeer* archive = Archives::get(GetParam());
    ASSERT_NE(archive, nullptr);
    // Listens from before the search, because the order of arrival is later compared with the
    // order of the rows.
    storetest::NotificationLog arrivals({NSUI::NOTIFY_FIND_SERIES_ROW});
    open();
    EXPECT_TRUE(finder->getPanel()->getChildByName("help")->isVisible());
    fill(*archive, archive->aeTitle, "  ");
    search();
    // Two studies and their six series make eight rows.
    ASSERT_TRUE(rowsSettle(8));
    ASSERT_EQ(finder->getList()->getRowCount(), 8) << "a blank name searches everything (\"**\")";
    EXPECT_FALSE(finder->getPanel()->getChildByName("help")->isVisible());

    // Where each series arrived among those of its study.
    std::map<std::string, std::vector<std::string>> arrived;
    for (cocos2d::Ref* object : arrivals.objects) {
        auto* record = dynamic_cast<findSeriesRecord*>(object);
        ASSERT_NE(record, nullptr);
        // Grouped by study, since the series of the two studies may arrive mixed and only the
        // order within one study matters.
        arrived[record->studyInstanceUID].push_back(record->seriesInstanceUID);
    }
    // The study rows have to stand at 0 and 4, each followed by its three series.
    for (int at = 0; at < 8; at += 4) {
        ASSERT_TRUE(row(at)->studyRow) << "row " << at;
        const std::string study = row(at)->studyInstanceUID;
        const std::vector<std::string>& order = arrived[study];
        ASSERT_EQ(order.size(), 3u) << study;
        for (int k = 0; k < 3; ++k) {
            EXPECT_FALSE(row(at + 1 + k)->studyRow);
            // The last arrival stands directly under its study. With arrivals A, B, C the rows
            // read C, B, A, so k = 0 compares with order[2].
            EXPECT_EQ(row(at + 1 + k)->seriesInstanceUID, order[2 - k]) << "series of " << study << " not in reverse arrival";
            EXPECT_EQ(row(at + 1 + k)->patientName, kPatientName);
        }
    }
    // Cut texts keep whole characters and end in "…".
    const int longStudy = row(0)->studyInstanceUID == kStudies[0] ? 0 : 4;
    // The name as people read it ("Åsa, Berglöf"), cut to 11 bytes; the row keeps the stored value.
    EXPECT_EQ(label(longStudy, "name"), "\xC3\x85sa, Bergl\xE2\x80\xA6");
    // Seven of the ten bytes stay in front of the ellipsis.
    EXPECT_EQ(label(longStudy, "id"), "PID1234\xE2\x80\xA6");
    // The 29 bytes up to "abdom" stay. The accented letter takes bytes 30 and 31, so a cut after
    // 30 would split it, and it is dropped whole.
    EXPECT_EQ(label(longStudy, "desc"), "Suivi du thorax et de l'abdom\xE2\x80\xA6");
    EXPECT_EQ(label(longStudy, "sex"), "F");
    if (GetParam() == ArchivePeer::Kind::orthanc) {
        // dcmqrscp's index keeps neither of these keys.
        EXPECT_EQ(label(longStudy, "hospital"), "General Hospital of the North");
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. The series number is left open because the order of arrival decides it.
        EXPECT_EQ(label(longStudy + 1, "desc").rfind("Series ", 0), 0u);
    }

    // The node is remembered for the next pop-up.
    scene->removeChild(finder->getParent());
    loop.step(2);
    open();
    EXPECT_EQ(finder->getField("editIP")->getString(), "127.0.0.1");
    EXPECT_EQ(finder->getField("editPort")->getString(), std::to_string(archive->port));
    EXPECT_EQ(finder->getField("editTitle")->getString(), archive->aeTitle);
    // Unlike the three fields of the node, the patient starts empty again.
    EXPECT_EQ(finder->getField("editPatient")->getString(), "");
}

INSTANTIATE_TEST_SUITE_P(Archives, dcmFinderArchiveTest,
                         ::testing::Values(ArchivePeer::Kind::dcmqrscp, ArchivePeer::Kind::orthanc),
                         [](const ::testing::TestParamInfo<ArchivePeer::Kind>& info) {
                             // googletest appends this to the test's name, where only letters,
                             // digits and underscores may stand.
                             return info.param == ArchivePeer::Kind::dcmqrscp ? "dcmqrscp" : "orthanc";
                         });

// Sends three searches to one archive: with no title, with a wrong one and with the right one. The
// last shows that a refused query does not stop a later one.
TEST_F(dcmFinderTest, DcmqrscpAnswersOnlyWhenItsTitleIsCalled)
{
    ArchivePeer* archive = Archives::get(ArchivePeer::Kind::dcmqrscp);
    ASSERT_NE(archive, nullptr);
    storetest::NotificationLog failures({NSUI::NOTIFY_DCM_FIND_FAILED});
    std::vector<std::string> toasts;
    // The hook writes into a local vector by reference, so it is taken out again below, before the
    // vector goes out of scope.
    dataService::setToastHook([&toasts](const std::string& text, float) { toasts.push_back(text); });
    open();
    // With the title left empty the query calls the node as ANY-SCP, which is the name the first
    // message has to show.
    fill(*archive, "", "Asa");
    search();
    ASSERT_TRUE(until([&]() { return failures.count(NSUI::NOTIFY_DCM_FIND_FAILED) > 0; }, "the refused query"));
    EXPECT_EQ(finder->getList()->getRowCount(), 0);
    type("editTitle", "WRONG");
    search();
    // The second refusal is recognised by a second message. The count of failures is already above
    // zero from the first search.
    ASSERT_TRUE(until([&]() { return toasts.size() > 1; }, "the wrong title refused"));
    dataService::setToastHook(nullptr);
    EXPECT_EQ(toasts, (std::vector<std::string>{"The query failed: the node refused the called title ANY-SCP",
                                                "The query failed: the node refused the called title WRONG"}))
        << "each failure says its own reason";

    type("editTitle", "QRSCP");
    type("editPatient", "");
    search();
    EXPECT_TRUE(rowsSettle(8));
}

TEST_F(dcmFinderTest, SearchWithoutAnAddressAsksForIt)
{
    open();
    // Only the port is filled in, so this search fails for lack of an address. The next one has
    // the address and lacks the port.
    type("editPort", "104");
    search();
    EXPECT_EQ(shownMessage(), "Check the IP and PORT");
    clearMessage();
    type("editIP", "127.0.0.1");
    type("editPort", "");
    search();
    EXPECT_EQ(shownMessage(), "Check the IP and PORT");
    // One port with too many digits, one just above the highest valid number 65535, and zero. Each
    // has to be refused before a query starts.
    for (const char* port : {"1234567", "65536", "0"}) {
        clearMessage();
        storetest::NotificationLog failures({NSUI::NOTIFY_DCM_FIND_FAILED});
        // Only "1234567" is set directly. "65536" has five digits, so it can be typed and has to
        // be caught by its value.
        if (std::string(port).size() > 5) {
            // Typing stops at five digits; a pasted text does not.
            finder->getField("editPort")->setString(port);
        } else {
            type("editPort", port);
        }
        search();
        EXPECT_EQ(shownMessage(), "Check the IP and PORT") << port;
        // A failure would be delivered in a later frame, so a count taken at once could miss it.
        loop.step(3);
        EXPECT_EQ(failures.count(NSUI::NOTIFY_DCM_FIND_FAILED), 0u) << port << " went to the network";
    }
    // The default comes back only when nothing is stored under the key, so this shows that none of
    // the refused searches saved an address.
    EXPECT_EQ(NSUI::UILocalConfig::getStringForKey(dcmFinder::kIpKey, "<none>"), "<none>") << "a refused search stored the node";
}

// The port takes five digits on its one line, and only the field the caret
// is in wears the focus frame.
TEST_F(dcmFinderTest, ThePortTakesFiveDigitsOnOneLineAndOneFrameShowsFocus)
{
    open();
    NSUI::NSTextField* ip = finder->getField("editIP");
    NSUI::NSTextField* port = finder->getField("editPort");
    ASSERT_NE(ip, nullptr);
    ASSERT_NE(port, nullptr);
    // Measured before any digit is typed, as the height that a single line may take.
    const float oneLine = port->getContentSize().height;
    type("editPort", "12345");
    // Sent straight to the view, because type() would fail when the field drops the sixth and
    // seventh digit.
    input->view()->handleTextInput("6");
    input->view()->handleTextInput("7");
    loop.step();
    EXPECT_EQ(port->getString(), "12345");
    EXPECT_LE(port->getContentSize().height, oneLine) << "the digits wrapped";

    // One tap and the frame image that each of the two fields should wear after it.
    struct Step
    {
        std::string tapped;
        std::string ipFrame;
        std::string portFrame;
    };
    // The third step goes back to the first field, so each field is seen both gaining the focus
    // frame and losing it.
    const std::vector<Step> steps = {
        {"editIP", NSUI::NSTextField::kFocusFrameImage, NSUI::NSTextField::kNormalFrameImage},
        {"editPort", NSUI::NSTextField::kNormalFrameImage, NSUI::NSTextField::kFocusFrameImage},
        {"editIP", NSUI::NSTextField::kFocusFrameImage, NSUI::NSTextField::kNormalFrameImage},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("tapped " + step.tapped);
        tap(finder->getField(step.tapped));
        loop.step();
        ASSERT_NE(ip->getFrame(), nullptr);
        ASSERT_NE(port->getFrame(), nullptr);
        // The image name is searched for within the file string, which may hold more than the bare
        // name.
        EXPECT_NE(ip->getFrame()->getFile().find(step.ipFrame), std::string::npos) << ip->getFrame()->getFile();
        EXPECT_NE(port->getFrame()->getFile().find(step.portFrame), std::string::npos) << port->getFrame()->getFile();
    }
}

// Posts the answers and reports by hand, with no archive behind them, so that their order and
// contents can be chosen freely.
TEST_F(dcmFinderTest, AnswersFindTheirStudyAndOddReportsChangeNothing)
{
    open();
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Wraps a record the way the search delivers it. The release gives up only the reference from
    // new, and the notification is handled in later frames.
    const auto post = [centre](unsigned int id, cocos2d::Ref* record) {
        auto* data = new NSUI::NSNotificationData();
        data->setObject(record);
        centre->postNotification(nullptr, id, data, nullptr, true);
        data->release();
    };
    auto* study = findStudyRecord::create();
    study->studyInstanceUID = "9.1";
    study->patientName = "Doe^Jane";
    post(NSUI::NOTIFY_FIND_STUDY_ROW, study);
    // A series of a study that was never reported. It is posted before the matching one and still
    // has to end up below it.
    auto* stray = findSeriesRecord::create();
    stray->studyInstanceUID = "9.2";
    stray->seriesInstanceUID = "9.2.1";
    post(NSUI::NOTIFY_FIND_SERIES_ROW, stray);
    auto* own = findSeriesRecord::create();
    own->studyInstanceUID = "9.1";
    own->seriesInstanceUID = "9.1.1";
    post(NSUI::NOTIFY_FIND_SERIES_ROW, own);
    ASSERT_TRUE(loop.runUntil([&]() { return finder->getList()->getRowCount() == 3; }, 120, "three rows"));
    EXPECT_EQ(row(1)->seriesInstanceUID, "9.1.1");
    // The series record was posted without a name, so the row must have taken it from its study.
    EXPECT_EQ(row(1)->patientName, "Doe^Jane");
    EXPECT_EQ(row(2)->seriesInstanceUID, "9.2.1") << "a series without its study goes last";
    EXPECT_EQ(row(2)->patientName, "");

    // A downloading row stays so on a report of four fields or of another series.
    row(1)->requested = true;
    // Despite its name, this notification marks the begin of the retrieve: the requested row turns
    // to downloading.
    centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_FAILED, "9.1.1", nullptr, true);
    loop.step(3);
    ASSERT_TRUE(row(1)->downloading);
    // The first report has four fields where five are needed, the second names another series, and
    // the third has 2 where the final report further down has 0. None of them may end the
    // download.
    for (const char* progress : {"9.1.1|0|1|0", "9.2.1|0|1|0|0", "9.1.1|2|1|0|0"}) {
        centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_PROGRESS, progress, nullptr, true);
        loop.step(3);
        EXPECT_TRUE(row(1)->downloading) << progress;
    }
    // Drops earlier messages, so the one checked below must come from the report that follows.
    clearMessage();
    // Five fields for the right series end the download. The last field is 1 here, and the user is
    // told that the series is not complete.
    centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_PROGRESS, "9.1.1|0|1|0|1", nullptr, true);
    loop.step(3);
    EXPECT_FALSE(row(1)->downloading);
    EXPECT_EQ(shownMessage(), "Failed to download the whole series");
}

// ---- Retrieve -------------------------------------------------------------------

TEST_F(dcmFinderTest, DownloadBlinksTurnsRedAndEndsWhiteWithTheFilesInTheirFolder)
{
    ArchivePeer* archive = Archives::get(ArchivePeer::Kind::orthanc);
    ASSERT_NE(archive, nullptr);
    storetest::NotificationLog log({NSUI::NOTIFY_DCM_GET_FAILED, NSUI::NOTIFY_APP_MESSAGE});
    open();
    fill(*archive, archive->aeTitle, "");
    search();
    ASSERT_TRUE(rowsSettle(8));
    const int index = firstSeriesRow();
    cocos2d::ui::Button* button = downloadButton(index);
    ASSERT_NE(button, nullptr);
    tap(button);
    EXPECT_TRUE(row(index)->requested);
    EXPECT_GT(button->getNumberOfRunningActions(), 0) << "the pressed button does not blink";
    // Pressed again while the row is still requested. The count of begun retrieves below shows
    // that this press had no effect.
    tap(button);
    // Waits for the begin as well as for the freed row, since requested alone does not tell
    // whether a retrieve ever ran.
    ASSERT_TRUE(until([&]() { return log.count(NSUI::NOTIFY_DCM_GET_FAILED) > 0 && !row(index)->requested; },
                      "the retrieve to begin and end"));
    EXPECT_EQ(log.count(NSUI::NOTIFY_DCM_GET_FAILED), 1u) << "the second press started another retrieve";
    EXPECT_EQ(button->getColor(), cocos2d::Color3B::WHITE);
    EXPECT_EQ(button->getOpacity(), 255);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0);

    const std::string folder = downloadFolder() + row(index)->seriesInstanceUID + "/";
    // Each series was loaded with a single instance, so its folder must hold exactly one file.
    EXPECT_EQ(storetest::filesBelow(folder).size(), 1u) << folder;
    // The message with the folder may arrive after the row has been freed, so it gets a wait of
    // its own.
    ASSERT_TRUE(until([&]() { return log.count(NSUI::NOTIFY_APP_MESSAGE) > 0; }, "2026 with the series folder"));
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), folder), log.texts.end()) << "no 2026 names " << folder;
}

// The state of a download lives in the row's data. It has to be reset even when no cell exists to
// show it, or the row would refuse every later press.
TEST_F(dcmFinderTest, RowOutOfSightIsFreedWhenItsRetrieveEnds)
{
    ArchivePeer* archive = Archives::get(ArchivePeer::Kind::orthanc);
    ASSERT_NE(archive, nullptr);
    storetest::NotificationLog log({NSUI::NOTIFY_DCM_GET_PROGRESS});
    open();
    fill(*archive, archive->aeTitle, "");
    search();
    ASSERT_TRUE(rowsSettle(8));
    // Each study is followed by its series, so the last row is a series and the first to fall out
    // of a shortened list.
    const int index = finder->getList()->getRowCount() - 1;
    ASSERT_FALSE(row(index)->studyRow);
    tap(downloadButton(index));
    ASSERT_TRUE(row(index)->requested);
    // The row leaves the sight before any report comes.
    const cocos2d::Size full = finder->getList()->getContentSize();
    // A height of 60 leaves no room for the last row. The step lets the list drop the cell, which
    // is checked before the wait.
    finder->getList()->setContentSize(cocos2d::Size(full.width, 60));
    loop.step();
    ASSERT_EQ(finder->getList()->cellAtIndex(index), nullptr) << "the row is still in sight";
    ASSERT_TRUE(until([&]() { return !row(index)->requested && !row(index)->downloading; },
                      "the unseen row to be freed"));

    finder->getList()->setContentSize(full);
    // Builds the cells again from the row data, so the button fetched next shows what the data
    // says and not what it looked like when pressed.
    finder->getList()->reloadData();
    loop.step();
    cocos2d::ui::Button* button = downloadButton(index);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0);
    EXPECT_EQ(button->getColor(), cocos2d::Color3B::WHITE);
    tap(button);
    EXPECT_TRUE(row(index)->requested) << "the freed row refuses a new download";
}

TEST_F(dcmFinderTest, BlockedDownloadFolderRetrievesNothing)
{
    ArchivePeer* archive = Archives::get(ArchivePeer::Kind::orthanc);
    ASSERT_NE(archive, nullptr);
    // A plain file stands where the download folder should be, so the folder cannot be created.
    ASSERT_TRUE(testing_support::writeFile(writable() + "tmp/dicomdown", "not a folder"));
    open();
    fill(*archive, archive->aeTitle, "");
    search();
    ASSERT_TRUE(rowsSettle(8));
    const int index = firstSeriesRow();
    clearMessage();
    tap(downloadButton(index));
    EXPECT_EQ(shownMessage(), "Failed to create buffer");
    // The press has to stop before anything is queued, so the retriever's list stays empty.
    EXPECT_EQ(service()->getRetriever().getListSize(), 0);
    EXPECT_TRUE(row(index)->requested) << "the row stays requested while the screen is open";
}

// ---- Closing -------------------------------------------------------------------

TEST_F(dcmFinderTest, ClosesByButtonAndBackKeyAndSurvivesReleaseWithoutCleanup)
{
    open();
    tap(finder->getPanel()->getChildByName("btn_back"));
    loop.step(2);
    EXPECT_EQ(openWindows(), 0u) << "the pop-up window stayed";

    open();
    input->keyDown(kEscapeKey);
    input->keyUp(kEscapeKey);
    loop.step(2);
    EXPECT_EQ(openWindows(), 0u) << "the back key left the pop-up";

    // Built by hand, since no window or scene does it. The extra reference keeps it alive until
    // the release below.
    dcmFinder* loose = dcmFinder::create();
    loose->retain();
    loose->build();
    NSUI::NSListView* list = loose->getList();
    // The list has to outlive its finder, so that its delegate can be inspected afterwards.
    list->retain();
    loose->release();
    auto* record = findSeriesRecord::create();
    auto* data = new NSUI::NSNotificationData();
    data->setObject(record);
    // Posted after the release. If the finder were still registered as an observer, this would be
    // delivered to an object that is gone.
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_FIND_SERIES_ROW, data, nullptr, true);
    data->release();
    loop.step(3);
    // The list must no longer point at the finder, because reloadData() asks its delegate for the
    // rows.
    EXPECT_EQ(list->delegate, nullptr);
    list->reloadData();
    list->release();
}

// ---- What a user sees ------------------------------------------------------------

TEST_F(dcmFinderTest, PopUpShowsStudiesSeriesAndARedDownload)
{
    ArchivePeer* archive = Archives::get(ArchivePeer::Kind::orthanc);
    ASSERT_NE(archive, nullptr);
    open();
    fill(*archive, archive->aeTitle, "Berg");
    search();
    ASSERT_TRUE(rowsSettle(8));
    // A retrieve held by a silent node, reported as begun.
    dcmtest::SilentListener silent;
    // The retrieve uses the node in the fields at the time of the press, so only the port changes
    // between the query and the download.
    type("editPort", std::to_string(silent.port()));
    // The second series of the first study. The row after it is a series too and serves as the
    // idle one for comparison.
    const int index = firstSeriesRow() + 1;
    tap(downloadButton(index));
    // The silent node never answers, so the begin of the retrieve is reported by hand.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_FAILED,
                                                                      row(index)->seriesInstanceUID, nullptr, true);
    cocos2d::ui::Button* button = downloadButton(index);
    // The blinking changes the opacity, and a half faded button would mix its red with the ground
    // behind it. The picture is taken only at 255.
    ASSERT_TRUE(loop.runUntil([&]() { return row(index)->downloading && button->getOpacity() == 255; }, 240,
                              "the red button at full opacity"));
    // Put back, so the picture shows the archive's port and not that of the silent node.
    type("editPort", std::to_string(archive->port));

    expectTextsInside(finder->getList());
    const std::string path = writePicture("dcmFinderPopUp.png");
    // The picture is written first, since it also leaves the image that the pixels below are read
    // from.
    ASSERT_NE(lastImage, nullptr);
    const cocos2d::Vec2 at = centreOf(button);
    // Beside the title, on the button's ground: red while downloading, white when idle.
    const cocos2d::Color4B red = OffscreenDirector::pixelAt(*lastImage, int(at.x) - 38, int(at.y));
    EXPECT_GT(red.r, 150) << path;
    EXPECT_LT(red.g, 60) << path;
    // The next row was never pressed. It shows that the red belongs to one row and not to the
    // whole list.
    const cocos2d::Vec2 idle = centreOf(downloadButton(index + 1));
    const cocos2d::Color4B white = OffscreenDirector::pixelAt(*lastImage, int(idle.x) - 38, int(idle.y));
    EXPECT_GT(white.g, 200) << "the idle button is not white in " << path;
}

} // namespace
