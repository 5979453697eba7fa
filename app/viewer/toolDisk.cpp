/*
 * Builds a ring menu from layout files and turns taps on it into notifications. The show methods
 * pass a name table to showPanel, which swaps the panel node, gathers the items and has layRing
 * place them; onTouchEnded looks the names up again through hitItem and posts the command at the
 * matching index. _panelMode ties the two halves together, as it tells which table a tap is tried
 * against. Neither open nor close changes it, so the same panel is still there at the next
 * opening.
 */
#include "toolDisk.h"

#include "AppConfig.h"

#include "NSNotificationCenter.h"
#include "NodeVisibility.h"
#include "NotificationIds.h"
#include "StringUtil.h"

#include "2d/EaseCubicActionIn.h"
#include "2d/EaseCubicActionOut.h"
#include "2d/Hide.h"
#include "2d/Label.h"
#include "2d/MoveTo.h"
#include "2d/RepeatForever.h"
#include "2d/RotateBy.h"
#include "2d/ScaleTo.h"
#include "2d/Sequence.h"
#include "2d/Spawn.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Helper.h"

#include <cmath>

namespace {

// Radians, as the ring is laid out in single precision.
constexpr float kFullTurn = 6.2831852f;
constexpr float kQuarterTurn = 1.5707963f;
const cocos2d::Vec2 kReturnPosition(155.0f, 155.0f);
constexpr float kReturnScale = 0.5f;
constexpr float kPulseSeconds = 0.5f;
constexpr float kOpenSeconds = 0.3f;
constexpr float kOpenStartScale = 0.1f;
constexpr float kCloseSeconds = 0.5f;
constexpr float kCloseEndScale = 0.01f;
constexpr float kCloseTurnDegrees = 360.0f;

// Each name serves twice: as the end of the language key and as the label's node name, which
// hitItem searches for.
const std::vector<std::string> kImageItems = {"Input", "Default", "WL_WW", "ByTouch", "Opacity", "ClutList"};
const std::vector<std::string> kClutItems = {"bwInverse", "hotMetal", "geColor", "perfusion", "noClut"};
// Runs parallel to kClutItems: index 1, "hotMetal", sends "HotMetal.plist". The two must be
// reordered together, and so must the item and id tables below.
const std::vector<std::string> kClutFiles = {"bwInverse.plist", "HotMetal.plist", "GEcolor.plist", "Perfusion.plist",
                                             "noClut.plist"};
const std::vector<std::string> kLayoutItems = {"win1x1", "win1x2", "win2x1", "win2x2"};
const std::vector<unsigned int> kLayoutIds = {NSUI::CMD_TILE_1X1, NSUI::CMD_TILE_1X2, NSUI::CMD_TILE_2X1,
                                              NSUI::CMD_TILE_2X2};
const std::vector<std::string> kRoiItems = {"angle", "cross", "polygon", "circle", "line"};
const std::vector<unsigned int> kRoiIds = {NSUI::CMD_ROI_ANGLE, NSUI::CMD_ROI_POINT, NSUI::CMD_ROI_POLYGON,
                                           NSUI::CMD_ROI_CIRCLE, NSUI::CMD_ROI_LINE};
// Ring order; the hit test tries axial, sag, cor, vr, which cannot overlap, so
// one table serves both.
const std::vector<std::string> kViewItems = {"axial", "cor", "sag", "vr"};
const std::vector<unsigned int> kViewIds = {NSUI::CMD_VIEW_AXIAL, NSUI::CMD_VIEW_CORONAL, NSUI::CMD_VIEW_SAGITTAL,
                                            NSUI::CMD_VIEW_VR};
const std::vector<std::string> kOpacityItems = {"Linear", "Log10", "Log10Inverse"};
const std::vector<unsigned int> kOpacityIds = {NSUI::CMD_OPACITY_LINEAR, NSUI::CMD_OPACITY_LOG,
                                               NSUI::CMD_OPACITY_LOG_INV};

cocos2d::Size windowSize()
{
    return cocos2d::Director::getInstance()->getWinSize();
}

void translate(cocos2d::Node* root)
{
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(root, "");
    }
}

// A layout file centred on the window, laid out and translated; null when missing.
cocos2d::Node* loadCentred(const char* file)
{
    cocos2d::Node* node = cocos2d::CSLoader::createNode(file);
    if (node == nullptr) {
        return nullptr;
    }
    const cocos2d::Size window = windowSize();
    node->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
    node->setPosition(cocos2d::Vec2(window.width * 0.5f, window.height * 0.5f));
    cocos2d::ui::Helper::doLayout(node);
    translate(node);
    return node;
}

} // namespace

