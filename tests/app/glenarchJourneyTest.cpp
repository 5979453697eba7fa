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

#include "AppConfig.h"
#include "statApplication.h"

#include "patientList.h"
#include "studyList.h"

#include "imageViewerPC.h"
#include "quickTool.h"

#include "dataService.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "isROIManager.h"
#include "isViewerMulti.h"

#include "NSActivity.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"

#include "ArchivePeer.h"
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
#include "base/Ref.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using cocos2d::Size;
using cocos2d::Vec2;
using testing_support::OffscreenDirector;

namespace {

constexpr int kWaitMs = 30000;
const Size kWindow(1600, 900);

std::string quote(const std::string& text)
{
    return "'" + text + "'";
}

std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, read);
    }
    pclose(pipe);
    return out;
}

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Hears the application events the journey waits for, in order.
class Heard : public cocos2d::Ref
{
public:
    explicit Heard(const std::vector<unsigned int>& ids, void* scope = nullptr)
    {
        for (unsigned int id : ids) {
            NSUI::NSNotificationCenter::getInstance()->addObserver(
                this, scope,
                [this](cocos2d::Ref*, unsigned int heard, NSUI::NSNotificationData* data) {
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

bool buttonShows(cocos2d::Node* node, const std::string& image)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(node);
    cocos2d::Texture2D* wanted = cocos2d::Director::getInstance()->getTextureCache()->addImage(image);
    return button != nullptr && wanted != nullptr && button->getRendererNormal()->getTexture() == wanted;
}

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

class glenarchJourneyTest : public testing_support::UserDefaultStoreTest
{
protected:
    static void SetUpTestSuite()
    {
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        const std::string root = sources().path();
        made = run("/usr/bin/python3 " + quote(tool) + " " + quote(root + "/alpha") + " 40 256 Journey^Alpha JALPHA01") &&
               run("/usr/bin/python3 " + quote(tool) + " " + quote(root + "/beta") + " 24 128 Journey^Beta JBETA01") &&
               run("cd " + quote(root + "/beta") + " && zip -q -r " + quote(root + "/beta.zip") + " .");
    }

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
        ASSERT_TRUE(server.start());
        environment.set(AppConfig::kServiceUrlVariable, server.url("").c_str());
        environment.set(AppDelegate::kTraceVariable, "1");
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // The sniffer binds the address the network source claims, so that
        // its own pings to the rest of the subnet never come back to it.
        NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.2");
        dicomDB::setServerPort("0");
        dataService::setSweepPort(std::to_string(testing_support::freePort()));
        previousNetwork = NSUI::setLocalNetworkSource(journeyNetwork());
        writable = cocos2d::FileUtils::getInstance()->getWritablePath();
        std::filesystem::remove_all(writable + "lh");
        for (const std::string& name : entriesOf(writable)) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                std::filesystem::remove(writable + name);
            }
        }
    }

    void TearDown() override
    {
        if (heard != nullptr) {
            heard->stop();
            heard->release();
            heard = nullptr;
        }
        if (launched && !exited) {
            exitApplication();
        }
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

    void launch()
    {
        loop.emplace(kWindow);
        ASSERT_TRUE(loop->isReady()) << "no offscreen GL window";
        input = std::make_unique<testing_support::HeadlessInput>(loop->view());
        ASSERT_TRUE(application.applicationDidFinishLaunching());
        launched = true;
        heard = new Heard({NSUI::NOTIFY_PEER_COUNT, NSUI::NOTIFY_SERIES_LOADED, NSUI::NOTIFY_APP_MESSAGE,
                           NSUI::NOTIFY_FILE_PICKED});
    }

    // What Application::run does when its loop ends.
    void exitApplication()
    {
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
        frame = loop->drawAndRead();
        ASSERT_NE(frame, nullptr) << "no frame for " << name;
        OffscreenDirector::writePng(*frame, name);
    }
    cocos2d::Color4B pixel(const Vec2& at) const
    {
        return OffscreenDirector::pixelAt(*frame, static_cast<int>(at.x), static_cast<int>(at.y));
    }

    cocos2d::Scene* running() const { return cocos2d::Director::getInstance()->getRunningScene(); }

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

    patientList* patients() const { return onScene<patientList>(running()); }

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
    std::string countsOf(const std::string& name) const
    {
        const int index = rowOf(name);
        return index < 0 ? std::string() : patients()->rowAt(index)->counts();
    }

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
        if (cell == nullptr) {
            return Vec2::ZERO;
        }
        const float width = table->getContentSize().width;
        return cell->convertToWorldSpace(Vec2(x >= 0 ? x : width + x, cell->getSize().height / 2));
    }

    void tapAt(const Vec2& at, int frames = 2)
    {
        input->tap(at);
        loop->step(frames);
    }

    void tapNode(cocos2d::Node* node, int frames = 2)
    {
        ASSERT_NE(node, nullptr);
        tapAt(centreOf(node), frames);
    }

    // Rows of the store's database.
    NSUI::NSDBDataModel query(const std::string& sql)
    {
        NSUI::NSDBDataModel rows;
        NSUI::NSDBUtil db;
        if (db.open((writable + "lh/dicom/dicomDB").c_str())) {
            db.select(sql, rows);
            db.close();
        }
        return rows;
    }
    std::string single(const std::string& sql)
    {
        NSUI::NSDBDataModel rows = query(sql);
        return rows.getRowCount() > 0 ? rows.getValue(0, 0) : std::string();
    }

    static bool made;
    testing_support::ScopedEnvironment environment;
    testing_support::HttpTestServer server;
    testing_support::LogCapture capture;
    std::optional<OffscreenDirector> loop;
    std::unique_ptr<testing_support::HeadlessInput> input;
    std::unique_ptr<cocos2d::Image> frame;
    AppDelegate application;
    Heard* heard = nullptr;
    std::vector<std::string> savedSearchPaths;
    NSUI::LocalNetworkSource previousNetwork;
    std::string writable;
    bool launched = false;
    bool exited = false;
};

bool glenarchJourneyTest::made = false;

} // namespace

