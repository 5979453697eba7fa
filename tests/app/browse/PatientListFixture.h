// PatientListFixture: the data service's fixture on an offscreen window of a
// chosen size, with the build's layouts, pictures and English texts, a fresh
// settings store, a claimed local network and a scripted user over the
// window. Helpers make series and archives, show the patient list, read its
// rows and wait for the store. Main test thread.
#pragma once

#include "../services/DataServiceFixture.h"

#include "patientList.h"

#include "AppConfig.h"

#include "NSActivity.h"
#include "NSListView.h"
#include "NSTableViewCell.h"
#include "NetworkInfo.h"
#include "UILocalConfig.h"

#include "HeadlessInput.h"
#include "OffscreenDirector.h"
#include "ResidentPython.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "base/UserDefault.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "ui/Text.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace browsetest {

template <int Width, int Height>
class SizedDirector : public testing_support::OffscreenDirector
{
public:
    SizedDirector() : OffscreenDirector(cocos2d::Size(Width, Height)) {}
};

inline NSUI::LocalNetworkSource noNetwork()
{
    return []() {
        NSUI::LocalNetworkSnapshot snapshot;
        snapshot.adaptersFound = true;
        snapshot.hostNameFound = true;
        snapshot.hostName = "browsehost";
        snapshot.adapters.push_back({"veth0", "127.0.0.2", "255.255.255.255"});
        return snapshot;
    };
}

inline const std::string& tool(const std::string& name)
{
    static std::map<std::string, std::string> paths;
    std::string& path = paths[name];
    if (path.empty()) {
        path = testing_support::sourceDir() + "/tools/" + name;
    }
    return path;
}

template <class Loop>
class PatientListFixtureOn : public storetest::DataServiceFixtureOn<Loop>
{
protected:
    using Base = storetest::DataServiceFixtureOn<Loop>;

    void SetUp() override
    {
        ASSERT_TRUE(this->loop.isReady()) << "no offscreen GL window";
        cocos2d::UserDefault::destroyInstance();
        cocos2d::UserDefault::setXMLFilePath(this->temp() + "/UserDefault.xml");
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
        cocos2d::FileUtils::getInstance()->addSearchPath("UIRes");
        config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        // A new installation's example study is the launch's to test.
        NSUI::setLocalString(patientList::kInitDbKey, "0");
        previousNetwork = NSUI::setLocalNetworkSource(noNetwork());
        scene = this->loop.startScene();
        scene->addChild(cocos2d::LayerColor::create(cocos2d::Color4B(128, 128, 128, 255)), -1);
        input = std::make_unique<testing_support::HeadlessInput>(this->loop.view());
        // The tests post the peer count (2027) themselves.
        cocos2d::Director::getInstance()->getScheduler()->unschedule(dataService::kTickKey, this->service());
    }

    void TearDown() override
    {
        cocos2d::FileUtils::getInstance()->setFileDialogHandler(nullptr);
        NSUI::NSActivity::removeInstance();
        if (scene != nullptr) {
            scene->removeAllChildren();
        }
        this->loop.step(2);
        NSUI::setLocalNetworkSource(previousNetwork);
        CC_SAFE_RELEASE_NULL(config);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        cocos2d::UserDefault::destroyInstance();
        cocos2d::UserDefault::setXMLFilePath("");
    }

    dicomDB* db() { return this->service()->getDB(); }

    // The screen on the scene, entered.
    patientList* show()
    {
        screen = patientList::create();
        EXPECT_NE(screen, nullptr);
        scene->addChild(screen);
        this->loop.step(2);
        return screen;
    }

