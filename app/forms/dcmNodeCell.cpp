/*
 * Makes the cells of the destination list and refills them for whichever kind of row they show.
 * Each cell gets the same layout and a text field from create, and fill then shows, hides and
 * moves the parts, because a recycled cell may have shown another kind before. The send button of
 * the input row is added by fill when first needed and found again by its name. Nothing is stored
 * in the class itself: the text field carries its row as user object, which is how the edit
 * handler finds the row to change.
 */
#include "dcmNodeCell.h"

#include "dcmNodeObject.h"
#include "formLayout.h"

#include "AppConfig.h"
#include "neighborPresence.h"

#include "NSTableViewCell.h"
#include "NSTextField.h"
#include "TimeUtil.h"
#include "UIControlGenerater.h"
#include "UILocalConfig.h"

#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace {

// The x of the name in a known node's row; the other kinds line the name up with the address label
// instead.
constexpr float kKnownNodeNameX = 35.0f;
constexpr int kFieldFontSize = 25;
constexpr int kSendTitleSize = 40;
const cocos2d::Color3B kNameColour(21, 170, 254);

using formLayout::setLabel;
using formLayout::setShown;

std::string text(const char* key)
{
    return NSUI::getLanguageString(key);
}

} // namespace

const char* dcmNodeCell::deviceImage(int device)
{
    switch (device) {
    case 1:
        return "imgs/device_Android.png";
    case 3:
        return "imgs/device_iOS.png";
    case 4:
        return "imgs/device_Mac.png";
    // Covers the remaining numbers, among them a row's default 2 and kDeviceDicomNode, 5.
    default:
        return "imgs/device_PC.png";
    }
}

// The stamp is compared with the time of this call, so a mark already on show changes only when
// its row is filled again.
const char* dcmNodeCell::wifiImage(const std::string& stamp)
{
    return neighborPresence::isOnline(NSUI::getCurrentTimeString(), stamp) ? "imgs/Wi-Fi-Green.png"
                                                                            : "imgs/Wi-Fi-Red.png";
}

cocos2d::Node* dcmNodeCell::layoutOf(NSUI::NSTableViewCell* cell)
{
    return cell != nullptr ? cell->getChildByName(kLayoutFile) : nullptr;
}

NSUI::NSTableViewCell* dcmNodeCell::create(const cocos2d::Size& size, int fieldZOrder, const Handler& onEdited)
{
    NSUI::NSTableViewCell* cell = NSUI::NSTableViewCell::create();
    // If the layout cannot be loaded, the cell is still returned, with just its text field.
    if (cocos2d::Node* layout = cocos2d::CSLoader::createNode(kLayoutFile)) {
        layout->setContentSize(size);
        if (AppConfig* config = AppConfig::getInstanceIfExists()) {
            config->translateNode(layout, "");
        }
        // layoutOf finds the layout by this name.
        layout->setName(kLayoutFile);
        cell->addChild(layout);
        if (cocos2d::Node* name = layout->getChildByName("name")) {
            name->setColor(kNameColour);
        }
    }
    // Made for each cell, since any of them may be reused for the input row later; fill hides it
    // for the other kinds.
    NSUI::NSTextField* field = NSUI::UIControlGenerater::createTextField(text("inputIP"), cocos2d::Vec2::ZERO,
                                                                         kFieldFontSize, cocos2d::Vec2::ZERO);
    if (field != nullptr) {
        field->textColor = cocos2d::Color3B::WHITE;
        field->setTag(kInputFieldTag);
        field->caretImage = "UIRes/cursor.png";
        field->setPosition(cocos2d::Vec2(10, 5));
        field->setContentSize(size);
        // The touch area covers the whole cell, not just the text.
        field->touchRect = cocos2d::Rect(0, 0, size.width, size.height);
        // The event type is dropped, so onEdited runs for whatever event the field reports.
        field->setEventCallback([onEdited](cocos2d::Ref* sender, NSUI::NSTextField::EventType) { onEdited(sender); });
        cell->addChild(field, fieldZOrder);
    }
    return cell;
}

