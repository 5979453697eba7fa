// The image viewer screen's tool panel, its buttons and slice slider, the
// pop-up menus, the window presets and the tool disk.
#include "imageViewerPC.h"

#include "favoriteListPhone.h"
#include "toolDisk.h"
#include "viewerMenus.h"

#include "appManager.h"
#include "isBinReader.h"
#include "isImageData.h"
#include "isSharedObjects.h"
#include "isSlabCombine.h"
#include "isViewerMulti.h"

#include "NSListView.h"
#include "NSMenu.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"
#include "UIScrollViewBase.h"

#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Wired buttons and the slice slider are raised to this order so that panel nodes of a lower order
// do not cover them.
constexpr int kButtonZOrder = 100;
constexpr float kSliderTouchScale = 2.0f;
// 6 pi radians is three full turns. The slider reports whole percents, so one percent turns the
// rendering by 0.06 pi, about 0.19 radians or 10.8 degrees.
constexpr float kSliderTurn = 6.0f * 3.1415926f; // a whole slider sweep, radians
// On the VR panel the knob is a turning handle rather than a position, so it goes back to the
// middle on release, which leaves room to drag either way next time.
constexpr float kVolumeSliderRest = 50.0f;

// Indexed by PanelKind, so the order must stay PANEL_2D, PANEL_3D, PANEL_VR. loadToolPanel rejects
// other kinds before it indexes here.
const char* const kPanelFiles[] = {"2DTool.csb", "3DTool.csb", "3DVRTool.csb"};

// One list serves all three panels: loadToolPanel looks up each name and skips those the loaded
// panel lacks. A new panel button needs its name here to get a click listener, as well as a branch
// in onButtonClicked.
const char* const kWiredButtons[] = {
    "btnTile1x1",     "btnTile1x2",    "btnTile2x1",     "btnTile2x2",      "btnViewAxial",   "btnViewSagittal",
    "btnViewCoronal", "btnViewVR",     "btnCmdSelection", "btnCmdMove",     "btnCmdZoom",     "btnCmdRotate",
    "btnCmdPlay",     "btnCmdPrior",   "btnCmdNext",     "btnCmdOriS",      "btnCmdOriI",     "btnCmdOriA",
    "btnCmdOriP",     "btnCmdOriR",    "btnCmdOriL",     "btnCmdWL",        "btnCmdClut",     "btnCmdWLOpaticy",
    "btnCmdPoint",    "btnCmdLine",    "btnCmdAngle",    "btnCmdPolygon",   "btnCmdCircle",   "btnCmdRemoveROI",
    "btnCmdCapture",  "btnViewMIP",    "btnCmdObliqueMinus", "btnCmdObliquePlus", "btnCmdSlabThinner",
    "btnCmdSlabThicker", "btnCmdSlabMode",
};

// One click turns the plane this far.
constexpr float kObliqueStepDegrees = 15.0f;

// The slab modes the mode button cycles through, each titled.
struct SlabMode
{
    // The value sent to the viewer with CMD_SET_RESLICE_MODE.
    int mode;
    const char* title;
};
// The order is the click cycle, and _slabModeIndex is an index into it. That index starts at 0, so
// a fresh screen shows "Max" before any click.
const SlabMode kSlabModes[] = {{isImageSDK::IS_SLAB_MAX, "Max"},
                               {isImageSDK::IS_SLAB_MEAN, "Avg"},
                               {isImageSDK::IS_SLAB_MIN, "Min"}};

// The menus a click closes, looked up in this order.
const viewerMenus::Kind kClosingOrder[] = {viewerMenus::Kind::windowLevel, viewerMenus::Kind::clut,
                                           viewerMenus::Kind::opacity, viewerMenus::Kind::dicom,
                                           viewerMenus::Kind::capture};

// Ties a button's node name to a number, so that onButtonClicked can handle a group of buttons
// with one lookup.
struct NamedCommand
{
    const char* name;
    unsigned int id;
};

// These numbers are not notification ids: each is the argument that goes with the single command
// CMD_ORIENTATION.
const NamedCommand kOrientations[] = {{"btnCmdOriS", 1}, {"btnCmdOriI", 2}, {"btnCmdOriA", 3},
                                      {"btnCmdOriP", 4}, {"btnCmdOriR", 5}, {"btnCmdOriL", 6}};
