// test-labels: gl
// The program as a new user meets it, end to end: the real delegate launched
// over a 1600 x 900 offscreen window (the size scripts/run shows), driven by
// touches, wheel notches and typed text through the window's own input road,
// with the store, the DICOM peers and the online service all real and on
// loopback. Each step is checked, then its screen is written as a PNG
// ("01-launch.png", ...) into the test's writable folder for a person to open.
// Expected numbers come from the files through journey_expected.py, never
// from our own reader.
#include "AppDelegate.h"
#include "AppWindowRect.h"

#include "AppConfig.h"
#include "adsApplication.h"
#include "statApplication.h"

#include "patientList.h"
#include "studyList.h"

#include "imageViewerPC.h"
#include "dcmFinder.h"
#include "dcmSend.h"
#include "shareTo.h"
#include "quickTool.h"

#include "dataService.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "KeyViewProperty.h"
#include "ROIData.h"
#include "isROIManager.h"
#include "isViewer.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "isViewerMulti.h"

#include "NSActivity.h"
#include "NSDataManager.h"
#include "NSHttpClient.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSListView.h"
#include "NSMenu.h"
#include "NSResponseWindow.h"
#include "NSTableView.h"
#include "NSTextField.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"

#include "ArchivePeer.h"
#include "ChildProcess.h"
#include "PrivateXServer.h"
#include "ResidentPython.h"
#include "FileBytes.h"
#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "LogCapture.h"
#include "LoopbackPort.h"
#include "OffscreenDirector.h"
#include "ScopedEnvironment.h"
#include "StorescpPeer.h"
#include "TempDir.h"
#include "TestPaths.h"
#include "UserDefaultStoreTest.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Ref.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <stdlib.h>

// Last: Xlib defines macros (None, Bool, Status, ...) that other headers' names collide with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using cocos2d::Size;
using cocos2d::Vec2;
using testing_support::OffscreenDirector;

namespace {

// Default limit for until(), in milliseconds. Waits for loading and sending pass 60000, waits for
// a label or badge that should come quickly pass 5000.
constexpr int kWaitMs = 30000;
const Size kWindow(1600, 900);

// The text must hold no single quote of its own, since that would end the quoting early in the
// shell.
std::string quote(const std::string& text)
{
    return "'" + text + "'";
}

// Collects what the command writes to standard output; a caller that wants error text as well
// appends 2>&1. The exit status is dropped and a failed start gives an empty string, so callers
// judge by the text.
std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t read = 0;
    // fread returns 0 at the end of the pipe. Appending by length keeps a short last block exact
    // and lets zero bytes through.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, read);
    }
    pclose(pipe);
    return out;
}

// True for exit status 0 alone. The redirection is added to the end of the text, so in a chain
// joined by && it silences the last command and not the ones before it.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Hears the application events the journey waits for, in order.
class Heard : public cocos2d::Ref
{
public:
    // Registers one observer per id, all writing to the same list, so events of different ids keep
    // their order of arrival. The callbacks hold a bare pointer to this object: stop() has to run
    // before the last release.
    explicit Heard(const std::vector<unsigned int>& ids, void* scope = nullptr)
    {
        for (unsigned int id : ids) {
            NSUI::NSNotificationCenter::getInstance()->addObserver(
                this, scope,
                [this](cocos2d::Ref*, unsigned int heard, NSUI::NSNotificationData* data) {
                    // A notification without data is stored as 0 and an empty text, so readers
                    // need no null check.
                    events.push_back({heard, data != nullptr ? data->getIntValue() : 0,
                                      data != nullptr ? data->getStringValue() : std::string()});
                },
                id);
        }
    }
    void stop() { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }

    struct Event
    {
        unsigned int id;
        int intValue;
        std::string text;
    };
    size_t count(unsigned int id) const
    {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [id](const Event& e) { return e.id == id; }));
    }
    // Searches from the newest event back and gives null when the id was not heard. The pointer
    // leads into the vector, so read it at once: the next event may move the storage.
    const Event* last(unsigned int id) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->id == id) {
                return &*it;
            }
        }
        return nullptr;
    }
    std::vector<Event> events;
};

// The texture cache hands out one texture per image path, so comparing pointers tells whether the
// button wears that picture. A node that is no button, or an image that cannot be loaded, counts
// as not showing it.
bool buttonShows(cocos2d::Node* node, const std::string& image)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(node);
    cocos2d::Texture2D* wanted = cocos2d::Director::getInstance()->getTextureCache()->addImage(image);
    return button != nullptr && wanted != nullptr && button->getRendererNormal()->getTexture() == wanted;
}

// Names only, sorted, without descending into subfolders. A missing folder gives the same empty
// list as an empty one, so a caller can list a folder before the program has made it.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    if (std::filesystem::exists(folder, ignored)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A local network of one adapter, 127.0.0.2/30: the send screen offers its
// input row, and the subnet holds no other host.
NSUI::LocalNetworkSource journeyNetwork()
{
    return []() {
        NSUI::LocalNetworkSnapshot snapshot;
        snapshot.adaptersFound = true;
        snapshot.hostNameFound = true;
        snapshot.hostName = "journeyhost";
        snapshot.adapters.push_back({"veth0", "127.0.0.2", "255.255.255.252"});
        return snapshot;
    };
}

// Holds the program and its surroundings for one test. The series are made once per suite; SetUp
// points the process-wide settings at loopback and empties the store, launch() opens the window
// and starts the delegate, and TearDown puts the settings back. The launched and exited flags tell
// TearDown whether the program still has to be ended, so a test may stop at any failed assertion.
class glenarchJourneyTest : public testing_support::UserDefaultStoreTest
{
protected:
    // A failure is only recorded in made, which SetUp then asserts, so the test reports it itself.
    static void SetUpTestSuite()
    {
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        const std::string root = sources().path();
        testing_support::ResidentPython& python = testing_support::ResidentPython::getInstance();
        // Alpha gets 40 images of 256 x 256, Beta 24 of 128 x 128; later row counts and database
        // totals rest on these numbers. The && chain zips Beta only once both series exist.
        made = python.run(tool, {root + "/alpha", "40", "256", "Journey^Alpha", "JALPHA01"}).succeeded() &&
               python.run(tool, {root + "/beta", "24", "128", "Journey^Beta", "JBETA01"}).succeeded() &&
               run("cd " + quote(root + "/beta") + " && zip -q -r " + quote(root + "/beta.zip") + " .");
    }

