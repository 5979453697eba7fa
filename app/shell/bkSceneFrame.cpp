#include "bkSceneFrame.h"

#include "AppConfig.h"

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
    frame->setContentSize(cocos2d::Director::getInstance()->getWinSize());
    cocos2d::ui::Helper::doLayout(frame);
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(frame, kTranslationPrefix);
    }
    if (auto* text = dynamic_cast<cocos2d::ui::Text*>(frame->findChildByName(kTitleText))) {
        text->setString(title);
    }
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(frame->findChildByName(kBackButton))) {
        back->addClickEventListener([onBack](cocos2d::Ref*) {
            if (onBack) {
                onBack();
            }
        });
    }
    parent->addChild(frame, kZOrder);
    return frame;
}