const NamedCommand kTiles[] = {{"btnTile1x1", NSUI::CMD_TILE_1X1}, {"btnTile1x2", NSUI::CMD_TILE_1X2},
                               {"btnTile2x1", NSUI::CMD_TILE_2X1}, {"btnTile2x2", NSUI::CMD_TILE_2X2}};
const NamedCommand kViews[] = {{"btnViewAxial", NSUI::CMD_VIEW_AXIAL}, {"btnViewSagittal", NSUI::CMD_VIEW_SAGITTAL},
                               {"btnViewCoronal", NSUI::CMD_VIEW_CORONAL}, {"btnViewVR", NSUI::CMD_VIEW_VR},
                               {"btnViewMIP", NSUI::CMD_VIEW_MIP}};
const NamedCommand kMeasures[] = {{"btnCmdLine", NSUI::CMD_ROI_LINE},     {"btnCmdPoint", NSUI::CMD_ROI_POINT},
                                  {"btnCmdAngle", NSUI::CMD_ROI_ANGLE},   {"btnCmdCircle", NSUI::CMD_ROI_CIRCLE},
                                  {"btnCmdPolygon", NSUI::CMD_ROI_POLYGON}};
// Sent to the viewer whether or not a cine loop plays.
const NamedCommand kAlwaysSent[] = {{"btnCmdMove", NSUI::CMD_TOOL_MOVE},   {"btnCmdZoom", NSUI::CMD_TOOL_ZOOM},
                                    {"btnCmdRotate", NSUI::CMD_TOOL_ROTATE}, {"btnCmdPlay", NSUI::CMD_PLAY},
                                    {"btnCmdPrior", NSUI::CMD_PLAY_PRIOR}, {"btnCmdNext", NSUI::CMD_PLAY_NEXT}};

// Exact, case-sensitive search from the front. The result points into the static table, or is null
// when the name belongs to another group, which lets onButtonClicked try one table after another
// in its conditions.
const NamedCommand* find(const NamedCommand* table, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i) {
        if (name == table[i].name) {
            return &table[i];
        }
    }
    return nullptr;
}

// Takes the table's length from its type, so a row can be added to a table without a count to
// update.
template <size_t N>
const NamedCommand* find(const NamedCommand (&table)[N], const std::string& name)
{
    return find(table, N, name);
}

} // namespace

// ---- Tool panel --------------------------------------------------------------