toolDisk* toolDisk::create()
{
    auto* disk = new toolDisk();
    if (!disk->init()) {
        delete disk;
        return nullptr;
    }
    disk->autorelease();
    return disk;
}

toolDisk::~toolDisk()
{
    // Observers hold this pointer, so they have to go before the disk does. The centre is used
    // only if there is one; destroying a disk does not bring a new one into being.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

bool toolDisk::init()
{
    if (!Layer::init()) {
        return false;
    }
    _viewer = nullptr;
    // Must differ from Panel::image, or the showImagePanel call below would return at its first
    // test and leave the disk without items.
    _panelMode = Panel::none;
    cocos2d::Node* ground = loadCentred(kGroundFile);
    if (ground == nullptr) {
        return true; // an empty disk
    }
    addChild(ground, kGroundZOrder);
    showImagePanel();
    setTouchMode(cocos2d::Touch::DispatchMode::ONE_BY_ONE);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    setGlobalZOrder(kGlobalZOrder);
    return true;
}

void toolDisk::showImagePanel()
{
    showPanel(Panel::image, "toolImage.csb", kImageItems, ItemKind::labels, false);
}

void toolDisk::showClutPanel()
{
    showPanel(Panel::clut, "toolImageClut.csb", kClutItems, ItemKind::fileNodes, true);
}

void toolDisk::showLayoutPanel()
{
    showPanel(Panel::layout, "tooLayout.csb", kLayoutItems, ItemKind::fileNodes, false);
}

void toolDisk::showROIPanel()
{
    showPanel(Panel::roi, "toolROI.csb", kRoiItems, ItemKind::fileNodes, false);
}

void toolDisk::showViewTypePanel()
{
    showPanel(Panel::viewType, "toolViewType.csb", kViewItems, ItemKind::fileNodes, false);
}

void toolDisk::showPresetPanel()
{
    // Gathered in the order of _presets. onTouchEnded builds its list the same way, so the index
    // of a hit is also the index of the preset.
    std::vector<std::string> names;
    for (const windowPreset& preset : _presets) {
        names.push_back(preset.name);
    }
    showPanel(Panel::preset, "toolImage.csb", names, ItemKind::labels, true);
}

void toolDisk::showOpacityPanel()
{
    showPanel(Panel::opacity, "toolImage.csb", kOpacityItems, ItemKind::labels, true);
}

void toolDisk::showPanel(Panel mode, const char* file, const std::vector<std::string>& items, ItemKind kind,
                         bool withReturn)
{
    if (_panelMode == mode) {
        return;
    }
    if (cocos2d::Node* old = getChildByName(kDetailName)) {
        old->removeFromParentAndCleanup(true);
    }
    // These raw pointers belong to the panel just removed; left in, they would have layRing move
    // destroyed nodes.
    _ringItems.clear();
    cocos2d::Node* panel = loadCentred(file);
    if (panel == nullptr) {
        return;
    }
    _panelMode = mode;
    panel->setName(kDetailName);
    // Has to come before the loop: findChildByName starts at the disk and cannot reach a panel
    // that is not attached yet.
    addChild(panel);
    for (const std::string& name : items) {
        if (kind == ItemKind::fileNodes) {
            // An item missing from the file is skipped and the ring closes up: four found out of
            // five stand 90 degrees apart instead of 72.
            if (cocos2d::Node* item = findChildByName(name)) {
                _ringItems.push_back(item);
            }
            continue;
        }
        // Presets are shown by name; the other labels by their language text.
        std::string text = name;
        if (mode != Panel::preset) {
            text = getLanguageString(kLabelKeyPrefix + name);
            NSUI::replaceAll(text, " ", "\n");
        }
        cocos2d::Label* label = cocos2d::Label::createWithSystemFont(text, "", kFontSize);
        label->setTextColor(cocos2d::Color4B::WHITE);
        label->setAlignment(cocos2d::TextHAlignment::CENTER);
        // hitItem finds the label by this name, not by the text it shows.
        label->setName(name);
        panel->addChild(label);
        _ringItems.push_back(label);
    }
    if (withReturn) {
        // Only a picture: the tap is judged by isNearCentre, so going back works even when the
        // sprite cannot be made.
        cocos2d::Sprite* back = cocos2d::Sprite::create(kReturnImage);
        if (back != nullptr) {
            back->setName(kReturnName);
            back->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
            back->setPosition(kReturnPosition);
            back->setScale(kReturnScale);
            back->setFlippedX(true);
            // Half a second up to full size and half a second back. The cycle ends at the scale
            // set above, so it repeats without a jump.
            back->runAction(cocos2d::RepeatForever::create(
                cocos2d::Sequence::create(cocos2d::ScaleTo::create(kPulseSeconds, 1.0f),
                                          cocos2d::ScaleTo::create(kPulseSeconds, kReturnScale))));
            panel->addChild(back);
        }
    }
    layRing();
}

void toolDisk::layRing()
{
    const cocos2d::Node* panel = getChildByName(kDetailName);
    const size_t count = _ringItems.size();
    if (panel == nullptr || count < 1) {
        return;
    }
    // Angles grow counter-clockwise from the right. Four items step by 90 degrees from the top, so
    // the views stand axial top, cor left, sag bottom, vr right. Six step by 60 degrees from the
    // right. Two face each other at right and left, and a single item sits 110 to the right of the
    // centre.
    const float step = count > 1 ? kFullTurn / static_cast<float>(count) : 0.0f;
    const float start = count >= 3 && count <= 5 ? kQuarterTurn : 0.0f;
    const cocos2d::Size size = panel->getContentSize();
    const float cx = size.width * 0.5f;
    const float cy = size.height * 0.5f;
    float angle = start;
    for (cocos2d::Node* item : _ringItems) {
        item->setPosition(cocos2d::Vec2(cx + std::cos(angle) * kRadius, cy + std::sin(angle) * kRadius));
        angle += step;
    }
}

void toolDisk::addPreset(const std::string& name, float level, float width)
{
    // The braces take width before level, the reverse of the parameters. Both are floats, so a
    // swap would compile unnoticed and exchange the values.
    _presets.push_back({name, width, level});
}

void toolDisk::open()
{
    // close keeps the disk visible until its last action, so a call to open during that half
    // second does nothing.
    if (isVisible()) {
        return;
    }
    stopAllActions();
    // Undoes what close left behind: a position half a window down, a full turn and a scale of
    // 0.01.
    setPosition(cocos2d::Vec2::ZERO);
    setRotation(0.0f);
    setScale(kOpenStartScale);
    setVisible(true);
    runAction(cocos2d::EaseCubicActionOut::create(cocos2d::ScaleTo::create(kOpenSeconds, 1.0f)));
}

void toolDisk::close()
{
    if (!isVisible()) {
        return;
    }
    stopAllActions();
    // A close that interrupts the opening starts from full size, not from the scale reached so
    // far.
    setScale(1.0f);
    const float drop = -windowSize().height * 0.5f;
    auto* away = cocos2d::Spawn::create(cocos2d::ScaleTo::create(kCloseSeconds, kCloseEndScale),
                                        cocos2d::RotateBy::create(kCloseSeconds, kCloseTurnDegrees),
                                        cocos2d::MoveTo::create(kCloseSeconds, cocos2d::Vec2(0.0f, drop)));
    // The easing wraps the whole spawn, so shrinking, turning and falling speed up together. Hide
    // comes last because the disk would otherwise vanish before the animation is seen, and open
    // needs it hidden to work again.
    runAction(cocos2d::Sequence::create(cocos2d::EaseCubicActionIn::create(away), cocos2d::Hide::create()));
}

bool toolDisk::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event*)
{
    const cocos2d::Node* panel = getChildByName(kDetailName);
    if (panel == nullptr || !NSUI::NodeVisibility::isShown(*this)) {
        return false;
    }
    // Converting into the panel's space takes in the disk's current scale and rotation, so the
    // claimed area follows the picture during the animations.
    const cocos2d::Vec2 local = panel->convertToNodeSpace(touch->getLocation());
    const cocos2d::Size size = panel->getContentSize();
    return local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height;
}

