/*
 * Builds the wide favourites screen and supplies the steps that the phone form reuses. A new
 * screen loads its layout, puts the capture list in the left column and lays a DICOM view and a
 * picture view over the same right-hand area; a pick in the list decides which of the two is
 * visible. Clicks on the bar go through one dispatcher that acts on the list, while a notification
 * adds rows to it. Observers are removed at cleanup and destruction, not on exit, so a screen
 * covered by a pushed scene goes on collecting rows.
 */
#include "favoriteList.h"

#include "captureList.h"
#include "favoriteView.h"

#include "AppConfig.h"
#include "statApplication.h"

#include "NSConfirmButton.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "NSSpriteView.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Helper.h"

namespace {

// A missing statistics object is passed over instead of created, so a late call from a destructor
// brings none into being.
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

// The screen joins the autorelease pool only after init() succeeds, so a failed one can be deleted
// directly. A good one must be retained by a parent before the pool drains, as createScene() does
// with addChild().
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

// Runs ahead of the base destructors that let go of the children, so the observer is removed while
// the list it points at still exists.
favoriteList::~favoriteList()
{
    leaveScreen(this);
}

// A missing layout still gives true: build() returns early and the list, view and picture pointers
// stay null. False is kept for a failed base init.
bool favoriteList::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    recordShown();
    _listWidth = kListWidth;
    setContentSize(windowSize());
    build();
    return true;
}

void favoriteList::recordShown()
{
    recordStat(statApplication::EventType::FAVORITES_SHOWN);
}

void favoriteList::recordLeft()
{
    recordStat(statApplication::EventType::FAVORITES_LEFT);
}

// The screen serves only as the key its observers were registered under, which is why a plain Ref
// is enough and both screens can use this. A second call finds no observers left but writes
// another statistics row.
void favoriteList::leaveScreen(cocos2d::Ref* screen)
{
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(screen);
    }
    recordStat(statApplication::EventType::FAVORITES_LEFT);
}

cocos2d::Node* favoriteList::loadRoot(cocos2d::Node* screen, const char* file)
{
    cocos2d::Node* root = cocos2d::CSLoader::createNode(file);
    if (root == nullptr) {
        return nullptr;
    }
    root->setName("root");
    // The size has to be in place before doLayout(), which arranges the children relative to their
    // parent; set later, they would stay where the design size put them.
    root->setContentSize(windowSize());
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(root, "");
    }
    cocos2d::ui::Helper::doLayout(root);
    screen->addChild(root);
    return root;
}

// In a window 720 high the list gets 720 - 60 = 660 from y 0 upwards, which leaves the top 60 to
// the bar. Null comes back when no list can be made, and wireControls() and followFavorites() both
// accept that.
captureList* favoriteList::addList(cocos2d::Node* root, float width,
                                   const std::function<void(const std::string&, int)>& onSelect)
{
    captureList* list = captureList::create();
    if (list == nullptr) {
        return nullptr;
    }
    list->setPosition(cocos2d::Vec2::ZERO);
    list->setContentSize(cocos2d::Size(width, windowSize().height - kTopBarHeight));
    root->addChild(list);
    list->build();
    list->setOnSelect(onSelect);
    return list;
}

void favoriteList::wireControls(cocos2d::Node* root, captureList* list,
                                const std::function<void(cocos2d::Ref*)>& click)
{
    for (const char* name : {"btnShare", "btnRemove", "goBack"}) {
        if (auto* button = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName(name))) {
            button->setPressedActionEnabled(true);
            button->addClickEventListener(click);
        }
    }
    if (auto* box = dynamic_cast<cocos2d::ui::CheckBox*>(root->findChildByName("chkAll"))) {
        // The box starts cleared whatever the layout file stored. Its listener ignores the event
        // type and reads the box, whose state cocos2d has already changed by then.
        box->setSelected(false);
        // The list and the box both live below the root.
        box->addEventListener([list](cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType) {
            auto* ticked = dynamic_cast<cocos2d::ui::CheckBox*>(sender);
            if (ticked != nullptr && list != nullptr) {
                list->selectAll(ticked->isSelected());
            }
        });
    }
}

// The post's string is the path of the new capture; its float and integer are handed to
// appendCapture() as they come. A post without a path names nothing to append and is dropped.
void favoriteList::followFavorites(cocos2d::Ref* screen, captureList* list)
{
    if (list == nullptr) {
        return;
    }
    // The list lives below the screen, whose observers go with it.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        screen, nullptr,
        [list](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
            if (data != nullptr && !data->getStringValue().empty()) {
                list->appendCapture(data->getStringValue(), data->getFloatValue(), data->getIntValue());
            }
        },
        NSUI::NOTIFY_FAVORITES_CHANGED);
}

void favoriteList::dispatchClick(cocos2d::Ref* sender, captureList* list)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    const std::string& name = node->getName();
    if (name == "btnShare") {
        if (list != nullptr) {
            list->shareChecked();
        }
    } else if (name == "btnRemove") {
        // The first press only arms the button: a slip loses no favourite.
        if (list != nullptr && NSUI::NSConfirmButton::press(dynamic_cast<cocos2d::ui::Button*>(node))) {
            list->removeChecked();
        }
    } else if (name == "goBack") {
        // cocos2d swaps scenes at the next frame, so the button and its screen still exist when
        // this handler returns.
        cocos2d::Director::getInstance()->popScene();
    }
}

void favoriteList::build()
{
    // Without its layout the screen stays empty: nothing to wire.
    cocos2d::Node* root = loadRoot(this, AppConfig::layoutIn(AppConfig::kPadLayoutFolder, kLayoutFile).c_str());
    if (root == nullptr) {
        return;
    }
    const cocos2d::Size window = windowSize();
    const float width = static_cast<float>(_listWidth);
    _list = addList(root, width, [this](const std::string& path, int kind) { onSelect(path, kind); });
    wireControls(root, _list, [this](cocos2d::Ref* sender) { onButtonClicked(sender); });
    followFavorites(this, _list);

    _view = favoriteView::create();
    if (_view != nullptr) {
        // With a window of 1280 by 720 the list covers x 0 to 300, and this area starts at x 300,
        // 980 wide and 720 high.
        _view->setPosition(cocos2d::Vec2(width, 0.0f));
        _view->setContentSize(cocos2d::Size(window.width - width, window.height));
        root->addChild(_view);
        // Comes after setContentSize(), because the tool bar is placed and sized once from the
        // view's dimensions.
        _view->setupToolBar();
    }

    _picture = NSUI::NSSpriteView::create();
    if (_picture != nullptr) {
        _picture->setContentSize(cocos2d::Size(window.width - width, window.height));
        _picture->setAnchorPoint(cocos2d::Vec2::ZERO);
        _picture->setPosition(cocos2d::Vec2(width, 0.0f));
        // Added after the view over the same rectangle, so it draws on top; onSelect() hides it to
        // uncover the view.
        root->addChild(_picture);
    }
}

void favoriteList::onButtonClicked(cocos2d::Ref* sender)
{
    dispatchClick(sender, _list);
}

// Kinds other than these two leave the right-hand area as it was. An empty path with the DICOM
// kind still reaches openFile(), which answers with its prompt to select a file.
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

// Also runs when another scene is pushed over this one, so only the row is written here and the
// observers stay for the return.
void favoriteList::onExit()
{
    NSUI::NSLayout::onExit();
    recordStat(statApplication::EventType::FAVORITES_LEFT);
}

void favoriteList::cleanup()
{
    NSUI::NSLayout::cleanup();
    leaveScreen(this);
}