void imageViewerPC::loadToolPanel(PanelKind kind)
{
    // Asking for the panel already recorded rebuilds nothing, so its scroll position and open
    // menus stay as they are.
    if (kind == _toolPanelKind) {
        return;
    }
    // Recorded before any node is built: the slider and menu code branch on the kind, and it holds
    // the requested value even when the screen has no "tool" node or the panel's file does not
    // load.
    _toolPanelKind = kind;
    if (findChildByName("tool") == nullptr) {
        return;
    }
    // The old panel goes, with the menus hanging from it: left in place, its
    // buttons would stay live wherever the new one does not cover them.
    if (_toolHolder != nullptr) {
        _toolHolder->removeFromParent();
        // Both members are bare pointers into the removed subtree. They are cleared together
        // because findNamed, menuParent and the slider methods take a non-null _toolScroll to mean
        // a live panel.
        _toolHolder = nullptr;
        _toolScroll = nullptr;
    }
    // PANEL_NONE ends here with the old panel already gone, which is how a caller clears the tool
    // area. The check also keeps the index into kPanelFiles within range.
    if (kind < PANEL_2D || kind > PANEL_VR) {
        return;
    }
    // The panel leaves the top bar free: a screen 1080 high gives a panel view of 1020.
    const float height = getContentSize().height - kTopBarHeight;
    const cocos2d::Size size(static_cast<float>(_toolWidth), height);
    _toolScroll = NSUI::UIScrollViewBase::create();
    _toolScroll->setContentSize(size);
    _toolScroll->setAnchorPoint(cocos2d::Vec2::ZERO);
    _toolScroll->setDirection(NSUI::UIScrollViewBase::kDirectionVertical);
    _toolScroll->setName(kToolScrollName);
    // The scroll view sits in a plain layout of the same size at the screen's lower left corner,
    // so removing that one holder takes away the scroll view, the panel and the menus in it.
    auto* holder = cocos2d::ui::Layout::create();
    holder->setContentSize(size);
    holder->setAnchorPoint(cocos2d::Vec2::ZERO);
    holder->setPosition(cocos2d::Vec2::ZERO);
    holder->addChild(_toolScroll);
    addChild(holder);
    _toolHolder = holder;

    cocos2d::Node* panel = cocos2d::CSLoader::createNode(kPanelFiles[kind]);
    if (panel == nullptr) {
        return;
    }
    // A panel shorter than the view is stretched to fill it, and doLayout then moves its children
    // to suit the new size. A taller panel keeps its height and scrolls.
    if (height > panel->getContentSize().height) {
        panel->setContentSize(cocos2d::Size(panel->getContentSize().width, height));
        cocos2d::ui::Helper::doLayout(panel);
    }
    _toolScroll->addChild(panel);
    // The inner size is the panel's size after any stretching, and the position set next relies on
    // it. With a view of 1020 and a panel of 1400 the container goes to y = -380, which brings its
    // top edge level with the view's; a stretched panel gets 0.
    _toolScroll->setInnerContainerSize(panel->getContentSize());
    // Show the top of the panel.
    _toolScroll->setInnerContainerPosition(cocos2d::Vec2(0.0f, height - panel->getContentSize().height));

    for (const char* name : kWiredButtons) {
        // The cast gives null both for a name this panel lacks and for a node that is not a
        // button, so both are skipped.
        auto* button = dynamic_cast<cocos2d::ui::Button*>(panel->findChildByName(name));
        if (button == nullptr) {
            continue;
        }
        button->setPressedActionEnabled(true);
        button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        button->setLocalZOrder(kButtonZOrder);
    }
    if (cocos2d::Node* play = panel->findChildByName("btnCmdPlay")) {
        // The play button's tag is the playing state that onButtonClicked reads, so a new panel
        // has to start with a defined value.
        play->setTag(kStopped);
    }
    if (auto* slider = dynamic_cast<cocos2d::ui::Slider*>(panel->findChildByName("sliderSlice"))) {
        slider->setTouchScaled(kSliderTouchScale);
        slider->setLocalZOrder(kButtonZOrder);
        slider->addEventListener([this](cocos2d::Ref* sender, cocos2d::ui::Slider::EventType type) {
            onSliderEvent(sender, type);
        });
    }
    if (cocos2d::Node* list = panel->findChildByName("roiList")) {
        list->setVisible(false);
    }
    // The new button comes with the title from its layout file, while _slabModeIndex outlives the
    // panel, so the title is set again from the index.
    showSlabMode();
}

void imageViewerPC::showSlabMode()
{
    // Panels without this button, or no panel at all, leave nothing to title.
    if (auto* button = dynamic_cast<cocos2d::ui::Button*>(findNamed("btnCmdSlabMode"))) {
        button->setTitleText(kSlabModes[_slabModeIndex].title);
    }
}

// Hides the first visible menu in kClosingOrder and reports whether there was one, so the caller
// can treat the click as used up. The search goes through findNamed because the DICOM menu hangs
// from the screen and the others from the tool panel. One call closes one menu at most.
bool imageViewerPC::closeOpenMenu()
{
    for (viewerMenus::Kind kind : kClosingOrder) {
        cocos2d::Node* menu = findNamed(viewerMenus::nameOf(kind));
        if (menu != nullptr && menu->isVisible()) {
            menu->setVisible(false);
            return true;
        }
    }
    return false;
}

void imageViewerPC::hideMenus()
{
    showClutMenu(false);
    showWindowLevelMenu(false);
    showOpacityMenu(false);
    showDicomMenu(false);
    showCaptureMenu(false);
}