int toolDisk::hitItem(cocos2d::Touch* touch, const std::vector<std::string>& names) const
{
    // The first match wins, so the order of names decides where items overlap. A name without a
    // node is passed over but keeps its index, which leaves the tables that run parallel to names
    // aligned.
    for (size_t i = 0; i < names.size(); ++i) {
        const cocos2d::Node* item = findChildByName(names[i]);
        if (item == nullptr) {
            continue;
        }
        const cocos2d::Vec2 local = item->convertToNodeSpace(touch->getLocation());
        const cocos2d::Size size = item->getContentSize();
        if (local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool toolDisk::isNearCentre(cocos2d::Touch* touch) const
{
    const cocos2d::Vec2 local = convertToNodeSpace(touch->getLocation());
    const cocos2d::Size size = getContentSize();
    // The reach is a square, not a circle: a touch (59, 59) off the centre counts, one at (61, 0)
    // does not.
    return std::fabs(local.x - size.width * 0.5f) < kReturnReach && std::fabs(local.y - size.height * 0.5f) < kReturnReach;
}

void toolDisk::post(unsigned int id, bool batch, const std::string& text)
{
    NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstance();
    if (text.empty()) {
        center->postNotification(this, id, nullptr, _viewer, batch);
    } else {
        center->postStringNotification(this, id, text, _viewer, batch);
    }
}

void toolDisk::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event*)
{
    bool posted = false;
    // hit tells that an item was touched, posted that the disk should spin away. Opening a
    // sub-panel sets the first but not the second, so the disk stays up.
    int hit = -1;
    switch (_panelMode) {
    case Panel::image: {
        // This is the search order, not the ring order of kImageItems. The index is good for this
        // list alone, which is why the branches below go by name.
        const std::vector<std::string> order = {"ClutList", "Input", "Default", "WL_WW", "Opacity", "ByTouch"};
        hit = hitItem(touch, order);
        if (hit < 0) {
            break;
        }
        const std::string& name = order[static_cast<size_t>(hit)];
        if (name == "ClutList") {
            showClutPanel();
        } else if (name == "Input") {
            // The dialog opens over the screen at once: no spin.
            setVisible(false);
            post(NSUI::CMD_WL_EDIT, NSUI::kFrameQueue);
        } else if (name == "Default") {
            post(NSUI::CMD_WL_DEFAULT, NSUI::kFrameQueue);
            posted = true;
        } else if (name == "WL_WW") {
            showPresetPanel();
        } else if (name == "Opacity") {
            showOpacityPanel();
        } else {
            post(NSUI::CMD_TOOL_WL, NSUI::kBatchQueue);
            posted = true;
        }
        break;
    }
    case Panel::clut:
        hit = hitItem(touch, kClutItems);
        if (hit >= 0) {
            post(NSUI::CMD_SET_CLUT, NSUI::kBatchQueue, kClutFiles[static_cast<size_t>(hit)]);
            posted = true;
        }
        break;
    case Panel::layout:
        hit = hitItem(touch, kLayoutItems);
        if (hit >= 0) {
            post(kLayoutIds[static_cast<size_t>(hit)], NSUI::kFrameQueue);
            posted = true;
        }
        break;
    case Panel::roi:
        hit = hitItem(touch, kRoiItems);
        if (hit >= 0) {
            post(kRoiIds[static_cast<size_t>(hit)], NSUI::kBatchQueue);
            posted = true;
        }
        break;
    case Panel::viewType:
        hit = hitItem(touch, kViewItems);
        if (hit >= 0) {
            post(kViewIds[static_cast<size_t>(hit)], NSUI::kFrameQueue);
            posted = true;
        }
        break;
    case Panel::preset: {
        std::vector<std::string> names;
        for (const windowPreset& preset : _presets) {
            names.push_back(preset.name);
        }
        hit = hitItem(touch, names);
        if (hit >= 0) {
            post(NSUI::CMD_WL_PRESET, NSUI::kBatchQueue, _presets[static_cast<size_t>(hit)].toJson());
            posted = true;
        }
        break;
    }
    case Panel::opacity:
        hit = hitItem(touch, kOpacityItems);
        if (hit >= 0) {
            post(kOpacityIds[static_cast<size_t>(hit)], NSUI::kBatchQueue);
            posted = true;
        }
        break;
    case Panel::none:
        break;
    }
    if (posted) {
        close();
        return;
    }
    const bool returns = _panelMode == Panel::clut || _panelMode == Panel::preset || _panelMode == Panel::opacity;
    // _panelMode may have changed above: a tap on "ClutList" has already set it to clut. The test
    // on hit keeps that same tap from leading straight back to the image panel.
    if (hit < 0 && returns && isNearCentre(touch)) {
        showImagePanel();
    }
}

toolDisk* toolDisk::getOrCreate(cocos2d::Node* owner, cocos2d::Node* viewer, const std::vector<windowPreset>& presets)
{
    if (owner == nullptr) {
        return nullptr;
    }
    auto* disk = dynamic_cast<toolDisk*>(owner->findChildByName(kNodeName));
    if (disk == nullptr) {
        disk = create();
        if (disk == nullptr) {
            return nullptr;
        }
        owner->addChild(disk);
        disk->setName(kNodeName);
        disk->setVisible(false);
        disk->setPosition(cocos2d::Vec2::ZERO);
    }
    // Set on each call, so a disk that already exists posts to the viewer given last, while its
    // presets stay.
    disk->setViewer(viewer);
    if (disk->getPresetCount() <= 0) {
        for (const windowPreset& preset : presets) {
            disk->addPreset(preset.name, preset.level, preset.width);
        }
    }
    return disk;
}

void toolDisk::closeShownOn(cocos2d::Node* owner)
{
    auto* disk = owner != nullptr ? dynamic_cast<toolDisk*>(owner->findChildByName(kNodeName)) : nullptr;
    if (disk != nullptr && disk->isVisible()) {
        disk->close();
    }
}
