/*
 * Shows one overlay text built from a prefix, a changing middle part and a suffix, and keeps it
 * current from notifications in its window's scope. setContent clears the previous content, stores
 * the new parts and follows the id if it is a known one; onNotification then formats the data
 * according to that id. Changes of text end in a layout request to the parent, since the size may
 * differ. The scope has to be set before setContent, which registers the observer with it.
 */
#include "isNodeOverlayText.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "ui/Layout.h"

#include <cstdio>

namespace isImageSDK {

namespace {

bool isFollowedId(unsigned int id)
{
    // Each id here has its case in onNotification. A new kind of text needs both: without an entry
    // here it is not observed, without a case there it is ignored.
    switch (id) {
    case NSUI::CMD_CURSOR_VALUE:
    case NSUI::CMD_OVERLAY_WW_WL:
    case NSUI::CMD_SLICE_COUNT_TEXT:
    case NSUI::CMD_OVERLAY_PLANE_NAME:
    case NSUI::CMD_OVERLAY_POSITION:
    case NSUI::CMD_OVERLAY_THICKNESS:
    case NSUI::CMD_OVERLAY_ROI_TEXT:
        return true;
    default:
        return false;
    }
}

std::string format(const char* pattern, double value)
{
    char text[64];
    // snprintf stops at 63 characters and a closing zero, so an extremely large value is cut short
    // instead of overrunning the buffer.
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

} // namespace

isNodeOverlayText* isNodeOverlayText::create()
{
    auto* text = new isNodeOverlayText();
    if (!text->init()) {
        delete text;
        return nullptr;
    }
    text->autorelease();
    return text;
}

isNodeOverlayText::~isNodeOverlayText()
{
    // The observer captures this and must not outlive the text.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

bool isNodeOverlayText::init()
{
    if (!NSUI::NSText::init()) {
        return false;
    }
    _prefix.clear();
    _suffix.clear();
    _value.clear();
    _touchable = false;
    _commandId = NSUI::CMD_OVERLAY_LABEL;
    _contentId = NSUI::CMD_OVERLAY_LABEL;
    setTextVerticalAlignment(cocos2d::TextVAlignment::TOP);
    enableShadow(cocos2d::Color4B::BLACK, cocos2d::Size(2.0f, -2.0f), 0);
    return true;
}

void isNodeOverlayText::reset()
{
    setTouchEnabled(false);
    _prefix.clear();
    _suffix.clear();
    _value.clear();
    // reset also runs from cleanup, possibly late in shutdown, so it does not create a centre just
    // to remove observers from it.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

void isNodeOverlayText::setContent(const std::string& value, const std::string& prefix, const std::string& suffix,
                                   unsigned int id, bool touchable)
{
    // Must come before the assignments below, as it empties the same members; it also drops the
    // old observer, so a reused text does not follow two ids.
    reset();
    _prefix = prefix;
    _suffix = suffix;
    _value = value;
    _touchable = touchable;
    _contentId = id;
    if (isFollowedId(id)) {
        _commandId = id;
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, _scope,
            [this](cocos2d::Ref* sender, unsigned int followed, NSUI::NSNotificationData* data) {
                onNotification(sender, followed, data);
            },
            id);
    }
    if (touchable) {
        setTouchEnabled(true);
        setTouchScaled(1.0f);
        if (_scope != nullptr) {
            // Lifts a touchable text one step above its window in the drawing order.
            setGlobalZOrder(_scope->getGlobalZOrder() + 1.0f);
        }
    }
    show(value);
}

void isNodeOverlayText::setValue(const std::string& text)
{
    show(text);
}

void isNodeOverlayText::show(const std::string& middle)
{
    // The prefix and suffix of the last setContent stay around the new middle part, so callers of
    // setValue pass the bare value.
    setString(_prefix + middle + _suffix);
    relayoutParent();
}

void isNodeOverlayText::relayoutParent()
{
    // A parent that is not a layout, or no parent at all, makes the cast null and nothing is asked
    // for.
    if (auto* layout = dynamic_cast<cocos2d::ui::Layout*>(getParent())) {
        layout->requestDoLayout();
    }
}

void isNodeOverlayText::cleanup()
{
    NSUI::NSText::cleanup();
    // Drops the observer as well, so a text that has been cleaned up needs a new setContent before
    // it follows anything again.
    reset();
}

bool isNodeOverlayText::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    const bool taken = NSUI::NSText::onTouchBegan(touch, event);
    // The edit request goes out just for the window text, and just when the base class accepted
    // the touch, which requires touch to be enabled.
    if (taken && _commandId == NSUI::CMD_OVERLAY_WW_WL) {
        NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_WL_EDIT, nullptr, _scope, NSUI::kFrameQueue);
    }
    return taken;
}

void isNodeOverlayText::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    const std::string json = data != nullptr ? data->getStringValue() : std::string();
    const float number = data != nullptr ? data->getFloatValue() : 0.0f;
    switch (id) {
    case NSUI::CMD_CURSOR_VALUE: {
        char text[128];
        // One decimal each, and a missing coordinate reads as 0: an x of 12.34 alone gives
        // "x:12.3,y:0.0,z:0.0 ".
        std::snprintf(text, sizeof(text), "x:%.1f,y:%.1f,z:%.1f ", getFloat(json, "x", 0.0f),
                      getFloat(json, "y", 0.0f), getFloat(json, "z", 0.0f));
        setString(_prefix + text + _suffix);
        break;
    }
    case NSUI::CMD_OVERLAY_WW_WL:
        setString(_prefix + NSUI::UIJson::getString(json, "ww") + " " + NSUI::UIJson::getString(json, "wl") + " " + _suffix);
        break;
    case NSUI::CMD_SLICE_COUNT_TEXT: {
        const int index = getInt(json, "index", 0);
        const int count = getInt(json, "count", 0);
        // Both conditions must hold to hide the text: index -1 with count 0 hides it, while index
        // -1 with count 5 does not. Leaving by break still lets the parent close the gap.
        if (index < 0 && count < 1) {
            setVisible(false);
            break;
        }
        // Undoes the hiding above once a usable index or count arrives.
        if (!isVisible()) {
            setVisible(true);
        }
        setString(_prefix + NSUI::UIJson::getString(json, "index") + "/" + NSUI::UIJson::getString(json, "count") + " " + _suffix);
        break;
    }
    case NSUI::CMD_OVERLAY_PLANE_NAME:
    case NSUI::CMD_OVERLAY_POSITION:
        setString(_prefix + (data != nullptr ? data->getStringValue() : std::string()));
        break;
    case NSUI::CMD_OVERLAY_THICKNESS:
        // Two decimals, so 1.5 becomes "1.50"; a notification without data shows "0.00".
        setString(_prefix + format("%.2f", number));
        break;
    case NSUI::CMD_OVERLAY_ROI_TEXT:
        if (number > 0.999f) {
            setVisible(false);
            setString("");
        } else {
            // The value is a fraction: 0.5 is shown as "(50%) ", with the doubled percent sign in
            // the pattern printing one.
            setString(format("(%.0f%%)", number * 100.0) + " ");
        }
        break;
    default:
        // An id without a case has changed nothing, so the parent is not asked for a new layout.
        return;
    }
    relayoutParent();
}

} // namespace isImageSDK