// Puts a menu beside the button that opened it, starting from the button's position in the panel.
// The shift applies to menus other than the window menu, which has its own fixed place. On a
// scrolled panel the menu is lowered further, and at the end it is kept inside the window.
void imageViewerPC::placeMenuAtButton(cocos2d::Node* menu, cocos2d::Node* button, bool windowLevel,
                                      const cocos2d::Vec2& shift)
{
    if (menu == nullptr || button == nullptr) {
        return;
    }
    const cocos2d::Vec2 at = button->getPosition();
    float x = at.x + shift.x;
    float y = at.y + shift.y;
    // The window menu ignores the shift: it stands at x = 20, and 20 above the button on the 3D
    // panel or 100 below it on the others.
    if (windowLevel) {
        x = 20.0f;
        y = _toolPanelKind == PANEL_3D ? at.y + 20.0f : at.y - 100.0f;
    }
    if (_toolScroll != nullptr) {
        const int range = static_cast<int>(_toolScroll->getInnerContainerSize().height -
                                           _toolScroll->getContentSize().height);
        // A range of 0 or less means the whole panel fits, so there is no scrolling to correct
        // for.
        if (range > 0) {
            // How far the panel is scrolled down from its top. With an inner height of 1400 and a
            // view of 1020 the range is 380: at the top the container's y is -380 and the offset
            // 0, at the bottom y is 0 and the offset 380.
            const int offset = static_cast<int>(_toolScroll->getInnerContainerPosition().y) + range;
            int listHeight = 0;
            if (auto* nsMenu = dynamic_cast<NSUI::NSMenu*>(menu)) {
                if (nsMenu->getList() != nullptr) {
                    listHeight = static_cast<int>(nsMenu->getList()->getContentSize().height);
                }
            }
            // The menu drops by the scrolled distance, but by no more than its list's height: an
            // offset of 380 with a list 300 high lowers it by 300. A menu without a list has
            // height 0 here and is not lowered by scrolling.
            y -= static_cast<float>(std::min(offset, listHeight));
        }
    }
    menu->setPosition(cocos2d::Vec2(x, y));
    viewerMenus::keepInsideWindow(menu);
}

// Selects the disk's panel before opening it, so it opens on the right one. The image panel is the
// default branch, so any value without a case of its own ends up there too.
void imageViewerPC::openDisk(int panel)
{
    toolDisk* disk = getToolDisk();
    if (disk == nullptr) {
        return;
    }
    switch (static_cast<toolDisk::Panel>(panel)) {
    case toolDisk::Panel::layout:
        disk->showLayoutPanel();
        break;
    case toolDisk::Panel::viewType:
        disk->showViewTypePanel();
        break;
    case toolDisk::Panel::roi:
        disk->showROIPanel();
        break;
    default:
        disk->showImagePanel();
        break;
    }
    disk->open();
}

