/*
 * Builds the text of an import's result and shows it in a panel centred on the window. describe
 * makes the lines from the counts, initWith lays them out and records whether the disk was full,
 * and show reads that flag to decide on a timer. The button and the timer both end in dismiss,
 * which must work while its caller is still running on the panel.
 */
#include "importSummary.h"

#include "base/Director.h"
#include "base/Scheduler.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <vector>

namespace {

const cocos2d::Color3B kPanelColour(62, 62, 68);
const cocos2d::Color3B kDiskFullColour(120, 30, 30);
const cocos2d::Color3B kOkColour(21, 170, 254);
constexpr float kWidthFraction = 0.6f;
constexpr float kHeight = 230.0f;
constexpr float kMargin = 24.0f;
constexpr float kTextSize = 24.0f;
constexpr float kOkSize = 30.0f;
constexpr float kOkRowHeight = 60.0f;
constexpr const char* kHideKey = "importSummary.hide";

std::string countOf(int count, const std::string& what)
{
    return std::to_string(count) + " " + what;
}

std::string joined(const std::vector<std::string>& parts, const std::string& between)
{
    std::string text;
    for (const std::string& part : parts) {
        // The separator goes in only once there is text before it, so one part alone comes out
        // unchanged.
        text += (text.empty() ? "" : between) + part;
    }
    return text;
}

} // namespace

std::string importSummary::describe(const importResult& result)
{
    std::vector<std::string> lines;
    lines.push_back(result.diskFull ? "The disk is full: the import stopped." : "Import finished.");
    // The imported count is listed even at zero, so the second line is never empty; the other
    // counts appear only when above zero.
    std::vector<std::string> stored = {countOf(result.imported, "imported")};
    if (result.alreadyPresent > 0) {
        stored.push_back(countOf(result.alreadyPresent, "already stored"));
    }
    lines.push_back(joined(stored, ", "));
    std::vector<std::string> skipped;
    if (result.notDicom > 0) {
        skipped.push_back(countOf(result.notDicom, "not DICOM"));
    }
    for (const auto& [reason, count] : result.skipped) {
        skipped.push_back(countOf(count, reason));
    }
    if (!skipped.empty()) {
        // Reasons carry commas of their own.
        lines.push_back("Skipped: " + joined(skipped, "; "));
    }
    if (result.failed > 0) {
        // Two failures read "2 failed: " followed by the first one's reason; the other reasons are
        // not shown.
        lines.push_back(countOf(result.failed, "failed: ") + result.firstFailure);
    }
    if (result.notTried > 0) {
        lines.push_back(countOf(result.notTried, "not stored"));
    }
    return joined(lines, "\n");
}

importSummary* importSummary::show(cocos2d::Node* parent, const importResult& result)
{
    if (parent == nullptr) {
        return nullptr;
    }
    // Found by the name initWith sets. Removing it also cleans up its timer, so two panels never
    // share a parent.
    if (cocos2d::Node* earlier = parent->getChildByName(kName)) {
        earlier->removeFromParent();
    }
    auto* panel = new importSummary();
    if (!panel->initWith(result, cocos2d::Director::getInstance()->getWinSize())) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    parent->addChild(panel, kZOrder);
    if (!panel->_staysUntilDismissed) {
        panel->scheduleOnce([panel](float) { panel->dismiss(); }, kShowSeconds, kHideKey);
    }
    return panel;
}

bool importSummary::initWith(const importResult& result, const cocos2d::Size& window)
{
    if (!Layout::init()) {
        return false;
    }
    setName(kName);
    _text = describe(result);
    _staysUntilDismissed = result.diskFull;
    const cocos2d::Size size(window.width * kWidthFraction, kHeight);
    setContentSize(size);
    setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
    setPosition(cocos2d::Vec2(window.width / 2, window.height / 2));
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(result.diskFull ? kDiskFullColour : kPanelColour);
    setBackGroundColorOpacity(255);
    // Takes the touches over the panel: the list below must not scroll or
    // open a row through it.
    setTouchEnabled(true);

    auto* text = cocos2d::ui::Text::create(_text, "", kTextSize);
    text->setName(kTextName);
    text->setTextColor(cocos2d::Color4B::WHITE);
    // The area is 230 - 60 - 24 = 146 high and hangs from y = 206, so it ends at 60, exactly where
    // the button's row begins.
    text->setTextAreaSize(cocos2d::Size(size.width - 2 * kMargin, size.height - kOkRowHeight - kMargin));
    text->setTextHorizontalAlignment(cocos2d::TextHAlignment::LEFT);
    text->setTextVerticalAlignment(cocos2d::TextVAlignment::TOP);
    text->setAnchorPoint(cocos2d::Vec2(0.0f, 1.0f));
    text->setPosition(cocos2d::Vec2(kMargin, size.height - kMargin));
    addChild(text);

    auto* ok = cocos2d::ui::Button::create();
    ok->setName(kOkName);
    ok->setTitleText("OK");
    ok->setTitleColor(kOkColour);
    ok->setTitleFontSize(kOkSize);
    ok->setPosition(cocos2d::Vec2(size.width / 2, kOkRowHeight / 2));
    ok->addClickEventListener([this](cocos2d::Ref*) { dismiss(); });
    addChild(ok);
    return true;
}

void importSummary::dismiss()
{
    // Hidden now, removed on the next frame: the button's handler and the
    // timer are still running on this node.
    setVisible(false);
    // After "OK" the timer must not dismiss the panel again.
    unschedule(kHideKey);
    // Keeps the panel alive until the queued function runs, even if the parent goes first. Each
    // call pairs its own retain and release.
    retain();
    cocos2d::Director::getInstance()->getScheduler()->performFunctionInCocosThread([this]() {
        removeFromParent();
        release();
    });
}
