/*
 * Builds the form for window width and level, keeps its two pairs of number fields in step while
 * the user types, and posts the accepted values. The fields themselves hold the state: each step
 * reads the numbers back from their text, and the dialog caches none. init loads the layout,
 * buildForm then creates the fields, and setWindowLevel has an effect only after that. The back
 * button and the key handler meet in onResponseReturn, which closes the form once apply accepts.
 */
#include "editWW.h"

#include "AppConfig.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSResponseWindow.h"
#include "NotificationIds.h"
#include "StringUtil.h"

#include "studio/CSLoader.h"
#include "ui/Button.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFieldDecimals = 4;
const cocos2d::Color3B kTextColor(22, 22, 22);

// offsetX is added to the placeholder's x, and fontSize serves both the typed text and the prompt.
struct FieldLook
{
    float offsetX;
    int fontSize;
    cocos2d::Size size;
};
constexpr float kOffsetY = -3.0f;
const cocos2d::Size kTouchArea(500.0f, 60.0f);

FieldLook fieldLook()
{
    if (AppConfig::phoneLayout()) {
        return {30.0f, 30, cocos2d::Size(300.0f, 34.0f)};
    }
    return {22.0f, 22, cocos2d::Size(300.0f, 29.0f)};
}

// The prefill's form of a number.
std::string wholeNumber(double value)
{
    // "%.0f" rounds, so 349.6 gives "350", and an exact half goes to the even neighbour, 40.5 to
    // "40". The buffer has room for the 39 digits of the largest float.
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f", value);
    return text;
}

} // namespace

editWW* editWW::create()
{
    auto* dialog = new editWW();
    if (!dialog->init()) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

cocos2d::Node* editWW::createWindow()
{
    editWW* dialog = create();
    if (dialog == nullptr) {
        return nullptr;
    }
    dialog->buildForm();
    NSUI::NSResponseWindow* window =
        NSUI::NSResponseWindow::openForm(dialog, dialog->_panel, NSUI::NSResponseWindow::EscapeTaker::FORM);
    // The dialog is already autoreleased, so this return needs no delete.
    if (window == nullptr) {
        return nullptr;
    }
    window->setName(kWindowName);
    window->updateChildrenToHighZOrder();
    return window;
}

bool editWW::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    setControlRoot(this);
    setName(kNodeName);
    _panel = cocos2d::CSLoader::createNode(kPanelFile);
    // A missing layout does not fail init: _panel stays null, and the methods that need it test
    // for that.
    if (_panel != nullptr) {
        _panel->setName(kPanelFile);
        addChild(_panel);
    }
    return true;
}

void editWW::buildForm()
{
    if (_panel == nullptr) {
        return;
    }
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(_panel, "");
    }
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(_panel->findChildByName(kBackButton))) {
        back->setLocalZOrder(kBackZOrder);
        back->addClickEventListener([this](cocos2d::Ref* sender) { onBackClicked(sender); });
    }
    // The first argument is the layout's placeholder node; the second names the new field and is
    // the key by which readField, writeField and onFieldEvent find it.
    addField("editWW_window", kWidthField, "editWWPrompt");
    addField("editWW_level", kLevelField, "editWLPrompt");
    addField("editWW_min", kMinField, "editMinPrompt");
    addField("editWW_max", kMaxField, "editMaxPrompt");
}

void editWW::addField(const char* placeholderNode, const char* name, const char* promptKey)
{
    cocos2d::Node* placeholder = _panel->findChildByName(placeholderNode);
    // A layout without this placeholder goes without the field, which then reads as 0. If it is
    // the width that is missing, apply refuses.
    if (placeholder == nullptr) {
        return;
    }
    const FieldLook look = fieldLook();
    NSUI::NSTextField* field = NSUI::NSTextField::create(getLanguageString(promptKey), look.size);
    field->setName(name);
    field->fontSize = look.fontSize;
    field->placeHolderFontSize = look.fontSize;
    field->textColor = kTextColor;
    field->inputMode = NSUI::NSTextField::kModeSignedDecimal;
    field->touchRect = cocos2d::Rect(cocos2d::Vec2::ZERO, kTouchArea);
    field->setPlaceHolder(getLanguageString(promptKey));
    field->setAnchorPoint(cocos2d::Vec2(0.0f, 0.5f));
    // The anchor is the middle of the left edge. On the phone layout a placeholder at (100, 200)
    // puts the field at (130, 197).
    const cocos2d::Vec2 at = placeholder->getPosition();
    field->setPosition(cocos2d::Vec2(at.x + look.offsetX, at.y + kOffsetY));
    field->setEventCallback([this](cocos2d::Ref* sender, NSUI::NSTextField::EventType type) {
        onFieldEvent(sender, type);
    });
    // The frame goes into the field's parent, so the field is added first.
    placeholder->getParent()->addChild(field);
    field->addFrame();
}