// Acts on a button by its node name, through a chain whose order matters. An open menu takes the
// click first; then come navigation, the tool disk, the commands allowed during playback and the
// panel menus. Only after those does a running cine loop stop the click, so a new branch belongs
// above or below that check depending on whether it may run while playing. A name that matches
// nothing has no effect.
void imageViewerPC::onButtonClicked(cocos2d::Ref* sender)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(sender);
    if (button == nullptr) {
        return;
    }
    // A click outside an open menu only closes it.
    if (closeOpenMenu()) {
        return;
    }
    cocos2d::Node* play = findNamed("btnCmdPlay");
    // A panel without a play button counts as not playing.
    const bool playing = play != nullptr && play->getTag() == kPlaying;
    const std::string name = button->getName();
    auto* center = NSUI::NSNotificationCenter::getInstance();
    // Two roads to the viewer: post goes through the notification centre with the viewer as scope
    // and a choice of queue, while send calls the viewer directly. Both do nothing while there is
    // no viewer, as before the series has loaded.
    const auto post = [this, center](unsigned int id, bool batch) {
        if (_viewer != nullptr) {
            center->postNotification(this, id, nullptr, _viewer, batch);
        }
    };
    const auto send = [this](unsigned int id) {
        if (_viewer != nullptr) {
            _viewer->sendCommand(id, nullptr);
        }
    };

    if (name == "btnCmdFavorite" || name == "favorite") {
        if (cocos2d::Scene* favorites = favoriteListPhone::createSceneForLayout()) {
            cocos2d::Director::getInstance()->pushScene(favorites);
        }
        return;
    }
    if (name == "goBack") {
        cocos2d::Director::getInstance()->popScene();
        return;
    }
    if (name == "btnCmdToolbox" || name == "wwwl") {
        openDisk(static_cast<int>(toolDisk::Panel::image));
        return;
    }
    if (name == "layout") {
        openDisk(static_cast<int>(toolDisk::Panel::layout));
        return;
    }
    if (name == "roi") {
        openDisk(static_cast<int>(toolDisk::Panel::roi));
        return;
    }
    if (name == "view") {
        // The reader is looked up under the series path. The view type panel opens once it reports
        // loading complete; until then a short message is shown, and with no reader under that
        // path the click does nothing.
        auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
            isImageSDK::isSharedObjects::getInstance()->getObjectByName(_seriesPath));
        if (reader != nullptr) {
            if (reader->isLoadingComplete()) {
                openDisk(static_cast<int>(toolDisk::Panel::viewType));
            } else {
                showMessage(NSUI::UILocalConfig::getLanguageString("imageDataLoading"), kMessageSeconds);
            }
        }
        return;
    }
    // Tried before the playing check, so that the play button still reaches the viewer while a
    // loop runs.
    if (const NamedCommand* command = find(kAlwaysSent, name)) {
        send(command->id);
        return;
    }
    if (name == "btnCmdWL") {
        // The menu is shown before it is looked up and placed, since placeMenuAtButton returns at
        // once for a menu that cannot be found. The other panel menus keep the same order.
        showWindowLevelMenu(true);
        placeMenuAtButton(findNamed(viewerMenus::nameOf(viewerMenus::Kind::windowLevel)), button, true,
                          cocos2d::Vec2::ZERO);
        return;
    }
    if (name == "btnCmdClut") {
        showClutMenu(true);
        placeMenuAtButton(findNamed(viewerMenus::nameOf(viewerMenus::Kind::clut)), button, false,
                          cocos2d::Vec2(0.0f, 20.0f));
        return;
    }
    if (name == "btnCmdWLOpaticy") {
        showOpacityMenu(true);
        placeMenuAtButton(findNamed(viewerMenus::nameOf(viewerMenus::Kind::opacity)), button, false,
                          cocos2d::Vec2(0.0f, 20.0f));
        return;
    }

    // Everything below waits while a cine loop plays.
    if (playing) {
        return;
    }
    if (const NamedCommand* command = find(kOrientations, name)) {
        // All six buttons share one command and differ in its argument, 1 to 6.
        if (_viewer != nullptr) {
            _viewer->sendCommandInt(NSUI::CMD_ORIENTATION, static_cast<int>(command->id));
        }
    } else if (const NamedCommand* tile = find(kTiles, name)) {
        post(tile->id, NSUI::kFrameQueue);
    } else if (const NamedCommand* view = find(kViews, name)) {
        post(view->id, NSUI::kFrameQueue);
    } else if (const NamedCommand* measure = find(kMeasures, name)) {
        post(measure->id, NSUI::kBatchQueue);
    } else if (name == "btnCmdObliqueMinus" || name == "btnCmdObliquePlus") {
        if (_viewer != nullptr) {
            _viewer->sendCommandFloat(NSUI::CMD_ROTATE_PLANE,
                                      name == "btnCmdObliquePlus" ? kObliqueStepDegrees : -kObliqueStepDegrees);
        }
    } else if (name == "btnCmdSlabThicker" || name == "btnCmdSlabThinner") {
        // One slice spacing a click; the pane keeps the slab at 0 or more.
        const float spacing = _viewer != nullptr ? _viewer->getCurrentSliceSpacing() : 0.0f;
        // The spacing is 0 without a viewer, so this test also guards the pointer used inside. A
        // spacing of 1.25 sends +1.25 for thicker and -1.25 for thinner.
        if (spacing > 0.0f) {
            _viewer->sendCommandFloat(NSUI::CMD_SLAB_THICKNESS_ADD, name == "btnCmdSlabThicker" ? spacing : -spacing);
        }
    } else if (name == "btnCmdSlabMode") {
        // Steps 0, 1, 2 and back to 0, that is Max, Avg, Min, Max.
        _slabModeIndex = (_slabModeIndex + 1) % static_cast<int>(std::size(kSlabModes));
        if (_viewer != nullptr) {
            _viewer->sendCommandInt(NSUI::CMD_SET_RESLICE_MODE, kSlabModes[_slabModeIndex].mode);
        }
        showSlabMode();
    } else if (name == "btnCmdSelection" || name == "arrow") {
        send(NSUI::CMD_TOOL_SELECT);
    } else if (name == "btnCmdRemoveROI" || name == "remove") {
        send(NSUI::CMD_ROI_REMOVE);
    } else if (name == "btnCmdCapture") {
        showCaptureMenu(true);
        placeMenuAtButton(findNamed(viewerMenus::nameOf(viewerMenus::Kind::capture)), button, false,
                          cocos2d::Vec2(-100.0f, 20.0f));
    }
}

// ---- Slider ------------------------------------------------------------------