    // A function-local static: the folder is made at the first call and shared until the process
    // ends, so the series made for the suite are there for each test.
    static testing_support::TempDir& sources()
    {
        static testing_support::TempDir dir;
        return dir;
    }

    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(made) << "the journey's series could not be made";
        testing_support::HeadlessDirector::reset();
        cocos2d::Ref::enableCheckMemory();
        liveBefore = cocos2d::Ref::getLiveObjectCount();
        // The server has to run before its URL goes into the environment, and both have to be
        // ready before launch() starts the delegate.
        ASSERT_TRUE(server.start());
        environment.set(AppConfig::kServiceUrlVariable, server.url("").c_str());
        environment.set(AppDelegate::kTraceVariable, "1");
        // A real device that plays into a file, so that sounds do play.
        environment.set("SDL_AUDIODRIVER", "disk");
        environment.set("SDL_DISKAUDIOFILE", (sources().path() + "/sound.raw").c_str());
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // The sniffer binds the address the network source claims, so that
        // its own pings to the rest of the subnet never come back to it.
        NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.2");
        // This port and the sweep port are static settings that outlive the test object, so
        // TearDown sets the defaults again.
        dicomDB::setServerPort("0");
        dataService::setSweepPort(std::to_string(testing_support::freePort()));
        // The setter returns the source it replaces; TearDown needs it to undo the change.
        previousNetwork = NSUI::setLocalNetworkSource(journeyNetwork());
        writable = cocos2d::FileUtils::getInstance()->getWritablePath();
        // The journey checks absolute numbers, such as one favourite of a type or 48 images in
        // total. A store left by an earlier run would falsify them.
        std::filesystem::remove_all(writable + "lh");
        for (const std::string& name : entriesOf(writable)) {
            // Old screenshots go here and not in TearDown, so the pictures of the last run stay
            // for viewing. The length test guards the suffix comparison against names shorter than
            // ".png".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                std::filesystem::remove(writable + name);
            }
        }
    }

    // Runs after a failed assertion as well, so it copes with a test that stopped anywhere: no
    // observer yet, no window, or a program already ended.
    void TearDown() override
    {
        // Done before the exit below, because stop() goes through the notification centre, which
        // the exit takes down. Null here means that launch() did not get that far or that step 16
        // has already released it.
        if (heard != nullptr) {
            heard->stop();
            heard->release();
            heard = nullptr;
        }
        if (launched && !exited) {
            exitApplication();
        }
        // The input was built on the loop's view, so it goes before the loop.
        input.reset();
        loop.reset();
        testing_support::HeadlessDirector::reset();
        cocos2d::FileUtils::getInstance()->setFileDialogHandler(nullptr);
        NSUI::setLocalNetworkSource(previousNetwork);
        NSUI::sniffer::setNextInstanceAddress(NSUI::sniffer::kPort, "0.0.0.0");
        dicomDB::setServerPort(dicomDB::kDefaultServerPort);
        dataService::setSweepPort(dataService::kDefaultSweepPort);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        UserDefaultStoreTest::TearDown();
    }

    // The order matters: the window first, then the input on its view, then the delegate, which
    // builds its first scene in that window.
    void launch()
    {
        loop.emplace(kWindow);
        ASSERT_TRUE(loop->isReady()) << "no offscreen GL window";
        input = std::make_unique<testing_support::HeadlessInput>(loop->view());
        ASSERT_TRUE(application.applicationDidFinishLaunching());
        // Set only after a successful start, so TearDown does not run the exit sequence on a
        // program that never came up.
        launched = true;
        // Registered once the start has returned, so an event posted during it is not recorded;
        // the waits on this object count on events that come in later frames.
        heard = new Heard({NSUI::NOTIFY_PEER_COUNT, NSUI::NOTIFY_SERIES_LOADED, NSUI::NOTIFY_APP_MESSAGE,
                           NSUI::NOTIFY_FILE_PICKED});
    }

    // What Application::run does when its loop ends.
    void exitApplication()
    {
        // The scenes are purged before applicationWillExit, so the screens are gone before step 16
        // looks for the services' remains. Setting exited keeps TearDown from running the sequence
        // twice.
        cocos2d::Director* director = cocos2d::Director::getInstance();
        director->end();
        director->purgeScenes();
        application.applicationWillExit();
        exited = true;
    }

    ::testing::AssertionResult until(const std::function<bool()>& predicate, const std::string& what,
                                     int timeoutMs = kWaitMs)
    {
        return loop->waitUntil(predicate, timeoutMs, what);
    }

    // Draws a frame and writes it into the writable folder.
    void snapshot(const std::string& name)
    {
        // The image stays in the frame member, and pixel() reads from it. A colour check therefore
        // sees the last snapshot and not the present screen.
        frame = loop->drawAndRead();
        ASSERT_NE(frame, nullptr) << "no frame for " << name;
        OffscreenDirector::writePng(*frame, name);
    }
    cocos2d::Color4B pixel(const Vec2& at) const
    {
        // The cast cuts the fraction off: 640.9 reads column 640.
        return OffscreenDirector::pixelAt(*frame, static_cast<int>(at.x), static_cast<int>(at.y));
    }

    cocos2d::Scene* running() const { return cocos2d::Director::getInstance()->getRunningScene(); }

    // Looks at the scene's direct children only and returns the first of the wanted type. A null
    // scene or no match gives null, which lets waits ask before the screen has come.
    template <class T>
    T* onScene(cocos2d::Scene* scene) const
    {
        if (scene == nullptr) {
            return nullptr;
        }
        for (cocos2d::Node* child : scene->getChildren()) {
            if (auto* found = dynamic_cast<T*>(child)) {
                return found;
            }
        }
        return nullptr;
    }

    // Null while another screen, such as the viewer, is the running scene.
    patientList* patients() const { return onScene<patientList>(running()); }

    // Gives -1 both for an unknown name and when the patient list is not running. An index holds
    // only until the list changes, which is why callers ask again for each use: a new import can
    // push the others down.
    int rowOf(const std::string& name) const
    {
        patientList* list = patients();
        for (int i = 0; list != nullptr && i < list->rowCount(); ++i) {
            if (list->rowAt(i)->name == name) {
                return i;
            }
        }
        return -1;
    }
    // A missing row gives an empty text, so a wait for the counts also waits for the row. Alpha,
    // with one study, one series and 40 images, reads "1-1-40".
    std::string countsOf(const std::string& name) const
    {
        const int index = rowOf(name);
        return index < 0 ? std::string() : patients()->rowAt(index)->counts();
    }

    // Half the content size is a point in the node's own space; the conversion then applies
    // position, anchor and scale of the node and its parents. A node of 100 x 40 is hit at its
    // local (50, 20).
    static Vec2 centreOf(cocos2d::Node* node)
    {
        const Size size = node->getContentSize();
        return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
    }

    // A point of a table's row, x from its left (negative: from its right).
    static Vec2 rowPoint(NSUI::NSListView* table, int index, float x)
    {
        NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
        EXPECT_NE(cell, nullptr) << "row " << index << " is not in sight";
        // A function with a return value cannot use ASSERT, so the failure is noted and the origin
        // returned.
        if (cell == nullptr) {
            return Vec2::ZERO;
        }
        const float width = table->getContentSize().width;
        // In a table 1600 wide, x = 100 stays 100 and x = -20 becomes 1580, close to the right
        // end.
        return cell->convertToWorldSpace(Vec2(x >= 0 ? x : width + x, cell->getSize().height / 2));
    }

    // The frames after the tap let the program act on it. Callers that want to see a state which
    // soon passes ask for a single frame.
    void tapAt(const Vec2& at, int frames = 2)
    {
        input->tap(at);
        loop->step(frames);
    }

    void tapNode(cocos2d::Node* node, int frames = 2)
    {
        // A failed ASSERT leaves this helper only; the caller runs on with its next statement.
        ASSERT_NE(node, nullptr);
        tapAt(centreOf(node), frames);
    }

    // Rows of the store's database.
    NSUI::NSDBDataModel query(const std::string& sql)
    {
        // Opens the file anew for each question and closes it again, beside the running program's
        // own use of it. If it cannot be opened the model stays empty, so callers see no rows.
        NSUI::NSDBDataModel rows;
        NSUI::NSDBUtil db;
        if (db.open((writable + "lh/dicom/dicomDB").c_str())) {
            db.select(sql, rows);
            db.close();
        }
        return rows;
    }
    // A missing label and a hidden one both give an empty text, which no expected count equals.
    std::string favouriteBadge(cocos2d::Node* screen) const
    {
        auto* label = dynamic_cast<cocos2d::Label*>(screen->findChildByName("favoriteNodes"));
        return label != nullptr && label->isVisible() ? label->getString() : std::string();
    }

    // The favourites badge's disc lies whole inside the window.
    void expectBadgeInside(cocos2d::Node* screen)
    {
        cocos2d::Node* disc = screen->findChildByName("favoriteNodesBK");
        ASSERT_NE(disc, nullptr);
        // A bounding box is given in the parent's coordinates, so its corners are converted
        // through the parent and not through the disc itself.
        const cocos2d::Rect box = disc->getBoundingBox();
        const Vec2 low = disc->getParent()->convertToWorldSpace(box.origin);
        const Vec2 high = disc->getParent()->convertToWorldSpace(Vec2(box.getMaxX(), box.getMaxY()));
        EXPECT_TRUE(low.x >= 0 && low.y >= 0 && high.x <= kWindow.width && high.y <= kWindow.height)
            << "the badge runs out of the window: " << low.x << "," << low.y << " to " << high.x << "," << high.y;
    }

    // A drag to the right from the row's left fifth opens its swipe menu;
    // then the menu's button of that name.
    void tapRowMenu(int index, const std::string& name, int framesAfter = 3)
    {
        NSUI::NSListView* table = patients()->getTable();
        // The drag starts 40 points from the left and goes right in ten moves of 30, 300 points in
        // all.
        const Vec2 start = rowPoint(table, index, 40.0f);
        input->touchDown(start);
        for (int step = 1; step <= 10; ++step) {
            input->touchMove(start + Vec2(30.0f * step, 0.0f));
            // One frame per move, so the table sees a drag that grows and not a single jump.
            loop->step();
        }
        input->touchUp(start + Vec2(300.0f, 0.0f));
        // Gives the row time to settle with its menu open; the button's position is read only
        // after that.
        loop->step(40);
        NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
        ASSERT_NE(cell, nullptr);
        cocos2d::Node* menu = cell->getChildByName(NSUI::NSTableView::kLeftMenuName);
        ASSERT_NE(menu, nullptr) << "no swipe menu on row " << index;
        cocos2d::Node* button = menu->findChildByName(name);
        ASSERT_NE(button, nullptr) << "no \"" << name << "\" in the swipe menu";
        tapNode(button, framesAfter);
    }

    // A second press on a button of the row's open swipe menu.
    void tapMenuButtonAgain(int index, const std::string& name, int framesAfter = 3)
    {
        // Finds cell, menu and button again without a new drag, so it also proves that the first
        // press left the menu open.
        NSUI::NSTableViewCell* cell = patients()->getTable()->cellAtIndex(index);
        ASSERT_NE(cell, nullptr);
        cocos2d::Node* menu = cell->getChildByName(NSUI::NSTableView::kLeftMenuName);
        ASSERT_NE(menu, nullptr) << "the swipe menu of row " << index << " closed";
        cocos2d::Node* button = menu->findChildByName(name);
        ASSERT_NE(button, nullptr) << "no \"" << name << "\" in the swipe menu";
        tapNode(button, framesAfter);
    }

    // The send screen's input row, retyped as a user would, then its send button.
    void sendTo(dcmSend* screen, const std::string& address)
    {
        // Row 1 of the node list is the input row; index 0 is a different row.
        NSUI::NSTableViewCell* row = screen->getNodeList()->cellAtIndex(1);
        ASSERT_NE(row, nullptr);
        auto* field = dynamic_cast<NSUI::NSTextField*>(row->getChildByTag(dcmSend::kInputFieldTag));
        ASSERT_NE(field, nullptr) << "no input row";
        tapNode(field, 1);
        // Two limits end the loop: the text's length at the start and the caret reaching the
        // front. The first keeps a field that ignores the deletion from looping for ever.
        for (size_t left = field->getString().size(); left > 0 && field->getCaretIndex() > 0; --left) {
            field->deleteBackward();
        }
        // Anything left over would become part of the address typed next.
        ASSERT_EQ(field->getString(), "");
        input->view()->handleTextInput(address.c_str());
        loop->step();
        cocos2d::Node* send = row->getChildByName(dcmSend::kInputSendName);
        ASSERT_NE(send, nullptr);
        // Checked after typing, since a tap on a hidden button would only show up later as a
        // missing task row.
        ASSERT_TRUE(send->isVisible());
        tapNode(send, 2);
    }

    // Walks from cell to layout to label and gives "<no cell>" when a link is missing. That makes
    // it usable in a wait before the row exists, and readable in the failure text.
    static std::string taskRatio(dcmSend* screen, int index)
    {
        NSUI::NSTableViewCell* cell = screen->getTaskList()->cellAtIndex(index);
        cocos2d::Node* layout = cell != nullptr ? cell->getChildByName("dcmNodeSendInfo.csb") : nullptr;
        auto* label = layout != nullptr ? dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName("ratio")) : nullptr;
        return label != nullptr ? label->getString() : "<no cell>";
    }

    // The SOP instance UIDs of a patient's stored images, sorted.
    std::vector<std::string> storedUids(const std::string& name)
    {
        // Follows the joins from image over series and study up to the patient. The name is pasted
        // between double quotes, so it must not contain one. An image stored twice appears twice,
        // so comparing the whole list also finds duplicates.
        NSUI::NSDBDataModel rows = query("select image.imageUID from image join series on image.seriesID=series.ID "
                                         "join study on series.studyID=study.ID join patient on "
                                         "study.patientID=patient.ID where patient.name=\"" + name + "\"");
        std::vector<std::string> uids;
        for (int i = 0; i < rows.getRowCount(); ++i) {
            uids.push_back(rows.getValue(i, 0));
        }
        std::sort(uids.begin(), uids.end());
        return uids;
    }

    // Cuts the step label out of the captured log, in logged order: "lifecycle: exit step 3" gives
    // "3". The lines come only with the trace variable that SetUp sets.
    std::vector<std::string> tracedSteps(const std::string& phase) const
    {
        std::vector<std::string> steps;
        const std::string prefix = "lifecycle: " + phase + " step ";
        for (const std::string& line : capture.lines()) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                steps.push_back(line.substr(prefix.size()));
            }
        }
        return steps;
    }

    // The first value of the first row. No row, or a database that did not open, gives an empty
    // text, which differs from the "0" of a count.
    std::string single(const std::string& sql)
    {
        NSUI::NSDBDataModel rows = query(sql);
        return rows.getRowCount() > 0 ? rows.getValue(0, 0) : std::string();
    }

    // The 2D pane of that viewer type and its rectangle in the window.
    isImageSDK::isViewerImage* paneOfType(imageViewerPC* screen, int type, cocos2d::Rect* rect = nullptr)
    {
        // Returns the first match over all slots, or null while the panes are still being built.
        for (const auto& entry : screen->getViewer()->getSlots()) {
            for (isImageSDK::KeyViewProperty* slot : entry.second) {
                auto* pane = dynamic_cast<isImageSDK::isViewerImage*>(slot->getViewer());
                // A slot holds either a 2D pane directly or a browser around several; for a
                // browser its focused pane is taken. The type compared below is the slot's in both
                // cases.
                if (pane == nullptr) {
                    isImageSDK::isViewerBrowser* browser = isImageSDK::isViewerMulti::browserOf(slot);
                    pane = browser != nullptr ? browser->getFocusedPane() : nullptr;
                }
                if (pane != nullptr && slot->getViewerType() == type) {
                    if (rect != nullptr) {
                        *rect = cocos2d::Rect(pane->convertToWorldSpace(Vec2::ZERO), pane->getContentSize());
                    }
                    return pane;
                }
            }
        }
        return nullptr;
    }

    // The window point over a world point of the pane's focal plane, from
    // three points the pane unprojects (its view is a plane's affine map).
    static Vec2 windowPointOf(isImageSDK::isViewerImage* pane, const cocos2d::Vec3& world, const Vec2& near)
    {
        // dx and dy are the world's change per window point. At 0.5 mm a point, with dx = (0.5, 0,
        // 0) and dy at right angles to it, a target 5 mm along dx gives p = 2.5, q = 0, a = c =
        // 0.25 and det = 0.0625, hence 2.5 x 0.25 / 0.0625 = 10 points to the right of near.
        cocos2d::Vec3 o, ex, ey;
        pane->windowToFocalPlane(near, o);
        pane->windowToFocalPlane(near + Vec2(10, 0), ex);
        pane->windowToFocalPlane(near + Vec2(0, 10), ey);
        // The samples lie ten points apart and are scaled down afterwards, so float rounding in
        // the unprojected positions weighs less than with neighbouring points.
        const cocos2d::Vec3 dx = (ex - o) * 0.1f;
        const cocos2d::Vec3 dy = (ey - o) * 0.1f;
        const cocos2d::Vec3 d = world - o;
        // Least squares in the plane spanned by dx and dy.
        const float a = dx.dot(dx), b = dx.dot(dy), c = dy.dot(dy);
        const float p = d.dot(dx), q = d.dot(dy);
        // Not zero as long as dx and dy are not parallel. A part of d that stands off the plane
        // drops out of p and q, so the result is the nearest point in the plane.
        const float det = a * c - b * b;
        return near + Vec2((p * c - q * b) / det, (q * a - p * b) / det);
    }

    // A hidden node ends the walk, because its children are not drawn either. What lies outside
    // the window or under another node is still collected.
    static void collectTexts(cocos2d::Node* node, std::vector<std::string>& out)
    {
        if (!node->isVisible()) {
            return;
        }
        if (auto* label = dynamic_cast<cocos2d::Label*>(node)) {
            out.push_back(label->getString());
        }
        // A ui::Text keeps its inner label among the protected children, which getChildren()
        // leaves out, so it is read here and its text is not collected twice.
        if (auto* text = dynamic_cast<cocos2d::ui::Text*>(node)) {
            out.push_back(text->getString());
        }
        for (cocos2d::Node* child : node->getChildren()) {
            collectTexts(child, out);
        }
    }
    // The shown texts that contain part.
    std::vector<std::string> textsWith(const std::string& part) const
    {
        // Searches the running scene, which must exist. A text with several lines counts as one
        // entry, so part may itself contain line breaks.
        std::vector<std::string> all;
        std::vector<std::string> found;
        collectTexts(running(), all);
        for (const std::string& text : all) {
            if (text.find(part) != std::string::npos) {
                found.push_back(text);
            }
        }
        return found;
    }

    // The measurements of that kind in the registry.
    static std::vector<isImageSDK::ROIData*> measurements(int kind)
    {
        std::vector<isImageSDK::ROIData*> found;
        // Asks for an existing registry only, so the check does not create one. The pointers still
        // belong to the registry and hold until the measurement is removed.
        if (isImageSDK::isROIManager* rois = isImageSDK::isROIManager::getInstanceIfExists()) {
            for (isImageSDK::ROIData* roi : rois->getObjects()) {
                if (roi->getKind() == kind) {
                    found.push_back(roi);
                }
            }
        }
        return found;
    }

    // One command line argument per point, such as "-102.000000,12.500000,102.000000"; six
    // decimals keep the text well below the size of a pixel.
    static std::string worldText(const cocos2d::Vec3& p)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), "%.6f,%.6f,%.6f", p.x, p.y, p.z);
        return buffer;
    }

    // The line "key=value" of the expectation script's answer for the points.
    std::string expected(const std::string& command, const std::vector<cocos2d::Vec3>& points, const std::string& key)
    {
        // The script gets Alpha's folder, the command and then the points, and answers in lines of
        // key=value.
        std::vector<std::string> arguments = {sources().path() + "/alpha", command};
        for (const cocos2d::Vec3& p : points) {
            arguments.push_back(worldText(p));
        }
        const std::string out = testing_support::ResidentPython::getInstance()
                                    .run(testing_support::sourceDir() + "/tests/app/journey_expected.py", arguments)
                                    .output;
        std::istringstream lines(out);
        std::string each;
        while (std::getline(lines, each)) {
            // The "=" is part of the comparison, so a key does not match a longer one that starts
            // the same way.
            if (each.compare(0, key.size() + 1, key + "=") == 0) {
                std::string value = each.substr(key.size() + 1);
                // An answer has to fit on one line, so the script writes "|" where the program's
                // label breaks the line.
                std::replace(value.begin(), value.end(), '|', '\n');
                return value;
            }
        }
        ADD_FAILURE() << "the script gave no " << key << ":\n" << out;
        return "";
    }

    // Static because the suite's set-up runs before there is a fixture object.
    static bool made;
    // Members are destroyed in reverse order of declaration, so the delegate further down goes
    // before the server and the environment it was launched with.
    testing_support::ScopedEnvironment environment;
    testing_support::HttpTestServer server;
    testing_support::LogCapture capture;
    // Empty until launch(), since SetUp first has to prepare what the program reads at its start.
    std::optional<OffscreenDirector> loop;
    std::unique_ptr<testing_support::HeadlessInput> input;
    // The latest snapshot, read by pixel().
    std::unique_ptr<cocos2d::Image> frame;
    AppDelegate application;
    // Held by the reference from new; whoever releases it also sets it to null, so that TearDown
    // does not release it again.
    Heard* heard = nullptr;
    std::vector<std::string> savedSearchPaths;
    NSUI::LocalNetworkSource previousNetwork;
    std::string writable;
    // Count of live engine objects before the program starts; step 16 compares against it.
    size_t liveBefore = 0;
    bool launched = false;
    bool exited = false;
};

