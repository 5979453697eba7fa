/*
 * Puts a title bar with a back button over a secondary screen and lays the screen's form out below
 * it. attach() builds the frame, and attachPopping() gives it a back handler that goes through
 * popIfRunning(). placeForm() sizes the form with contentSize(), the window less the bar. No state
 * is kept here: the nodes belong to their parents.
 */
#include "bkSceneFrame.h"

#include "AppConfig.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

cocos2d::Node* bkSceneFrame::attach(cocos2d::Node* parent, const std::string& title,
                                    const std::function<void()>& onBack)
{
    cocos2d::Node* frame = cocos2d::CSLoader::createNode(kLayoutFile);
    if (frame == nullptr) {
        return nullptr;
    }
    // Must precede doLayout(), which places the children by the frame's current size.
    frame->setContentSize(cocos2d::Director::getInstance()->getWinSize());
    cocos2d::ui::Helper::doLayout(frame);
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(frame, kTranslationPrefix);
    }
    if (auto* text = dynamic_cast<cocos2d::ui::Text*>(frame->findChildByName(kTitleText))) {
        // Set after translateNode(), so the caller's title wins over a table text for the same
        // widget.
        text->setString(title);
    }
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(frame->findChildByName(kBackButton))) {
        // The listener keeps its own copy of onBack, because the caller's function may be gone
        // when the button is pressed.
        back->addClickEventListener([onBack](cocos2d::Ref*) {
            if (onBack) {
                onBack();
            }
        });
    }
    parent->addChild(frame, kZOrder);
    return frame;
}

void bkSceneFrame::popIfRunning(cocos2d::Scene* scene)
{
    cocos2d::Director* director = cocos2d::Director::getInstance();
    // popScene() removes whichever scene is on top, so without this test a second press could pop
    // the scene underneath.
    if (scene != nullptr && director->getRunningScene() == scene) {
        director->popScene();
    }
}

cocos2d::Node* bkSceneFrame::attachPopping(cocos2d::Scene* scene, const std::string& title)
{
    // The scene is captured without a retain: it owns the frame and its button, and a retained
    // capture would keep it alive in a cycle.
    return attach(scene, title, [scene]() { popIfRunning(scene); });
}

cocos2d::Size bkSceneFrame::contentSize()
{
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    return cocos2d::Size(window.width, window.height - kBarHeight);
}

void bkSceneFrame::placeForm(cocos2d::Node* parent, cocos2d::Node* form, cocos2d::Node* panel,
                             const char* ownBackButton)
{
    if (parent == nullptr || form == nullptr) {
        return;
    }
    const cocos2d::Size size = contentSize();
    form->setContentSize(size);
    form->setAnchorPoint(cocos2d::Vec2::ZERO);
    form->setPosition(cocos2d::Vec2::ZERO);
    parent->addChild(form, -1);
    if (panel == nullptr) {
        return;
    }
    panel->setAnchorPoint(cocos2d::Vec2(0.5f, 1.0f));
    // In a 960 x 640 window the size is 960 x 580, and the panel's top middle lands at (480, 580).
    panel->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height));
    if (ownBackButton != nullptr) {
        if (cocos2d::Node* back = panel->findChildByName(ownBackButton)) {
            back->setVisible(false);
        }
    }
}