    std::vector<std::string> column(const std::function<std::string(const patientList::listObject&)>& field) const
    {
        std::vector<std::string> values;
        for (int i = 0; screen != nullptr && i < screen->rowCount(); ++i) {
            values.push_back(field(*screen->rowAt(i)));
        }
        return values;
    }
    std::vector<std::string> names() const
    {
        return column([](const patientList::listObject& row) { return row.name; });
    }
    std::vector<std::string> counts() const
    {
        return column([](const patientList::listObject& row) { return row.counts(); });
    }
    int indexOf(const std::string& name) const
    {
        const std::vector<std::string> all = names();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::string countsOf(const std::string& name) const
    {
        const int index = indexOf(name);
        return index < 0 ? std::string() : screen->rowAt(index)->counts();
    }

    // A row counts an import's files once they are copied, synced (one sync
    // of the store's file system a batch, shared with every other writer on
    // the machine) and indexed: under a sanitizer beside other test programs
    // a 60-file archive has taken more than 20 s. The wait ends as soon as
    // the row holds.
    static constexpr int kImportWaitMs = 120000;

    ::testing::AssertionResult waitForCounts(const std::string& name, const std::string& wanted)
    {
        ::testing::AssertionResult held = this->until([this, name, wanted]() { return countsOf(name) == wanted; },
                                                      "the row \"" + name + "\" to read " + wanted, kImportWaitMs);
        if (!held) {
            held << " (it reads \"" << countsOf(name) << "\")";
        }
        return held;
    }

    // Steps until the store's worker and the notification queues are idle.
    void settle()
    {
        int quiet = 0;
        ASSERT_TRUE(this->until(
            [this, &quiet]() {
                const bool idle = !db()->hasPendingRequests() &&
                                  NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
                quiet = idle ? quiet + 1 : 0;
                return quiet > 3;
            },
            "the database worker and the notification queues to empty"));
    }

    // A CT series of a patient (make_ct_series.py) in folder, slices of size x size pixels.
    void makeSeries(const std::string& folder, int slices, const std::string& name, const std::string& id,
                    int size = 32)
    {
        const testing_support::ScriptRun made = testing_support::ResidentPython::getInstance().run(
            tool("make_ct_series.py"), {folder, std::to_string(slices), std::to_string(size), name, id});
        ASSERT_TRUE(made.succeeded()) << "make_ct_series.py " << folder << ": " << made.output;
    }

    // Python's zipfile: every file below folder, or the given members
    // (name -> bytes of a file) when folder is empty.
    void makeZip(const std::string& zip, const std::string& folder, const std::string& extraMember = "")
    {
        std::string script = "import os,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "f=sys.argv[2]\n"
                             "for r,_,fs in os.walk(f):\n"
                             "  for n in sorted(fs): z.write(os.path.join(r,n),os.path.relpath(os.path.join(r,n),f))\n";
        if (!extraMember.empty()) {
            script += "z.writestr(sys.argv[3],b'DICM')\n";
        }
        script += "z.close()\n";
        const std::string file = this->temp() + "/zipit.py";
        std::FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(script.c_str(), out);
        std::fclose(out);
        std::vector<std::string> arguments = {zip, folder};
        if (!extraMember.empty()) {
            arguments.push_back(extraMember);
        }
        const testing_support::ScriptRun zipped = testing_support::ResidentPython::getInstance().run(file, arguments);
        ASSERT_TRUE(zipped.succeeded()) << "zipping " << folder << " into " << zip << ": " << zipped.output;
    }

    cocos2d::Node* control(const std::string& name) const
    {
        return screen != nullptr ? screen->findChildByName(name) : nullptr;
    }

    // The centre of a row's cell, or a point at x in its own space.
    cocos2d::Vec2 rowPoint(int index, float x)
    {
        NSUI::NSTableViewCell* cell = screen->getTable()->cellAtIndex(index);
        EXPECT_NE(cell, nullptr) << "row " << index << " is not in sight";
        if (cell == nullptr) {
            return cocos2d::Vec2::ZERO;
        }
        return cell->convertToWorldSpace(cocos2d::Vec2(x, cell->getContentSize().height / 2));
    }

    void tapAt(const cocos2d::Vec2& at)
    {
        input->tap(at);
        this->loop.step(2);
    }

    // A drag to the right from the row's left fifth opens its swipe menu.
    void openMenu(int index)
    {
        const cocos2d::Vec2 start = rowPoint(index, 40.0f);
        input->touchDown(start);
        for (int step = 1; step <= 10; ++step) {
            input->touchMove(start + cocos2d::Vec2(30.0f * step, 0.0f));
            this->loop.step();
        }
        input->touchUp(start + cocos2d::Vec2(300.0f, 0.0f));
        this->loop.step(40);
    }

    cocos2d::Node* menuButton(int index, const std::string& name)
    {
        NSUI::NSTableViewCell* cell = screen->getTable()->cellAtIndex(index);
        cocos2d::Node* menu = cell != nullptr ? cell->getChildByName(NSUI::NSTableView::kLeftMenuName) : nullptr;
        return menu != nullptr ? menu->findChildByName(name) : nullptr;
    }

    static cocos2d::Vec2 centreOf(cocos2d::Node* node)
    {
        const cocos2d::Size size = node->getContentSize();
        return node->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2));
    }

    std::string shownMessage() const
    {
        cocos2d::Node* box = scene->getChildByName("messageBox");
        auto* label = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr;
        return label != nullptr && box->isVisible() ? label->getString() : std::string();
    }

    bool promptShown() const
    {
        cocos2d::Node* prompt = screen->findChildByTag(patientList::kPromptTag);
        return prompt != nullptr && prompt->isVisible();
    }

    void post(unsigned int id, int value)
    {
        NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, id, value, nullptr, false);
        this->loop.step(3);
    }
    void post(unsigned int id, const std::string& text)
    {
        NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, id, text, nullptr, false);
        this->loop.step(3);
    }

    // Draws a frame and writes it beside the test program, for a person to open.
    std::string writePicture(const std::string& name)
    {
        std::unique_ptr<cocos2d::Image> image = this->loop.drawAndRead();
        if (image == nullptr) {
            ADD_FAILURE() << "no frame could be read for " << name;
            return "";
        }
        const char* binary = std::getenv("GLENARCH_BINARY_DIR");
        const std::string path = std::string(binary != nullptr ? binary : "/tmp") + "/tests/app/browse/" + name;
        EXPECT_TRUE(image->saveToFile(path)) << path;
        lastImage = std::move(image);
        return path;
    }

    AppConfig* config = nullptr;
    cocos2d::Scene* scene = nullptr;
    patientList* screen = nullptr;
    std::unique_ptr<testing_support::HeadlessInput> input;
    std::unique_ptr<cocos2d::Image> lastImage;
    std::vector<std::string> savedSearchPaths;
    NSUI::LocalNetworkSource previousNetwork;
};

using PatientListFixture = PatientListFixtureOn<SizedDirector<1280, 800>>;

} // namespace browsetest