bool glenarchJourneyTest::made = false;

} // namespace

// Sixteen steps share one running program, each building on what the earlier ones left. Alpha is
// imported in step 2, measured in 4 to 10, sent away in 12, deleted in 13 and fetched back in 14;
// Beta comes in with step 3 and is shared in 15. ASSERT guards what later steps need, EXPECT
// checks results they can do without. Moving or dropping a step changes the counts expected
// further down.
TEST_F(glenarchJourneyTest, AUsersWayThroughTheWholeProgram)
{
    const std::unique_ptr<testing_support::StorescpPeer> storescpPeer = [] {
        // Debian's storescp leaves Nagle's algorithm on: each answer then
        // waits for our delayed acknowledgement, some 40 ms a file. Orthanc
        // keeps that default: step 14 watches its retrieve while it runs.
        testing_support::ScopedEnvironment noDelay;
        // The spawned storescp keeps its copy of the environment, while the variable ends with
        // this lambda, before Orthanc is started.
        noDelay.set("TCP_NODELAY", "1");
        return std::make_unique<testing_support::StorescpPeer>();
    }();
    testing_support::StorescpPeer& storescp = *storescpPeer;
    ASSERT_TRUE(storescp.ready) << "storescp did not start";
    testing_support::ArchivePeer orthanc(testing_support::ArchivePeer::Kind::orthanc);
    ASSERT_TRUE(orthanc.ready) << "Orthanc did not start";
    const std::string alpha = sources().path() + "/alpha";
    const std::string betaZip = sources().path() + "/beta.zip";

    // 1. Launch: the patient list, the example study, then the peer count.
    launch();
    loop->step(2);
    ASSERT_NE(patients(), nullptr) << "the first scene holds the patient list";
    // The example study must be in before the next steps: its 24 images are part of the totals
    // checked after the deletion.
    ASSERT_TRUE(until([this] { return countsOf("Example^Phantom") == "1-1-24"; }, "the example study's row"));
    ASSERT_TRUE(until([this] { return heard->count(NSUI::NOTIFY_PEER_COUNT) > 0; }, "the first peer count"));
    loop->step(2);
    EXPECT_EQ(heard->last(NSUI::NOTIFY_PEER_COUNT)->intValue, 0);
    EXPECT_TRUE(buttonShows(patients()->findChildByName("wifi"), "imgs/Wi-Fi-Green.png"));
    auto* peers = dynamic_cast<cocos2d::Label*>(patients()->findChildByName("activeNodes"));
    // The badge may be absent or just hidden; both mean that no number is shown.
    EXPECT_TRUE(peers == nullptr || !peers->isVisible()) << "no badge for no peer";
    snapshot("01-launch.png");

    // 2. Import a folder: the dialog answers a file inside Alpha's folder.
    const std::string chosen = alpha + "/" + entriesOf(alpha).front();
    // The handler keeps its own copy of the path and answers any question with it. It stays
    // installed until TearDown clears it.
    cocos2d::FileUtils::getInstance()->setFileDialogHandler(
        [chosen](const std::string&, cocos2d::FileUtils::FileDialogKind) { return chosen; });
    // The dialog names a single file, yet the row must reach 40 images: the import takes the
    // file's whole folder.
    tapNode(patients()->findChildByName("importImage"));
    ASSERT_TRUE(until([this] { return countsOf("Journey^Alpha") == "1-1-40"; }, "Alpha's row"));
    // A new import goes to the top. The next check relies on that, as it reads row 0.
    EXPECT_EQ(rowOf("Journey^Alpha"), 0);
    EXPECT_TRUE(patients()->rowAt(0)->newFiles);
    loop->step(5);
    snapshot("02-import-folder.png");

    // 3. Import a zip dropped on the window: the spinner while unpacking.
    application.onAppMessage(betaZip.c_str());
    // The wait ends at the first sight of the indicator, so the snapshot is taken while the
    // unpacking is still going on.
    ASSERT_TRUE(until([] { return NSUI::NSActivity::getInstanceIfShown() != nullptr; }, "the indicator"));
    snapshot("03-import-zip.png");
    ASSERT_TRUE(until([this] { return countsOf("Journey^Beta") == "1-1-24"; }, "Beta's row"));
    // Waited for separately, since the row may be there before the archive is finished with; only
    // then must the unpacking folder be empty.
    ASSERT_TRUE(until([this] { return patients()->pendingArchives() == 0; }, "the unpacking to be done"));
    EXPECT_EQ(entriesOf(writable + patientList::kUnzipFolder), std::vector<std::string>{});

    // 4. Open Alpha: the study list, its thumbnails, then the viewer.
    tapAt(rowPoint(patients()->getTable(), rowOf("Journey^Alpha"), -20.0f));
    ASSERT_TRUE(until([this] { return onScene<studyList>(running()) != nullptr; }, "the study list"));
    studyList* studies = onScene<studyList>(running());
    // Both conditions are needed: a first load must have finished and no further one may be under
    // way, or the rows could still change.
    ASSERT_TRUE(until([studies] { return studies->isLoaded() && !studies->isLoading(); }, "the studies"));
    NSUI::NSListView* table = studies->getStudyTable();
    // One row for the study and one below it for its only series.
    ASSERT_EQ(table->getRowCount(), 2);
    EXPECT_TRUE(studies->rowAt(0)->isStudy());
    ASSERT_TRUE(studies->rowAt(1)->isSeries());
    {
        NSUI::NSTableViewCell* cell = table->getItemCell(1);
        ASSERT_NE(cell, nullptr);
        auto* desc = dynamic_cast<cocos2d::ui::Text*>(
            cell->getChildByTag(studyList::kSeriesLayoutTag)->getChildByName("imageDesc"));
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->getString(), "256x256 of 40");
    }
    // The series row has two targets: a tap 100 points from the left brings up the thumbnails, one
    // 20 points from the right end opens the viewer.
    tapAt(rowPoint(table, 1, 100.0f));
    cocos2d::Node* studyRoot = studies->getChildByName("studyList");
    ASSERT_NE(studyRoot, nullptr);
    // Asks first whether the job has ended, then for each numbered view. A view that is missing or
    // hidden means not yet, so the wait goes on.
    const auto thumbnailsShown = [studies, studyRoot] {
        if (studies->isThumbnailJobRunning()) {
            return false;
        }
        for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
            cocos2d::Node* view = studyRoot->findChildByName("thrumb" + std::to_string(k));
            if (view == nullptr || !view->isVisible()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(until(thumbnailsShown, "six thumbnails"));
    loop->step(5);
    snapshot("04a-study-list.png");
    // A single frame, so that the observer below is in place before the loader posts its result.
    tapAt(rowPoint(table, 1, -20.0f), 1);
    imageViewerPC* viewer = onScene<imageViewerPC>(running());
    ASSERT_NE(viewer, nullptr) << "no viewer pushed from the series row's right end";
    // The loader posts 2000 to the screen's own scope.
    {
        auto* loaded = new Heard({NSUI::NOTIFY_SERIES_LOADED}, static_cast<void*>(viewer));
        const bool arrived =
            until([loaded] { return loaded->count(NSUI::NOTIFY_SERIES_LOADED) > 0; }, "the series to load", 60000);
        loaded->stop();
        // last() would give null without an event, so it is read only if one arrived. Observer and
        // object are let go before the assertion, which could leave the test at once.
        const int result = arrived ? loaded->last(NSUI::NOTIFY_SERIES_LOADED)->intValue : -1;
        loaded->release();
        ASSERT_TRUE(arrived) << "no 2000 for the series";
        EXPECT_NE(result, -1);
    }
    ASSERT_TRUE(until([viewer] { return viewer->getViewer() != nullptr; }, "the panes"));
    // A first pane while the volume's pixel file is written, then the mode's three.
    ASSERT_TRUE(until([this, viewer] { return paneOfType(viewer, 1) && paneOfType(viewer, 2) && paneOfType(viewer, 3); },
                      "the axial, sagittal and coronal panes", 60000));
    loop->step(10);
    snapshot("04-viewer.png");

    // 5. Scroll: five wheel notches over the axial pane, then the marker
    // pixel (row 0, column 0) read by a point measurement.
    cocos2d::Rect axialRect;
    // This pane and its middle serve as the reference for the points of steps 5 to 8.
    isImageSDK::isViewerImage* axial = paneOfType(viewer, 1, &axialRect);
    ASSERT_NE(axial, nullptr) << "no axial pane";
    const Vec2 axialMiddle(axialRect.getMidX(), axialRect.getMidY());
    cocos2d::Vec3 before, after;
    // The same window point is unprojected before and after the wheel, so the difference between
    // the two is the distance scrolled.
    ASSERT_TRUE(axial->windowToFocalPlane(axialMiddle, before));
    // wheel() carries no position, so the pointer has to stand over the axial pane first.
    input->mouseMove(axialMiddle);
    loop->step();
    for (int notch = 0; notch < 5; ++notch) {
        input->wheel(-1.0f);
        loop->step();
    }
    loop->step(3);
    ASSERT_TRUE(axial->windowToFocalPlane(axialMiddle, after));
    // The planes stand 2.5 mm apart along the world's y (the patient's z).
    EXPECT_NEAR(std::fabs(after.y - before.y), 5 * 2.5f, 0.01f) << "five notches, five slices";
    tapNode(viewer->findNamed("btnCmdPoint"));
    // Pixel (0, 0) of an axial slice of this series: its centre lies at
    // x = -102 mm, patient y = -102 mm, the world's z = +102 mm.
    // The pane fits the slice's pixel centres to its height, so that centre
    // lies on the pane's top edge: the tap goes a little inside the pixel.
    const Vec2 marker =
        windowPointOf(axial, cocos2d::Vec3(-102.0f, after.y, 102.0f), axialMiddle) + Vec2(0.6f, -0.6f);
    EXPECT_TRUE(axialRect.containsPoint(marker)) << "the marker pixel is in sight";
    tapAt(marker, 3);
    ASSERT_TRUE(until([this] { return !textsWith("Value:").empty(); }, "the point's label", 5000));
    // Exactly one point, so a tap that was counted twice would be noticed.
    ASSERT_EQ(measurements(isImageSDK::ROIData::kPoint).size(), 1u);
    const cocos2d::Vec3 pointAt = measurements(isImageSDK::ROIData::kPoint).front()->getPoint(0);
    // The script is asked about the point the program stored and not the one tapped, so a small
    // offset between the two does not matter.
    const std::string value = expected("value", {pointAt}, "value");
    const int markerIndex = std::atoi(expected("value", {pointAt}, "index").c_str());
    // The file's marker is -1024 plus the slice index: index 25 would read -999. A slice mixed up
    // with its neighbour is therefore off by one.
    EXPECT_EQ(value, std::to_string(-1024 + markerIndex)) << "the marker of the file at that position";
    ASSERT_EQ(textsWith("Value:").size(), 1u);
    const std::string pointLabel = textsWith("Value:").front();
    // Only the label's first line is compared, for example "Value:-999".
    EXPECT_EQ(pointLabel.substr(0, pointLabel.find('\n')), "Value:" + value) << pointLabel;
    loop->step(3);
    snapshot("05-scroll-point.png");

    // 6. Window and level: the "Abdomen" preset of the W/L menu.
    tapNode(viewer->findNamed("btnCmdWL"));
    auto* wlMenu = viewer->findNamed("windowLevelMenu");
    ASSERT_NE(wlMenu, nullptr);
    ASSERT_TRUE(wlMenu->isVisible());
    snapshot("06a-wl-menu.png");
    {
        auto* menu = dynamic_cast<NSUI::NSMenu*>(wlMenu);
        ASSERT_NE(menu, nullptr);
        // Rows count from zero, so this is the menu's fourth entry; the values read back below
        // prove that it was the right one.
        NSUI::NSTableViewCell* cell = menu->getList()->cellAtIndex(3);
        ASSERT_NE(cell, nullptr);
        const Size size = cell->getSize();
        tapAt(cell->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f)), 5);
    }
    float width = 0, level = 0;
    ASSERT_TRUE(viewer->getViewer()->getWindowLevel(width, level));
    EXPECT_FLOAT_EQ(width, 400.0f);
    EXPECT_FLOAT_EQ(level, 60.0f);
    loop->step(3);
    // The corner text is checked besides the viewer's own values, because it is redrawn separately
    // and may follow some frames later.
    ASSERT_TRUE(until([this] { return !textsWith("400 60").empty(); }, "the corner's ww/wl to read 400 60", 5000))
        << ::testing::PrintToString(textsWith("ww"));
    snapshot("06-window-level.png");
    {
        // Water (0 HU) inside the body beside the sphere, off the cross line
        // through the middle: (0 - (60 - 200)) / 400 x 255.
        const Vec2 water = windowPointOf(axial, cocos2d::Vec3(12.0f, after.y, -85.0f), axialMiddle);
        // Reads the snapshot just written. The numbers: 0 - (60 - 200) = 140, 140 / 400 = 0.35,
        // and 0.35 x 255 = 89.25, so 89 with a tolerance of 1.
        const cocos2d::Color4B c = pixel(water);
        EXPECT_NEAR((c.r + c.g + c.b) / 3, 89, 1) << "the body at the abdomen window";
    }

    // 7. Line: a drag across the axial pane.
    tapNode(viewer->findNamed("btnCmdLine"));
    loop->step(15);
    {
        const Vec2 from = windowPointOf(axial, cocos2d::Vec3(-60.0f, after.y, 40.0f), axialMiddle);
        const Vec2 to = windowPointOf(axial, cocos2d::Vec3(50.0f, after.y, -30.0f), axialMiddle);
        input->touchDown(from);
        loop->step();
        // Moves in eighths of the way, one per frame; the last one lands exactly on the end point.
        for (int k = 1; k <= 8; ++k) {
            input->touchMove(from + (to - from) * (k / 8.0f));
            loop->step();
        }
        input->touchUp(to);
        loop->step(5);
    }
    ASSERT_EQ(measurements(isImageSDK::ROIData::kLine).size(), 1u);
    {
        isImageSDK::ROIData* line = measurements(isImageSDK::ROIData::kLine).front();
        // The length is worked out from the two points the program stored, so the check is about
        // its arithmetic and not about where the drag landed.
        const std::string length = expected("line", {line->getPoint(0), line->getPoint(1)}, "length");
        ASSERT_TRUE(until([this, length] { return !textsWith(length + "mm").empty(); }, "the line's label " + length + "mm",
                          5000))
            << "labels: " << ::testing::PrintToString(textsWith("mm"));
    }
    snapshot("07-line.png");

    // 8. Region: taps across the sphere's edge, then a double tap.
    tapNode(viewer->findNamed("btnCmdPolygon"));
    loop->step(15);
    {
        // The sphere's edge on this slice lies near 51 mm from the axis. The
        // corners keep off the pixel centres (every 0.8 mm), as a hand's do.
        const cocos2d::Vec3 corners[] = {
            {-20.37f, 0, -40.21f}, {50.13f, 0, -60.29f}, {80.31f, 0, -20.17f}, {70.23f, 0, 30.11f}, {10.19f, 0, 10.33f}};
        // The corners give only x and z; their y of 0 is replaced by the height of the slice in
        // view.
        for (const cocos2d::Vec3& corner : corners) {
            input->tap(windowPointOf(axial, cocos2d::Vec3(corner.x, after.y, corner.z), axialMiddle));
            // The pause keeps two corners from being taken for a double tap. The closing taps
            // below are just two frames apart, and on the same spot, to be one.
            loop->step(15);
        }
        const Vec2 last = windowPointOf(axial, cocos2d::Vec3(-30.27f, after.y, -10.13f), axialMiddle);
        input->tap(last);
        loop->step(2);
        input->tap(last);
        loop->step(15);
    }
    ASSERT_EQ(measurements(isImageSDK::ROIData::kPolygon).size(), 1u);
    {
        isImageSDK::ROIData* polygon = measurements(isImageSDK::ROIData::kPolygon).front();
        std::vector<cocos2d::Vec3> vertices;
        for (int i = 0; i < polygon->getPointCount(); ++i) {
            // The vertices are read back from the program, so the expected values hold whether or
            // not the double tap added a point of its own.
            vertices.push_back(polygon->getPoint(i));
        }
        EXPECT_GE(vertices.size(), 5u) << "a polygon closes by a double tap on more than four points";
        // The label has several lines and must be found as one piece in a shown text.
        const std::string label = expected("region", vertices, "label");
        ASSERT_TRUE(until([this, label] { return !textsWith(label).empty(); }, "the region's label", 5000))
            << "wanted:\n" << label << "\nshown: " << ::testing::PrintToString(textsWith("Area:"));
    }
    snapshot("08-region.png");

    // 9. Capture: the quick tool's camera. A JPEG of the pane, a favourite
    // of type 1, the badge at 1.
    const std::string captures = writable + "lh/tmp/capture/";
    // Taken before the tap, so the new file can be told from captures already there.
    const std::vector<std::string> capturesBefore = entriesOf(captures);
    cocos2d::Rect current;
    // The pane's rectangle before the capture; the JPEG must have its size.
    ASSERT_TRUE(viewer->getViewer()->getCurrentViewerRect(current));
    quickTool* bar = viewer->getQuickTool();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible()) << "the quick tool stands on the touched pane";
    // Taps on the bar wait out the pane's double-tap time: the pane below
    // sees the touch too.
    loop->step(15);
    tapNode(bar->getChildByName(quickTool::kCapture));
    ASSERT_TRUE(until([this] { return single("select count(*) from favorite where type=1") == "1"; },
                      "the capture's favourite row"));
    ASSERT_TRUE(until([this, viewer] { return favouriteBadge(viewer) == "1"; }, "badge 1", 5000));
    {
        // This list hides the fixture's flag of the same name inside the block.
        std::vector<std::string> made;
        for (const std::string& name : entriesOf(captures)) {
            if (std::find(capturesBefore.begin(), capturesBefore.end(), name) == capturesBefore.end() &&
                name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
                made.push_back(name);
            }
        }
        ASSERT_EQ(made.size(), 1u) << "one new capture";
        const std::string stem = made.front().substr(0, made.front().size() - 4);
        EXPECT_FALSE(stem.empty());
        // The cast is required: isdigit is undefined for a negative char.
        EXPECT_TRUE(std::all_of(stem.begin(), stem.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            << made.front() << " is named by its time";
        cocos2d::Image image;
        ASSERT_TRUE(image.initWithImageFile(captures + made.front()));
        // The rectangle is in floats and the picture in whole pixels, so the fraction is cut off
        // for the comparison.
        EXPECT_EQ(image.getWidth(), static_cast<int>(current.size.width));
        EXPECT_EQ(image.getHeight(), static_cast<int>(current.size.height));
    }
    snapshot("09-capture.png");

    // 10. Favourite: the quick tool's star. A DICOM file that dcmdump reads,
    // a favourite of type 2, the badge at 2, and the favourite sound.
    loop->step(15);
    tapNode(bar->getChildByName("favorite"));
    ASSERT_TRUE(until([this] { return single("select count(*) from favorite where type=2") == "1"; },
                      "the saved image's favourite row"));
    ASSERT_TRUE(until([this, viewer] { return favouriteBadge(viewer) == "2"; }, "badge 2", 5000));
    expectBadgeInside(viewer);
    {
        const std::vector<std::string> favourites = entriesOf(writable + "lh/favorite/");
        ASSERT_EQ(favourites.size(), 1u);
        // The error output is joined in, because the check for "E:", the mark of a DCMTK error
        // line, would otherwise see nothing.
        const std::string dump = outputOf("dcmdump " + quote(writable + "lh/favorite/" + favourites.front()) + " 2>&1");
        EXPECT_NE(dump.find("Journey^Alpha"), std::string::npos) << dump.substr(0, 600);
        EXPECT_EQ(dump.find("E:"), std::string::npos) << dump.substr(0, 600);
    }
    // Looked at while the sound is still playing. It needs the audio device chosen in SetUp, which
    // really plays.
    EXPECT_GT(CocosDenshion::SimpleAudioEngine::getInstance()->getPlayingCount(), 0u) << "the favourite sound";
    snapshot("10-favourite.png");

    // 11. Back twice: the viewer, then the study list; the patient list's
    // badge counts both favourites.
    tapNode(viewer->findNamed("goBack"), 5);
    ASSERT_TRUE(until([this] { return onScene<studyList>(running()) != nullptr; }, "the study list again"));
    // The study list is looked up afresh on the running scene and not through the pointer kept
    // from step 4.
    tapNode(onScene<studyList>(running())->getChildByName("studyList")->findChildByName("goBack"), 5);
    ASSERT_TRUE(until([this] { return patients() != nullptr; }, "the patient list again"));
    ASSERT_TRUE(until([this] { return favouriteBadge(patients()) == "2"; }, "the list's badge 2", 5000));
    expectBadgeInside(patients());
    snapshot("11-back.png");

    // 12. Send Alpha from its swipe menu: to storescp, then to Orthanc.
    tapRowMenu(rowOf("Journey^Alpha"), "send");
    dcmSend* send = dynamic_cast<dcmSend*>(patients()->findChildByName(dcmSend::kNodeName));
    ASSERT_NE(send, nullptr) << "no send screen";
    sendTo(send, "127.0.0.1:" + std::to_string(storescp.port));
    sendTo(send, "127.0.0.1:" + std::to_string(orthanc.port));
    // Two tasks, one per peer. Both must read Done, so it does not matter which of them comes
    // first.
    ASSERT_TRUE(until([send] { return send->getTaskList()->getRowCount() == 2; }, "two task rows"));
    ASSERT_TRUE(until([send] { return taskRatio(send, 0) == "Done" && taskRatio(send, 1) == "Done"; },
                      "both task rows to read Done", 60000))
        << taskRatio(send, 0) << " / " << taskRatio(send, 1);
    snapshot("12-send.png");
    // Asks the receiver itself: the sender's "Done" says nothing yet about the files on the other
    // side.
    ASSERT_TRUE(until([&storescp] { return storescp.received().size() == 40; }, "storescp to hold 40 instances"));
    {
        // Queries on image level, so Orthanc answers once per stored instance. Keys without a
        // value ask for that attribute to be returned.
        const std::string found = outputOf("findscu -S -k QueryRetrieveLevel=IMAGE -k PatientName=Journey^Alpha "
                                           "-k StudyInstanceUID -k SeriesInstanceUID -k SOPInstanceUID -aec " +
                                           orthanc.aeTitle + " 127.0.0.1 " + std::to_string(orthanc.port) + " 2>&1");
        size_t answers = 0;
        // Each answer carries the SOP instance UID, tag (0008,0018), once, so counting the tag
        // counts the images.
        for (size_t at = found.find("(0008,0018)"); at != std::string::npos; at = found.find("(0008,0018)", at + 1)) {
            ++answers;
        }
        EXPECT_EQ(answers, 40u) << found.substr(0, 2000);
    }
    // Climbs from the screen to the window around it and removes that. The loop has to stop there,
    // since the node may no longer exist after the removal; send must not be used from here on.
    for (cocos2d::Node* node = send; node != nullptr; node = node->getParent()) {
        if (dynamic_cast<NSUI::NSResponseWindow*>(node) != nullptr) {
            node->removeFromParent();
            break;
        }
    }
    loop->step(2);

    // 13. Delete Alpha from its swipe menu: the row, its rows in the
    // database and its store folder go.
    const std::string alphaFolder = patients()->getStoreRoot() + patients()->rowAt(rowOf("Journey^Alpha"))->folder;
    // Without this check a wrong path would make the later "folder is gone" pass by itself.
    ASSERT_TRUE(std::filesystem::exists(alphaFolder)) << alphaFolder;
    tapRowMenu(rowOf("Journey^Alpha"), "del");
    EXPECT_NE(rowOf("Journey^Alpha"), -1) << "the first press only arms \"Delete\"";
    // The menu is still open after the first press, so this is the confirming one.
    tapMenuButtonAgain(rowOf("Journey^Alpha"), "del");
    EXPECT_EQ(rowOf("Journey^Alpha"), -1) << "the row goes at once";
    // The row goes at once, but database and folder follow later, so both are waited for.
    ASSERT_TRUE(until([this] { return single("select count(*) from patient where name=\"Journey^Alpha\"") == "0"; },
                      "Alpha's database rows to go"));
    ASSERT_TRUE(until([&alphaFolder] { return !std::filesystem::exists(alphaFolder); }, "Alpha's store folder to go"));
    // 24 images of the example and 24 of Beta make 48, in two series.
    EXPECT_EQ(single("select count(*) from image"), "48") << "the example's and Beta's images stay";
    EXPECT_EQ(single("select count(*) from series"), "2");
    snapshot("13-delete.png");

    // 14. Query and retrieve Alpha back from Orthanc.
    const std::vector<std::string> alphaUids = [&alpha] {
        // Reads the UIDs from the files with pydicom, independently of the program. The folder
        // listing has no fixed order, so both sides are sorted before they are compared.
        std::vector<std::string> uids;
        std::istringstream lines(outputOf("/usr/bin/python3 -c \"import os,sys,pydicom;d=sys.argv[1];"
                                          "print('\\n'.join(str(pydicom.dcmread(os.path.join(d,f)).SOPInstanceUID) "
                                          "for f in os.listdir(d)))\" " + quote(alpha)));
        std::string uid;
        while (std::getline(lines, uid)) {
            if (!uid.empty()) {
                uids.push_back(uid);
            }
        }
        std::sort(uids.begin(), uids.end());
        return uids;
    }();
    // If the script failed the list would be empty, and the comparison after the retrieve would
    // mislead.
    ASSERT_EQ(alphaUids.size(), 40u);
    tapNode(patients()->findChildByName("search"), 3);
    dcmFinder* finder = dynamic_cast<dcmFinder*>(patients()->findChildByName(dcmFinder::kNodeName));
    ASSERT_NE(finder, nullptr) << "no query screen";
    loop->step(10);
    // The patient field gets only the front part of the name. Beta was not sent to Orthanc, so
    // Alpha alone can answer.
    const std::pair<const char*, std::string> fields[] = {{"editIP", "127.0.0.1"},
                                                           {"editPort", std::to_string(orthanc.port)},
                                                           {"editTitle", "ORTHANC"},
                                                           {"editPatient", "Journey"}};
    for (const auto& field : fields) {
        NSUI::NSTextField* edit = finder->getField(field.first);
        ASSERT_NE(edit, nullptr) << field.first;
        tapNode(edit, 1);
        // Empties the field as sendTo() does, bounded by both the length and the caret.
        for (size_t left = edit->getString().size(); left > 0 && edit->getCaretIndex() > 0; --left) {
            edit->deleteBackward();
        }
        // Typed one character at a time, each as its own terminated string, the way keys arrive
        // from a keyboard.
        for (char c : field.second) {
            const char one[2] = {c, '\0'};
            input->view()->handleTextInput(one);
        }
        loop->step();
        // Checked field by field: a wrong address or port would otherwise appear only as an empty
        // answer list.
        ASSERT_EQ(edit->getString(), field.second) << field.first << ": " << finder->getField("editIP")->getString()
                                                   << "|" << finder->getField("editPort")->getString();
    }
    tapNode(finder->getPanel()->getChildByName("btnSearch"), 3);
    ASSERT_TRUE(until([finder] { return finder->getList()->getRowCount() == 2; }, "the study row and its series row"));
    // The cast relies on this list holding nothing but listObject rows. The object belongs to the
    // query screen, so its UID is read before that screen is closed.
    auto* seriesRow = static_cast<dcmFinder::listObject*>(finder->getList()->rowData.at(1));
    ASSERT_FALSE(seriesRow->studyRow);
    EXPECT_TRUE(static_cast<dcmFinder::listObject*>(finder->getList()->rowData.at(0))->studyRow);
    NSUI::NSTableViewCell* seriesCell = finder->getList()->cellAtIndex(1);
    ASSERT_NE(seriesCell, nullptr);
    auto* download = dynamic_cast<cocos2d::ui::Button*>(
        seriesCell->getChildByTag(dcmFinder::kSeriesLayoutTag)->getChildByName("btnDownload"));
    ASSERT_NE(download, nullptr);
    // The event may have been posted before, so the wait below looks for an increase and not for a
    // first one.
    const size_t importsBefore = heard->count(NSUI::NOTIFY_APP_MESSAGE);
    // One frame only, so that the short red state is not over before the wait begins to watch.
    tapNode(download, 1);
    std::vector<std::string> looks;
    ASSERT_TRUE(until(
        [download, &looks] {
            // Besides testing for red, each change of colour or opacity is noted. If the wait
            // fails, the list shows what the button went through.
            const cocos2d::Color3B c = download->getColor();
            const std::string look = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "/" +
                                     std::to_string(download->getOpacity());
            if (looks.empty() || looks.back() != look) {
                looks.push_back(look);
            }
            return download->getColor() == cocos2d::Color3B::RED;
        },
        "the download button to turn red"))
        << ::testing::PrintToString(looks) << " imports " << heard->count(NSUI::NOTIFY_APP_MESSAGE) - importsBefore;
    snapshot("14a-query.png");
    // White alone is not enough: a running action could still change the colour.
    ASSERT_TRUE(until([download] { return download->getColor() == cocos2d::Color3B::WHITE && download->getNumberOfRunningActions() == 0; },
                      "the download button to turn white again"));
    ASSERT_TRUE(until([this, importsBefore] { return heard->count(NSUI::NOTIFY_APP_MESSAGE) > importsBefore; },
                      "2026 with the retrieved folder"));
    // Built with the closing slash, because the announced path is compared as text.
    const std::string retrieved = writable + dcmFinder::kDownloadFolder + seriesRow->seriesInstanceUID + "/";
    EXPECT_EQ(heard->last(NSUI::NOTIFY_APP_MESSAGE)->text, retrieved);
    EXPECT_EQ(entriesOf(retrieved).size(), 40u) << "the retrieved series stays in " << retrieved;
    for (cocos2d::Node* node = finder; node != nullptr; node = node->getParent()) {
        if (dynamic_cast<NSUI::NSResponseWindow*>(node) != nullptr) {
            node->removeFromParent();
            break;
        }
    }
    // No tap asks for this import: announcing the folder is enough to bring the row back.
    ASSERT_TRUE(until([this] { return countsOf("Journey^Alpha") == "1-1-40"; }, "Alpha's row back at 1-1-40"));
    ASSERT_TRUE(until([this] { return storedUids("Journey^Alpha").size() == 40; }, "Alpha's 40 images stored"));
    // Both lists are sorted, so equality means the same 40 images with no extra, missing or
    // renumbered one.
    EXPECT_EQ(storedUids("Journey^Alpha"), alphaUids) << "the original SOP instance UIDs";
    loop->step(5);
    snapshot("14-retrieve.png");

    // 15. Share Beta from its swipe menu: one archive in lh/tmp/zip/ whose
    // members are the stored files, byte for byte.
    const std::string betaFolder = patients()->getStoreRoot() + patients()->rowAt(rowOf("Journey^Beta"))->folder;
    // One frame: the tap is handled, the archive's thread has not reported.
    tapRowMenu(rowOf("Journey^Beta"), "share", 1);
    // Checked without a wait: after this single frame the indicator has to be up already.
    EXPECT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "the indicator while the archive is written";
    snapshot("15a-share.png");
    const std::string zips = writable + shareTo::kZipFolder;
    // Both must hold: the archive file may exist while it is still being written, and the
    // indicator goes only at the end.
    ASSERT_TRUE(until([&zips] { return NSUI::NSActivity::getInstanceIfShown() == nullptr && entriesOf(zips).size() == 1; },
                      "the share archive"));
    {
        // Counts the archive's members that have "DICM" at bytes 128 to 131, and among them those
        // equal to a stored file of the same name. Files are grouped by name in lists, as one name
        // can occur in several folders. Members that are not DICOM are left out of both counts.
        const std::string script =
            "import os,sys,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1]);root=sys.argv[2]\n"
            "stored={}\n"
            "for r,_,fs in os.walk(root):\n"
            "  for f in fs: stored.setdefault(f,[]).append(os.path.join(r,f))\n"
            "same=dicom=0\n"
            "for m in z.infolist():\n"
            "  data=z.read(m)\n"
            "  if len(data)>132 and data[128:132]==b'DICM':\n"
            "    dicom+=1\n"
            "    if any(open(p,'rb').read()==data for p in stored.get(os.path.basename(m.filename),[])): same+=1\n"
            "print('dicom=%d same=%d' % (dicom,same))\n";
        const std::string file = sources().path() + "/compare_share.py";
        testing_support::writeFile(file, script);
        const std::string out = testing_support::ResidentPython::getInstance()
                                    .run(file, {zips + entriesOf(zips).front(), betaFolder})
                                    .output;
        EXPECT_EQ(out, "dicom=24 same=24\n") << betaFolder;
    }
    loop->step(5);
    snapshot("15-share.png");

    // 16. Quit as the loop's end does.
    heard->stop();
    // Done before the exit, because stop() needs the notification centre. Setting the pointer to
    // null keeps TearDown from releasing it again.
    heard->release();
    heard = nullptr;
    // Empties the log, so that only lines of this exit are read below.
    capture.clear();
    exitApplication();
    // Compares the steps and their order, so a change to the exit sequence has to be made here as
    // well. The list goes from 8 straight to 10.
    EXPECT_EQ(tracedSteps("exit"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12", "13"}));
    // These accessors do not create what they look for. An ordinary getInstance() could build the
    // service anew and spoil the check.
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSHttpClient::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSDataManager::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::sniffer::getInstanceIfExists(), nullptr);
    EXPECT_EQ(dataService::getInstanceIfExists(), nullptr);
    EXPECT_EQ(ADS::adsApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(statApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(AppConfig::getInstanceIfExists(), nullptr);
    EXPECT_EQ(isImageSDK::isROIManager::getInstanceIfExists(), nullptr);
    // Input and window hold engine objects themselves, so they must go before the leak list is
    // printed.
    input.reset();
    loop.reset();
    {
        // Only the engine's built-in shader programs outlive a director: they
        // are shared by every window of the process.
        capture.clear();
        cocos2d::Ref::printLeaks();
        std::vector<std::string> left;
        for (const std::string& line : capture.lines()) {
            // The lines carry mangled class names. The "E" closes the name, so the exception
            // covers GLProgram and not classes whose names merely begin with it.
            if (line.find("  Ref ") == 0 && line.find("GLProgramE") == std::string::npos) {
                left.push_back(line);
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << "objects left after the exit";
        EXPECT_GE(cocos2d::Ref::getLiveObjectCount(), liveBefore);
    }
    EXPECT_EQ(entriesOf(writable + patientList::kUnzipFolder), std::vector<std::string>{});
    {
        NSUI::NSDBUtil db;
        NSUI::NSDBDataModel rows;
        // The program has ended, so this reads what is really on disk: the example, Alpha and Beta
        // make three patients.
        ASSERT_TRUE(db.open((writable + "lh/dicom/dicomDB").c_str()));
        ASSERT_TRUE(db.select("select count(*) from patient", rows));
        EXPECT_EQ(rows.getValue(0, 0), "3");
        db.close();
    }
    {
        NSUI::NSDBUtil db;
        NSUI::NSDBDataModel rows;
        ASSERT_TRUE(db.open((writable + "lh/stat/statDB").c_str()));
        // Asks only that each of the five types occurs at least once; other types and the number
        // of rows are left open.
        ASSERT_TRUE(db.select("select distinct type from stat", rows));
        std::vector<std::string> types;
        for (int i = 0; i < rows.getRowCount(); ++i) {
            types.push_back(rows.getValue(i, 0));
        }
        db.close();
        for (const char* wanted : {"3", "5", "7", "9", "15"}) {
            EXPECT_NE(std::find(types.begin(), types.end(), wanted), types.end())
                << "no statistics row of type " << wanted << " in " << ::testing::PrintToString(types);
        }
    }
}

namespace {

::Window findWindow(Display* display, ::Window parent, const char* title)
{
    ::Window root = 0;
    ::Window parentOut = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    // Searches depth first: a child's title is tested before its own subtree, and the first match
    // ends the loops on all levels. A window that cannot be queried counts as having no match, so
    // 0 also means "not yet".
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        // XFetchName returns nonzero on success, and its text has to be given back with XFree
        // whether it matches or not.
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0) {
                found = children[i];
            }
            XFree(name);
        }
        if (found == 0) {
            found = findWindow(display, children[i], title);
        }
    }
    // Xlib allocates the list of children, and it must be freed after the loop; it is null for a
    // window without any.
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

cocos2d::Color4B colourAt(XImage* image, int x, int y)
{
    const unsigned long p = XGetPixel(image, x, y);
    // Finds the channel's place from its mask: 0xff0000 has 16 zero bits below it, so the pixel is
    // shifted right by 16 and the low byte kept. This assumes eight bits a channel, as the 24 bit
    // screen has.
    auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>((p >> shift) & 0xff);
    };
    return cocos2d::Color4B(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask), 255);
}

} // namespace

// The built program on a private X server, as scripts/run starts it: its
// window, read back from the server, shows the patient list with the example
// row; SIGTERM ends it cleanly.
TEST(glenarchJourneyProcessTest, TheBuiltProgramShowsTheExampleRowOnAPrivateXServer)
{
    // Locals are destroyed in reverse order: first the child is stopped, then its X server, the
    // web server and the folder it writes to go.
    testing_support::TempDir folder;
    testing_support::HttpTestServer server;
    ASSERT_TRUE(server.start());
    testing_support::PrivateXServer x("1600x900x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::string writable = folder.path() + "/writable/";
    const std::string log = folder.file("glenarch.log");
    // The child gets its writable folder, its service and its display through the environment, so
    // it works apart from the user's own. Its output goes to the log that the failure messages
    // print.
    pid_t child = testing_support::spawnChild(
        {GLENARCH_PROGRAM},
        {"GLENARCH_WRITABLE_PATH=" + writable, "GLENARCH_SERVICE_URL=" + server.url(""), "GLENARCH_TRACE_LIFECYCLE=1",
         "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"},
        log);
    ASSERT_GT(child, 0) << "cannot start " << GLENARCH_PROGRAM;
    // Stops the program when an assertion leaves the test early. It holds a reference and not a
    // copy, so it sees the -1 that is set once the child has ended.
    struct Stopper
    {
        pid_t& child;
        ~Stopper() { testing_support::stopChild(child); }
    } stopper{child};

    // The example study stored: its row is on the list.
    // Generous: under the sanitizers the launch alone takes tens of seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    const auto stored = [&writable] {
        NSUI::NSDBUtil db;
        NSUI::NSDBDataModel rows;
        const std::string path = writable + "lh/dicom/dicomDB";
        // The program makes the database some time after its start, so a missing or unopened file
        // just means not yet. The same goes for a count other than the example's 24 images.
        if (!std::filesystem::exists(path) || !db.open(path.c_str())) {
            return false;
        }
        const bool ok = db.select("select count(*) from image", rows) && rows.getRowCount() == 1 &&
                        rows.getValue(0, 0) == "24";
        db.close();
        return ok;
    };
    // This loop and the one for the picture share a single deadline of 180 seconds.
    while (std::chrono::steady_clock::now() < deadline && !stored()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(stored()) << testing_support::readWholeFile(log);

    Display* display = XOpenDisplay(x.display().c_str());
    ASSERT_NE(display, nullptr);
    // Xlib's default handler ends the process on an error. Windows can vanish between being listed
    // and being asked, so errors are swallowed and the return values decide. The handler holds for
    // the whole process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The size comes from the program's own rule for a 1600 x 900 screen, so the picture read back
    // covers the whole window.
    const cocos2d::Rect expected = appWindowRect(AppWindowMetrics{1600, 900, 900, 900, 0});
    const int width = static_cast<int>(expected.size.width);
    const int height = static_cast<int>(expected.size.height);
    ::Window window = 0;
    XImage* image = nullptr;
    // The row and its blue counts, "1-1-24", at the right of the first row:
    // under the top bar, or under the no-network banner once that shows.
    const auto showsRow = [&image, width] {
        // Counts strongly blue pixels in a field of 140 x 200 at the right. XImage rows run from
        // the top down, unlike the engine's coordinates, so y = 60 is just below the bar. The
        // image is captured by reference because each round replaces it.
        int blue = 0;
        for (int y = 60; y < 260; ++y) {
            for (int x = width - 200; x < width - 60; ++x) {
                const cocos2d::Color4B c = colourAt(image, x, y);
                blue += c.b > 180 && c.r < 80 ? 1 : 0;
            }
        }
        return blue > 20;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        // The search repeats until the window turns up; after that the same window is read again
        // and again.
        if (window == 0) {
            window = findWindow(display, DefaultRootWindow(display), "glenarch");
        }
        if (window != 0) {
            // Each round allocates a new image, so the previous one is freed first. The one that
            // shows the row is kept for the checks below.
            if (image != nullptr) {
                XDestroyImage(image);
            }
            // Gives null while the window cannot be read yet, for example before it is mapped; the
            // loop then tries again.
            image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
            if (image != nullptr && showsRow()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(window, 0u) << "no window titled glenarch";
    ASSERT_NE(image, nullptr);
    {
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const cocos2d::Color4B c = colourAt(image, x, y);
                // Three bytes a pixel, rows packed: pixel (2, 1) starts at byte (width + 2) x 3.
                // The cast keeps the product in size_t.
                unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        cocos2d::Image png;
        ASSERT_TRUE(png.initWithRawData(rgb.data(), rgb.size(), width, height, false));
        OffscreenDirector::writePng(png, "00-program-window.png");
    }
    EXPECT_TRUE(showsRow()) << "no example row on the list";
    // The title's white text stands in the middle of the top bar.
    int white = 0;
    for (int y = 10; y < 50; ++y) {
        // A field of 120 x 40 pixels around the middle. More than 30 nearly white ones are taken
        // as text, which leaves font and smoothing open.
        for (int x = width / 2 - 60; x < width / 2 + 60; ++x) {
            const cocos2d::Color4B c = colourAt(image, x, y);
            white += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 30) << "no title in the top bar";
    // Frees the pixel data too, so showsRow must not be called after this.
    XDestroyImage(image);
    XCloseDisplay(display);

    ASSERT_EQ(kill(child, SIGTERM), 0);
    // Waits up to 30 seconds for the program to end by itself after the signal.
    const int code = testing_support::waitForChild(child, 30000);
    // A code of 0 or more means that the child has ended, and its number could be given to another
    // process. Setting -1 keeps Stopper away from it; after a timeout the number stays and Stopper
    // ends the child.
    if (code >= 0) {
        child = -1;
    }
    EXPECT_EQ(code, 0) << testing_support::readWholeFile(log);
}