void imageViewerPC::onSliderEvent(cocos2d::Ref* sender, cocos2d::ui::Slider::EventType type)
{
    // Turns knob movement into work for the next visit instead of calling the viewer from here. On
    // the 2D and 3D panels the knob picks a slice; on the VR panel its movement since the last
    // accepted step becomes a turn.
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(sender);
    if (slider == nullptr) {
        return;
    }
    const float f = static_cast<float>(slider->getPercent()) / 100.0f;
    switch (type) {
    case cocos2d::ui::Slider::EventType::ON_SLIDEBALL_DOWN:
        _sliderStart = f;
        _sliderLast = f;
        // While this is set, followShownSlice leaves the knob alone; otherwise it would pull it
        // back to the slice still on show during a drag.
        _sliderHeld = true;
        break;
    case cocos2d::ui::Slider::EventType::ON_SLIDEBALL_CANCEL:
        _sliderHeld = false;
        break;
    case cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP:
        _sliderHeld = false;
        if (_toolPanelKind == PANEL_VR) {
            // The next press stores the knob's position afresh in _sliderLast, so this jump to the
            // middle is not counted as a turn.
            slider->setPercent(static_cast<int>(kVolumeSliderRest));
        }
        break;
    case cocos2d::ui::Slider::EventType::ON_PERCENTAGE_CHANGED:
        if (_toolPanelKind == PANEL_2D || _toolPanelKind == PANEL_3D) {
            isImageSDK::isViewerMulti::SliceInfo info;
            if (_viewer == nullptr || _viewer->getCurrentSlot() == nullptr || !_viewer->getSliceInfo(info)) {
                break;
            }
            // A pane without data reports a negative count: no slice to ask for.
            if (info.count < 1) {
                break;
            }
            // With 40 slices, 50 percent gives 20, and 100 percent gives 40, which is clamped to
            // the last index, 39. The clamp needs a count of at least 1, since its upper bound
            // must not fall below 0.
            const int target = std::clamp(static_cast<int>(f * static_cast<float>(info.count)), 0, info.count - 1);
            if (target != info.index) {
                // A later target replaces an earlier one, so a fast drag skips slices in between.
                // Turns, by contrast, are summed.
                _pendingSlice = target;
                setNeedsRedraw(); // applied at the next visit
            }
        } else if (_toolPanelKind == PANEL_VR) {
            const float angle = (f - _sliderLast) * kSliderTurn;
            // A one percent step is about 0.19 radians, far above this limit, so it filters out
            // events in which the knob did not really move.
            if (std::fabs(angle) > 0.001f) {
                // Moves arrive faster than frames: the turn still owed keeps
                // every step, or a quick drag turns the rendering short.
                _pendingRotation += angle;
                // Moved on only together with the sum, so a movement below the limit is still
                // measured from the old position next time.
                _sliderLast = f;
                setNeedsRedraw();
            }
        }
        break;
    default:
        break;
    }
}

// Sets the knob from the current pane and stores what it now shows. VR is left out because its
// knob stands for no slice. Call it after building a panel: followShownSlice compares slice values
// and does not notice that the slider itself is new.
void imageViewerPC::refreshSlider()
{
    if (_toolScroll == nullptr || (_toolPanelKind != PANEL_2D && _toolPanelKind != PANEL_3D) || _viewer == nullptr ||
        _viewer->getCurrentSlot() == nullptr) {
        return;
    }
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(findNamed("sliderSlice"));
    isImageSDK::isViewerMulti::SliceInfo info;
    if (slider == nullptr || !_viewer->getSliceInfo(info)) {
        return;
    }
    double percent = 0.0;
    // The first slice maps to 0 and the last to 100: of 40 slices, index 10 gives 25.6, cut to 25.
    // Requiring two slices avoids dividing by zero; a single slice with no turned place leaves the
    // knob at 0.
    if (info.count >= 2) {
        percent = static_cast<double>(info.index) / static_cast<double>(info.count - 1) * 100.0;
    } else if (info.turnedPlace >= 0.0f) {
        // A turned plane has no slices: the knob stands at its place.
        percent = static_cast<double>(info.turnedPlace) * 100.0;
    }
    slider->setPercent(static_cast<int>(percent));
    // The slice values are kept rather than the percent, because in a long series several
    // neighbouring slices share one whole percent.
    _sliderIndex = info.index;
    _sliderCount = info.count;
    _sliderPlace = info.turnedPlace;
}