NSUI::NSTextField* editWW::getField(const char* name) const
{
    return _panel != nullptr ? dynamic_cast<NSUI::NSTextField*>(_panel->findChildByName(name)) : nullptr;
}

float editWW::readField(const char* name) const
{
    const NSUI::NSTextField* field = getField(name);
    // A visible prompt counts as 0, so its text is not parsed as a number. atof also gives 0 for
    // text that starts with no number, such as a lone "-".
    if (field == nullptr || field->isPlaceHolderShown()) {
        return 0.0f;
    }
    return static_cast<float>(std::atof(field->getString().c_str()));
}

void editWW::writeField(const char* name, const std::string& text)
{
    if (NSUI::NSTextField* field = getField(name)) {
        field->setString(text);
    }
}

void editWW::setWindowLevel(float width, float level)
{
    // The bounds come from the unrounded inputs and are rounded on their own, so they can differ
    // slightly from the width shown: width 401 and level 40 give -160.5 and 240.5, written as
    // "-160" and "240".
    const double w = width;
    const double l = level;
    writeField(kWidthField, wholeNumber(w));
    writeField(kLevelField, wholeNumber(l));
    writeField(kMinField, wholeNumber(l - w * 0.5));
    writeField(kMaxField, wholeNumber(l + w * 0.5));
}

void editWW::onFieldEvent(cocos2d::Ref* sender, NSUI::NSTextField::EventType)
{
    auto* field = dynamic_cast<cocos2d::Node*>(sender);
    if (_panel == nullptr || field == nullptr) {
        return;
    }
    // Only the pair that was not typed in is rewritten, so the text under the user's cursor is
    // left alone.
    const float width = readField(kWidthField);
    const float level = readField(kLevelField);
    const float low = readField(kMinField);
    const float high = readField(kMaxField);
    const std::string& name = field->getName();
    if (name == kWidthField || name == kLevelField) {
        // A width still empty or half typed reads as 0 and leaves the bounds as they were. Width
        // 400 with level 40 gives min -160 and max 240.
        if (width > 0.0f) {
            writeField(kMinField, NSUI::floatToString(level - width * 0.5f, kFieldDecimals));
            writeField(kMaxField, NSUI::floatToString(level + width * 0.5f, kFieldDecimals));
        }
    } else if (name == kMinField || name == kMaxField) {
        // The reverse step: min -160 and max 240 give width 400 and level -160 + 200 = 40. Until
        // max exceeds min, the old width and level stay.
        if (high > low) {
            writeField(kWidthField, NSUI::floatToString(high - low, kFieldDecimals));
            writeField(kLevelField, NSUI::floatToString(low + (high - low) * 0.5f, kFieldDecimals));
        }
    }
}

bool editWW::apply()
{
    if (_panel == nullptr) {
        return false;
    }
    const float width = readField(kWidthField);
    const float level = readField(kLevelField);
    const float low = readField(kMinField);
    const float high = readField(kMaxField);
    // Written as a negated comparison so that NaN, which atof can return, is refused as well.
    if (!(width > 0.0f)) {
        showMessage(getLanguageString("editWWError"), kMessageSeconds);
        return false;
    }
    // Crossed bounds can stand beside a valid width, because onFieldEvent does not carry them
    // over: width 400 with min 300 and max 240 stops here. The bounds serve as a check; only width
    // and level are posted.
    if (low > high) {
        showMessage(getLanguageString("editMinMaxError"), kMessageSeconds);
        return false;
    }
    std::string json;
    setFloat(json, "ww", width);
    setFloat(json, "wl", level);
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue(json);
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_WL_ENTERED, data, nullptr, NSUI::kFrameQueue);
    // Gives back the reference from new, so data must not be used after this.
    data->release();
    return true;
}

bool editWW::onResponseReturn()
{
    // Without its layout the dialog has nothing to accept: it must not stay.
    if (_panel == nullptr || apply()) {
        close();
    }
    return true;
}

void editWW::onBackClicked(cocos2d::Ref* sender)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node != nullptr && node->getName() == kBackButton) {
        onResponseReturn();
    }
}

void editWW::close()
{
    NSUI::NSResponseWindow::closeForm(this);
}

void editWW::cleanup()
{
    cocos2d::Node::cleanup();
    // A removed dialog must not be notified any more. The lookup avoids creating a notification
    // centre just to unregister from it.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}