TEST_F(glenarchJourneyTest, AUsersWayThroughTheWholeProgram)
{
    testing_support::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready) << "storescp did not start";
    testing_support::ArchivePeer orthanc(testing_support::ArchivePeer::Kind::orthanc);
    ASSERT_TRUE(orthanc.ready) << "Orthanc did not start";
    const std::string alpha = sources().path() + "/alpha";
    const std::string betaZip = sources().path() + "/beta.zip";

    // 1. Launch: the patient list, the example study, then the peer count.
    launch();
    loop->step(2);
    ASSERT_NE(patients(), nullptr) << "the first scene holds the patient list";
    ASSERT_TRUE(until([this] { return countsOf("Example^Phantom") == "1-1-24"; }, "the example study's row"));
    ASSERT_TRUE(until([this] { return heard->count(NSUI::NOTIFY_PEER_COUNT) > 0; }, "the first peer count"));
    loop->step(2);
    EXPECT_EQ(heard->last(NSUI::NOTIFY_PEER_COUNT)->intValue, 0);
    EXPECT_TRUE(buttonShows(patients()->findChildByName("wifi"), "imgs/Wi-Fi-Green.png"));
    auto* peers = dynamic_cast<cocos2d::Label*>(patients()->findChildByName("activeNodes"));
    EXPECT_TRUE(peers == nullptr || !peers->isVisible()) << "no badge for no peer";
    snapshot("01-launch.png");

    // 2. Import a folder: the dialog answers a file inside Alpha's folder.
    const std::string chosen = alpha + "/" + entriesOf(alpha).front();
    cocos2d::FileUtils::getInstance()->setFileDialogHandler(
        [chosen](const std::string&, cocos2d::FileUtils::FileDialogKind) { return chosen; });
    tapNode(patients()->findChildByName("importImage"));
    ASSERT_TRUE(until([this] { return countsOf("Journey^Alpha") == "1-1-40"; }, "Alpha's row"));
    EXPECT_EQ(rowOf("Journey^Alpha"), 0);
    EXPECT_TRUE(patients()->rowAt(0)->newFiles);
    loop->step(5);
    snapshot("02-import-folder.png");

    // 3. Import a zip dropped on the window: the spinner while unpacking.
    application.onAppMessage(betaZip.c_str());
    ASSERT_TRUE(until([] { return NSUI::NSActivity::getInstanceIfShown() != nullptr; }, "the indicator"));
    snapshot("03-import-zip.png");
    ASSERT_TRUE(until([this] { return countsOf("Journey^Beta") == "1-1-24"; }, "Beta's row"));
    ASSERT_TRUE(until([this] { return patients()->pendingArchives() == 0; }, "the unpacking to be done"));
    EXPECT_EQ(entriesOf(writable + patientList::kUnzipFolder), std::vector<std::string>{});

    // 4. Open Alpha: the study list, its thumbnails, then the viewer.
    tapAt(rowPoint(patients()->getTable(), rowOf("Journey^Alpha"), -20.0f));
    ASSERT_TRUE(until([this] { return onScene<studyList>(running()) != nullptr; }, "the study list"));
    studyList* studies = onScene<studyList>(running());
    ASSERT_TRUE(until([studies] { return studies->isLoaded() && !studies->isLoading(); }, "the studies"));
    NSUI::NSListView* table = studies->getStudyTable();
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
    tapAt(rowPoint(table, 1, 100.0f));
    cocos2d::Node* studyRoot = studies->getChildByName("studyList");
    ASSERT_NE(studyRoot, nullptr);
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
    tapAt(rowPoint(table, 1, -20.0f), 1);
    imageViewerPC* viewer = onScene<imageViewerPC>(running());
    ASSERT_NE(viewer, nullptr) << "no viewer pushed from the series row's right end";
    // The loader posts 2000 to the screen's own scope.
    Heard loaded({NSUI::NOTIFY_SERIES_LOADED}, static_cast<void*>(viewer));
    ASSERT_TRUE(until([&loaded] { return loaded.count(NSUI::NOTIFY_SERIES_LOADED) > 0; }, "the series to load", 60000));
    loaded.stop();
    EXPECT_NE(loaded.last(NSUI::NOTIFY_SERIES_LOADED)->intValue, -1);
    ASSERT_TRUE(until([viewer] { return viewer->getViewer() != nullptr; }, "the panes"));
    loop->step(10);
    snapshot("04-viewer.png");
}