// Cheap enough to call often: it compares the pane's values with those stored by refreshSlider and
// looks up the slider only when one differs.
void imageViewerPC::followShownSlice()
{
    isImageSDK::isViewerMulti::SliceInfo info;
    if (_sliderHeld || _toolScroll == nullptr || (_toolPanelKind != PANEL_2D && _toolPanelKind != PANEL_3D) ||
        _viewer == nullptr || _viewer->getCurrentSlot() == nullptr || !_viewer->getSliceInfo(info)) {
        return;
    }
    // Exact comparison of the float works because _sliderPlace is an unchanged copy of an earlier
    // turnedPlace, not a computed value.
    if (info.index != _sliderIndex || info.count != _sliderCount || info.turnedPlace != _sliderPlace) {
        refreshSlider();
    }
}

// ---- Menus -------------------------------------------------------------------

namespace {

// Bundles the two objects that a menu's notifications can be scoped to. The viewer may be null
// when no series is shown yet.
viewerMenus::Scopes scopesOf(void* screen, void* viewer)
{
    viewerMenus::Scopes scopes;
    scopes.screen = screen;
    scopes.viewer = viewer;
    return scopes;
}

} // namespace

// Where a new menu is added. This differs from menuSearchRoot because children are given to the
// scroll view but end up in its inner container, where a search has to begin.
cocos2d::Node* imageViewerPC::menuParent()
{
    if (_toolScroll != nullptr) {
        return _toolScroll;
    }
    return this;
}

// Must lead to the same place as menuParent, or a menu already there would not be found again.
cocos2d::Node* imageViewerPC::menuSearchRoot()
{
    if (_toolScroll != nullptr) {
        return _toolScroll->getInnerContainer();
    }
    return this;
}

// The screen's own nodes are searched first, so they win when the tool panel holds a node of the
// same name. Null means that neither has it.
cocos2d::Node* imageViewerPC::findNamed(const std::string& name)
{
    if (cocos2d::Node* found = findChildByName(name)) {
        return found;
    }
    // The scroll view keeps its content in a protected container that a
    // search from the screen does not enter.
    if (_toolScroll != nullptr && _toolScroll->getInnerContainer() != nullptr) {
        return _toolScroll->getInnerContainer()->findChildByName(name);
    }
    return nullptr;
}

void imageViewerPC::showCaptureMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::capture, menuSearchRoot(), menuParent(), show,
                      scopesOf(this, _viewer));
}

void imageViewerPC::showOpacityMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::opacity, menuSearchRoot(), menuParent(), show,
                      scopesOf(this, _viewer));
}

void imageViewerPC::showClutMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::clut, menuSearchRoot(), menuParent(), show,
                      scopesOf(this, _viewer));
}

void imageViewerPC::showDicomMenu(bool show)
{
    // Hangs from the screen rather than the tool panel, so it neither scrolls with the panel nor
    // goes when loadToolPanel replaces it.
    viewerMenus::show(viewerMenus::Kind::dicom, this, this, show, scopesOf(this, _viewer));
}

void imageViewerPC::showWindowLevelMenu(bool show)
{
    // The presets are handed over on each call, so loadPresets has to run before the menu can
    // offer any.
    viewerMenus::show(viewerMenus::Kind::windowLevel, menuSearchRoot(), menuParent(), show,
                      scopesOf(this, _viewer), _presets);
}

// Appends without looking for an equal name. Note the argument order, level before width, both
// floats that the compiler would let a caller swap.
void imageViewerPC::addPreset(const std::string& name, float level, float width)
{
    windowPreset preset;
    preset.name = name;
    preset.width = width;
    preset.level = level;
    _presets.push_back(preset);
}

// Rebuilds the list from the modality of the series' first slice, which stands for the whole
// series. Without a series path the present list is kept; with a path but no image or first slice
// it ends up empty.
void imageViewerPC::loadPresets()
{
    if (_seriesPath.empty()) {
        return;
    }
    // Cleared first, so that a repeated load does not list each preset twice.
    _presets.clear();
    isImageSDK::isImageData* image = sharedImage();
    isImageSDK::isSliceInfo* first = image != nullptr ? image->getSlice(0) : nullptr;
    if (first == nullptr) {
        return;
    }
    for (const windowPreset& preset : windowPreset::forModality(first->modality)) {
        addPreset(preset.name, preset.level, preset.width);
    }
}

toolDisk* imageViewerPC::getToolDisk()
{
    // The disk gets the viewer and presets as they are at this call, and the viewer may still be
    // null. openDisk copes with a null result.
    return toolDisk::getOrCreate(this, _viewer, _presets);
}
