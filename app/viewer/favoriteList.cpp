#include "favoriteList.h"

#include "captureList.h"
#include "favoriteView.h"

#include "AppConfig.h"
#include "statApplication.h"

#include "NSNotificationCenter.h"
#include "NSSpriteView.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"

namespace {

void recordStat(statApplication::EventType type)
{
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(type);
    }
}

cocos2d::Size windowSize()
{
    return cocos2d::Director::getInstance()->getWinSize();
}

} // namespace

cocos2d::Scene* favoriteList::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    scene->enableAndroidReturnKey(true);
    if (favoriteList* screen = favoriteList::create()) {
        scene->addChild(screen);
    }
    return scene;
}

favoriteList* favoriteList::create()
{
    auto* screen = new favoriteList();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

favoriteList::~favoriteList()
{
    leave();
}

bool favoriteList::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    recordStat(statApplication::EventType::FAVORITES_SHOWN);
    _listWidth = kListWidth;
    setContentSize(windowSize());
    build();
    return true;
}

void favoriteList::build()
{
    // Without its layout the screen stays empty: nothing to wire.
    cocos2d::Node* root = cocos2d::CSLoader::createNode(kLayoutFile);
    if (root == nullptr) {
        return;
    }
    const cocos2d::Size window = windowSize();
    const float width = static_cast<float>(_listWidth);
    root->setName("root");
    root->setContentSize(window);
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(root, "");
    }
    cocos2d::ui::Helper::doLayout(root);
    addChild(root);

    _list = captureList::create();
    if (_list != nullptr) {
        _list->setPosition(cocos2d::Vec2::ZERO);
        _list->setContentSize(cocos2d::Size(width, window.height - kTopBarHeight));
        root->addChild(_list);
        _list->build();
        _list->setOnSelect([this](const std::string& path, int kind) { onSelect(path, kind); });
    }

    for (const char* name : {"btnShare", "btnRemove", "goBack"}) {
        if (auto* button = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName(name))) {
            button->setPressedActionEnabled(true);
            button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        }
    }
    if (auto* box = dynamic_cast<cocos2d::ui::CheckBox*>(root->findChildByName("chkAll"))) {
        box->setSelected(false);
        box->addEventListener(
            [this](cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType type) { onCheckAll(sender, type); });
    }

    _view = favoriteView::create();
    if (_view != nullptr) {
        _view->setPosition(cocos2d::Vec2(width, 0.0f));
        _view->setContentSize(cocos2d::Size(window.width - width, window.height));
        root->addChild(_view);
        _view->setupToolBar();
    }

    _picture = NSUI::NSSpriteView::create();
    if (_picture != nullptr) {
        _picture->setContentSize(cocos2d::Size(window.width - width, window.height));
        _picture->setAnchorPoint(cocos2d::Vec2::ZERO);
        _picture->setPosition(cocos2d::Vec2(width, 0.0f));
        root->addChild(_picture);
    }
}

void favoriteList::onCheckAll(cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType)
{
    auto* box = dynamic_cast<cocos2d::ui::CheckBox*>(sender);
    if (box != nullptr && _list != nullptr) {
        _list->selectAll(box->isSelected());
    }
}

void favoriteList::onButtonClicked(cocos2d::Ref* sender)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    const std::string& name = node->getName();
    if (name == "btnShare") {
        if (_list != nullptr) {
            _list->shareChecked();
        }
    } else if (name == "btnRemove") {
        if (_list != nullptr) {
            _list->removeChecked();
        }
    } else if (name == "goBack") {
        cocos2d::Director::getInstance()->popScene();
    }
}

void favoriteList::onSelect(const std::string& path, int kind)
{
    using Kind = captureList::listObject::Kind;
    if (kind == static_cast<int>(Kind::DICOM)) {
        if (_picture != nullptr) {
            _picture->setVisible(false);
        }
        if (_view != nullptr) {
            _view->setVisible(true);
            _view->openFile(path);
        }
    } else if (kind == static_cast<int>(Kind::CAPTURE)) {
        if (_picture != nullptr) {
            _picture->setVisible(true);
            _picture->setImageFile(path);
        }
        if (_view != nullptr) {
            _view->setVisible(false);
        }
    }
}

void favoriteList::onExit()
{
    NSUI::NSLayout::onExit();
    recordStat(statApplication::EventType::FAVORITES_LEFT);
}

void favoriteList::cleanup()
{
    NSUI::NSLayout::cleanup();
    leave();
}

void favoriteList::leave()
{
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    recordStat(statApplication::EventType::FAVORITES_LEFT);
}