void dcmNodeCell::fill(NSUI::NSTableViewCell* cell, dcmNodeObject* row, const cocos2d::Size& size,
                       const Handler& onSend)
{
    cocos2d::Node* layout = layoutOf(cell);
    cocos2d::Node* nameLabel = formLayout::find(layout, "name");
    cocos2d::Node* ipLabel = formLayout::find(layout, "ip");
    // Hidden on each fill, so a reused or refreshed cell does not show the button until the text
    // is edited.
    if (cocos2d::Node* button = cell->getChildByName(kInputSendName)) {
        button->setVisible(false);
    }
    switch (row->rowKind) {
    case dcmNodeObject::ROW_INPUT: {
        setLabel(layout, "name", text("dcmSend_Input"));
        // A cell that last showed a known node has its name at kKnownNodeNameX, so the position is
        // set again here and in the local row.
        if (nameLabel != nullptr && ipLabel != nullptr) {
            nameLabel->setPositionX(ipLabel->getPositionX());
        }
        setShown(layout, "name", true);
        for (const char* name : {"ip", "last", "device", "wifi", "save"}) {
            setShown(layout, name, false);
        }
        // Added once per cell. Later fills keep this button together with the onSend handler it
        // was first given.
        if (cell->getChildByName(kInputSendName) == nullptr) {
            auto* button = cocos2d::ui::Button::create();
            button->setAnchorPoint(cocos2d::Vec2(1.0f, 0.5f));
            button->setPosition(cocos2d::Vec2(size.width - 15, size.height / 2));
            button->setTitleText(text("dcmNode_send"));
            button->setTitleColor(kNameColour);
            button->setTitleFontSize(kSendTitleSize);
            button->setName(kInputSendName);
            button->addClickEventListener(onSend);
            button->setVisible(false);
            cell->addChild(button, 1);
        }
        break;
    }
    case dcmNodeObject::ROW_LOCAL:
        setLabel(layout, "name", row->name);
        setLabel(layout, "ip", row->ip);
        if (nameLabel != nullptr && ipLabel != nullptr) {
            nameLabel->setPositionX(ipLabel->getPositionX());
        }
        setShown(layout, "ip", true);
        setShown(layout, "name", true);
        for (const char* name : {"last", "device", "wifi", "save"}) {
            setShown(layout, name, false);
        }
        break;
    // Any kind other than input and local is drawn as a known node. All parts are shown first,
    // because the other two kinds hide some of them.
    default: {
        for (const char* name : {"name", "ip", "last", "device", "wifi", "save"}) {
            setShown(layout, name, true);
        }
        if (nameLabel != nullptr) {
            nameLabel->setPositionX(kKnownNodeNameX);
        }
        setLabel(layout, "name", row->name);
        // A DICOM node shows its port after the address, so port 4587 ends the text with ":4587";
        // peer devices show the address alone.
        setLabel(layout, "ip", row->device == dcmNodeObject::kDeviceDicomNode ? row->ip + ":" + row->port : row->ip);
        setLabel(layout, "last", row->lastTime);
        if (auto* device = dynamic_cast<cocos2d::ui::ImageView*>(formLayout::find(layout, "device"))) {
            device->loadTexture(deviceImage(row->device));
        }
        if (auto* wifi = dynamic_cast<cocos2d::ui::ImageView*>(formLayout::find(layout, "wifi"))) {
            wifi->loadTexture(wifiImage(row->wifi));
        }
        if (auto* save = dynamic_cast<cocos2d::ui::Button*>(formLayout::find(layout, "save"))) {
            // Any save type other than kSavedFavourite, such as the default 3, gets the empty
            // star. One picture serves the normal, pressed and disabled states.
            const char* star = row->saveType == dcmNodeObject::kSavedFavourite ? "imgs/favierate.png"
                                                                             : "imgs/favierateNone.png";
            save->loadTextures(star, star, star);
        }
        break;
    }
    }
    if (auto* field = dynamic_cast<NSUI::NSTextField*>(cell->getChildByTag(kInputFieldTag))) {
        field->setVisible(row->rowKind == dcmNodeObject::ROW_INPUT);
        // setUserObject retains the row, so it outlives a removal from the list while the cell
        // still refers to it. It is attached before the text is set, so that an event raised by
        // the change would meet the new row and not the previous one.
        field->setUserObject(row);
        field->setString(row->rowKind == dcmNodeObject::ROW_INPUT ? row->ip : std::string());
    }
}
