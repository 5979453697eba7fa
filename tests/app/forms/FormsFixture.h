// FormsFixture: the data service's fixture on an offscreen window of
// 1280 x 800 over a grey scene, with the layouts, pictures and English texts
// of the build, a fresh settings store, a claimed local network and a
// scripted user (HeadlessInput over the window). Helpers find, tap and type
// into the forms' controls and read the message box. Main test thread.
#pragma once

#include "../services/DataServiceFixture.h"

#include "AppConfig.h"

#include "NSResponseWindow.h"
#include "NSTableView.h"
#include "NSTableViewCell.h"
#include "NetworkInfo.h"

#include "HeadlessInput.h"
#include "OffscreenDirector.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/UserDefault.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "ui/Text.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace formstest {

class FormsDirector : public testing_support::OffscreenDirector
{
public:
    FormsDirector() : OffscreenDirector(cocos2d::Size(1280, 800)) {}
};

// A local network of one adapter with the address and mask; an empty
// address: no adapter at all.
inline NSUI::LocalNetworkSource networkOf(const std::string& address, const std::string& mask)
{
    return [address, mask]() {
        NSUI::LocalNetworkSnapshot snapshot;
        snapshot.adaptersFound = true;
        snapshot.hostNameFound = true;
        snapshot.hostName = "formshost";
        if (!address.empty()) {
            snapshot.adapters.push_back({"veth0", address, mask});
        }
        return snapshot;
    };
}

// Director: the window's loop (FormsDirector, or another size).
template <class Director>
class FormsFixtureOn : public storetest::DataServiceFixtureOn<Director>
{
protected:
    using Base = storetest::DataServiceFixtureOn<Director>;
    using Base::loop;
    using Base::temp;

    void SetUp() override
    {
        ASSERT_TRUE(loop.isReady()) << "no offscreen GL window";
        cocos2d::UserDefault::destroyInstance();
        cocos2d::UserDefault::setXMLFilePath(temp() + "/UserDefault.xml");
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
        cocos2d::FileUtils::getInstance()->addSearchPath("UIRes");
        config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        // One address and no other host: discovery and sweeps reach nobody.
        previousNetwork = NSUI::setLocalNetworkSource(networkOf("127.0.0.2", "255.255.255.255"));
        scene = loop.startScene();
        auto* grey = cocos2d::LayerColor::create(cocos2d::Color4B(128, 128, 128, 255));
        scene->addChild(grey, -1);
        input = std::make_unique<testing_support::HeadlessInput>(loop.view());
    }

    void TearDown() override
    {
        if (scene != nullptr) {
            scene->removeAllChildren();
        }
        loop.step(2);
        NSUI::setLocalNetworkSource(previousNetwork);
        CC_SAFE_RELEASE_NULL(config);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        cocos2d::UserDefault::destroyInstance();
        cocos2d::UserDefault::setXMLFilePath("");
    }

    // The pop-up windows open over the scene.
    size_t openWindows() const
    {
        size_t count = 0;
        for (cocos2d::Node* node : scene->getChildren()) {
            count += dynamic_cast<NSUI::NSResponseWindow*>(node) != nullptr ? 1 : 0;
        }
        return count;
    }

    std::string text(const char* key) const { return config->getString(key); }

    // The centre of a node, in window pixels.
    static cocos2d::Vec2 centreOf(cocos2d::Node* node)
    {
        const cocos2d::Size size = node->getContentSize();
        return node->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2));
    }

    void tap(cocos2d::Node* node)
    {
        ASSERT_NE(node, nullptr);
        input->tap(centreOf(node));
        loop.step();
    }

    // Taps the field (which takes the keyboard) and types.
    void typeInto(cocos2d::Node* field, const std::string& typed)
    {
        tap(field);
        input->view()->handleTextInput(typed.c_str());
        loop.step();
    }

    std::string shownMessage() const
    {
        cocos2d::Node* box = scene->getChildByName("messageBox");
        auto* label = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr;
        return label != nullptr && box->isVisible() ? label->getString() : std::string();
    }
    void clearMessage()
    {
        cocos2d::Node* box = scene->getChildByName("messageBox");
        if (auto* label = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName("messageBox.text")) : nullptr) {
            label->setString("");
        }
    }

    // Every shown label of the list's cells in sight lies inside its cell.
    static void expectTextsInside(NSUI::NSTableView* list)
    {
        for (int index = list->getFirstVisibleRow(); index <= list->getLastVisibleRow(); ++index) {
            NSUI::NSTableViewCell* cell = list->cellAtIndex(index);
            if (cell == nullptr) {
                continue;
            }
            const cocos2d::Size size = cell->getSize();
            std::function<void(cocos2d::Node*)> walk = [&](cocos2d::Node* node) {
                for (cocos2d::Node* child : node->getChildren()) {
                    if (!child->isVisible()) {
                        continue;
                    }
                    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(child)) {
                        const cocos2d::Rect box = label->getBoundingBox();
                        const cocos2d::Vec2 low = cell->convertToNodeSpace(node->convertToWorldSpace(box.origin));
                        const cocos2d::Vec2 high = cell->convertToNodeSpace(
                            node->convertToWorldSpace(cocos2d::Vec2(box.getMaxX(), box.getMaxY())));
                        EXPECT_TRUE(low.x >= 0 && high.x <= size.width && low.y >= 0 && high.y <= size.height)
                            << "\"" << label->getString() << "\" of row " << index << " overruns its cell";
                    }
                    walk(child);
                }
            };
            walk(cell);
        }
    }

    // Draws a frame and writes it beside the test program, for a person to open.
    std::string writePicture(const std::string& name)
    {
        std::unique_ptr<cocos2d::Image> image = loop.drawAndRead();
        if (image == nullptr) {
            ADD_FAILURE() << "no frame could be read for " << name;
            return "";
        }
        const char* binary = std::getenv("GLENARCH_BINARY_DIR");
        const std::string path = std::string(binary != nullptr ? binary : "/tmp") + "/tests/app/forms/" + name;
        EXPECT_TRUE(image->saveToFile(path)) << path;
        lastImage = std::move(image);
        return path;
    }

    AppConfig* config = nullptr;
    cocos2d::Scene* scene = nullptr;
    std::unique_ptr<testing_support::HeadlessInput> input;
    std::unique_ptr<cocos2d::Image> lastImage;
    std::vector<std::string> savedSearchPaths;
    NSUI::LocalNetworkSource previousNetwork;
};

using FormsFixture = FormsFixtureOn<FormsDirector>;

} // namespace formstest
