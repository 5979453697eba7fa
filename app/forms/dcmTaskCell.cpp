/*
 * Builds and fills the rows that show data service tasks. A row is made once by create, which
 * loads the layout and adds a hidden reason label; fill then writes a task's texts and state into
 * it. The two meet through node names: the layout is named after its file, so layoutOf can find it
 * again from the cell alone. Since fill sets the visibility of the state label, reason and retry
 * button for every state, a row can be refilled with another task.
 */
#include "dcmTaskCell.h"

#include "formLayout.h"

#include "AppConfig.h"
#include "dcmGetingObject.h"
#include "dcmSendingObject.h"

#include "NSTableViewCell.h"
#include "StringUtil.h"

#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

using formLayout::setLabel;
using formLayout::setShown;

cocos2d::Node* dcmTaskCell::layoutOf(NSUI::NSTableViewCell* cell)
{
    return cell != nullptr ? cell->getChildByName(kLayoutFile) : nullptr;
}

NSUI::NSTableViewCell* dcmTaskCell::create(const cocos2d::Size& size, int retryZOrder, const Handler& onRetry)
{
    NSUI::NSTableViewCell* cell = NSUI::NSTableViewCell::create();
    if (cocos2d::Node* layout = cocos2d::CSLoader::createNode(kLayoutFile)) {
        layout->setContentSize(size);
        if (AppConfig* config = AppConfig::getInstanceIfExists()) {
            config->translateNode(layout, "");
        }
        // This name is what layoutOf searches for; without it fill would not find the row's
        // labels.
        layout->setName(kLayoutFile);
        cell->addChild(layout);
        if (auto* retry = dynamic_cast<cocos2d::ui::Button*>(layout->getChildByName(kRetryName))) {
            retry->setLocalZOrder(retryZOrder);
            retry->addClickEventListener(onRetry);
        }
        // Where the state stands, in the state's colour.
        if (auto* ratio = dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName("ratio"))) {
            cocos2d::ui::Text* reason = cocos2d::ui::Text::create("", ratio->getFontName(), kReasonFontSize);
            reason->setName(kReasonName);
            reason->setAnchorPoint(ratio->getAnchorPoint());
            reason->setPosition(ratio->getPosition());
            reason->setTextColor(ratio->getTextColor());
            // Stays hidden until fill meets a failed send that carries a reason.
            reason->setVisible(false);
            layout->addChild(reason);
        }
    }
    return cell;
}

// The task must not be null; its kind decides which subclass it is cast to, so getKind has to
// match the real type.
void dcmTaskCell::fill(NSUI::NSTableViewCell* cell, dcmTask* task)
{
    cocos2d::Node* layout = layoutOf(cell);
    if (cocos2d::Node* retry = formLayout::find(layout, kRetryName)) {
        // The button carries its task, so a click handler can read it from the sender. Refilling
        // the row replaces it.
        retry->setUserObject(task);
    }
    const int state = task->getState();
    if (task->getKind() == dcmTask::Kind::SEND) {
        auto* send = static_cast<dcmSendingObject*>(task);
        setLabel(layout, "ip", send->nodeName.empty() ? send->ip : send->nodeName + "---" + send->ip);
        setLabel(layout, "path", send->title);
    } else {
        // A retrieve's texts in the library's order: 1 ip, 8 patient name,
        // 9 series number, 10 modality (getField counts from 0).
        auto* get = static_cast<dcmGetingObject*>(task);
        const std::string& patient = get->getField(7);
        setLabel(layout, "ip", patient.empty() ? get->getField(0) : patient);
        // The total is left out while waiting or failed: with series 3, modality CT and total 120
        // the text is "3(CT)", otherwise "3(CT 120)".
        if (state == SEND_STATE_WAITING || state == SEND_STATE_FAILED) {
            setLabel(layout, "path", get->getField(8) + "(" + get->getField(9) + ")");
        } else {
            setLabel(layout, "path", get->getField(8) + "(" + get->getField(9) + " " + get->total + ")");
        }
    }
    // Rounded to a whole number, so 42.4 gives "42%".
    const std::string percent = NSUI::formatString("%.0f%%", task->getProgress());
    switch (state) {
    case SEND_STATE_WAITING:
        setLabel(layout, "ratio", "Waiting");
        setShown(layout, "ratio", true);
        setShown(layout, kRetryName, false);
        break;
    case SEND_STATE_SENDING:
        setLabel(layout, "ratio", percent);
        setShown(layout, "ratio", true);
        setShown(layout, kRetryName, false);
        break;
    case SEND_STATE_FAILED: {
        const auto* send = task->getKind() == dcmTask::Kind::SEND ? static_cast<dcmSendingObject*>(task) : nullptr;
        // A retrieve has no reason here, so a failed one shows just the retry button.
        const bool hasReason = send != nullptr && !send->failure.empty();
        setLabel(layout, "ratio", percent);
        setShown(layout, "ratio", false);
        setLabel(layout, kReasonName, hasReason ? "Failed: " + send->failure : std::string());
        setShown(layout, kReasonName, hasReason);
        setShown(layout, kRetryName, true);
        // Returns early because the line after the switch would hide the reason again.
        return;
    }
    default:
        setLabel(layout, "ratio", "Done");
        setShown(layout, "ratio", true);
        setShown(layout, kRetryName, false);
        break;
    }
    setShown(layout, kReasonName, false);
}
