// The patient list's decorations: the sign-in picture, the peer badge and
// the no-network banner, the favourites badge and the empty-list prompt.
#include "patientList.h"

#include "AppConfig.h"
#include "login.h"

#include "dataService.h"
#include "dicomDB.h"

#include "showFavoriteBadge.h"

#include "NSListView.h"

#include "2d/DelayTime.h"
#include "2d/FadeIn.h"
#include "2d/FadeOut.h"
#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/RotateBy.h"
#include "2d/Sequence.h"
#include "2d/Sprite.h"
#include "ui/Button.h"

#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLoggedInImage = "imgs/logo.png";
constexpr const char* kLoggedOutImage = "imgs/logout.png";
constexpr const char* kWifiRed = "imgs/Wi-Fi-Red.png";
constexpr const char* kWifiGreen = "imgs/Wi-Fi-Green.png";
constexpr const char* kBadgeGround = "imgs/newFiles.png";
constexpr const char* kPeerLabelName = "activeNodes";
constexpr const char* kPeerGroundName = "activeNodesBK";
constexpr const char* kRedCircle = "res/redCircle.png";
constexpr const char* kDesktopPrompt = "res/desktopPrompt.png";
constexpr const char* kNodePrompt = "res/dicomNodePrompt.png";
// Added to the button's own position in its parent's space, so a button at (200, 40) gets its
// badge centred at (185, 55).
const cocos2d::Vec2 kPeerBadgeOffset(-15.0f, 15.0f);
const cocos2d::Vec2 kFavoriteBadgeOffset(-10.0f, 15.0f);
const cocos2d::Color4B kBannerColour(189, 156, 156, 255);
constexpr float kBadgeFontSize = 15.0f;
constexpr float kBadgeScale = 2.0f;
constexpr float kBannerMarkFont = 45.0f;
constexpr float kBannerTextFont = 25.0f;
constexpr float kBannerMarkX = 50.0f;
constexpr float kBannerTextX = 90.0f;
constexpr float kPromptY = 150.0f;
constexpr float kCaptionFontSize = 22.0f;
constexpr float kCaptionGap = 8.0f;
constexpr int kPromptZStep = 5;
// updatePrompt() puts these tags on the two pictures and playPrompt() finds them by tag, so both
// places have to use the same pair.
constexpr int kFirstHintTag = 1;
constexpr int kSecondHintTag = 2;
// The two hints take turns for this many 22-second rounds after the prompt
// appears, then rest on the first one: a turn without end would keep a still
// list drawing for ever.
constexpr int kPromptRounds = 1;
// A full turn about the x axis, so a hint ends a round at the angle it started with.
const cocos2d::Vec3 kHintTurn(360.0f, 0.0f, 0.0f);

// One round of the first hint: it leaves, the second shows for 10 s, it
// comes back and turns, and shows for 9 s.
cocos2d::FiniteTimeAction* firstHintRound()
{
    // The steps add up to 22 seconds (1 + 10 + 1 + 1 + 9), the same as secondHintRound(). Change a
    // duration in one and the other must change too, or the pictures stop trading places at the
    // same moment.
    return cocos2d::Sequence::create(cocos2d::FadeOut::create(1.0f), cocos2d::DelayTime::create(10.0f),
                                     cocos2d::FadeIn::create(1.0f), cocos2d::RotateBy::create(1.0f, kHintTurn),
                                     cocos2d::DelayTime::create(9.0f));
}

cocos2d::FiniteTimeAction* secondHintRound()
{
    // The mirror of firstHintRound(): this hint fades in during second 0 to 1 while the first
    // fades out, and fades out during second 11 to 12 while the first fades back in.
    return cocos2d::Sequence::create(cocos2d::FadeIn::create(1.0f), cocos2d::RotateBy::create(1.0f, kHintTurn),
                                     cocos2d::DelayTime::create(9.0f), cocos2d::FadeOut::create(1.0f),
                                     cocos2d::DelayTime::create(10.0f));
}

// Starts the hints' rounds over; each round ends as it began, the first
// hint shown and the second transparent.
void playPrompt(cocos2d::Node* prompt)
{
    // Holds the functions and not finished actions, because every round in the loop below needs
    // action objects of its own.
    const std::pair<int, cocos2d::FiniteTimeAction* (*)()> hints[] = {{kFirstHintTag, firstHintRound},
                                                                       {kSecondHintTag, secondHintRound}};
    for (const auto& [tag, round] : hints) {
        cocos2d::Node* hint = prompt->getChildByTag(tag);
        if (hint == nullptr) {
            // A hint is absent when its picture could not be loaded; the other one still plays.
            continue;
        }
        // A prompt hidden in mid-round leaves its hints half faded or half turned. RotateBy is
        // relative, so without this reset the next run would carry the leftover angle along.
        hint->stopAllActions();
        hint->setRotation3D(cocos2d::Vec3::ZERO);
        hint->setOpacity(tag == kFirstHintTag ? 255 : 0);
        std::vector<cocos2d::FiniteTimeAction*> rounds;
        for (int i = 0; i < kPromptRounds; ++i) {
            rounds.push_back(round());
        }
        hint->runAction(cocos2d::Sequence::create(rounds));
    }
}

} // namespace

// Gives the normal, pressed and disabled states the same picture. A name that finds no control, or
// one that is not a button, is passed over silently.
void patientList::setButtonImages(const std::string& name, const std::string& image)
{
    if (auto* button = dynamic_cast<cocos2d::ui::Button*>(findControl(name))) {
        button->loadTextures(image, image, image);
    }
}

void patientList::updateLoginImage()
{
    std::string logined;
    std::string loginId;
    login::getSavedLogin(logined, loginId);
    // Exactly "1" counts as signed in; an empty or any other value shows the signed-out picture.
    setButtonImages("logo", logined == "1" ? kLoggedInImage : kLoggedOutImage);
}

// Takes three cases apart: -1 gives the red icon, no badge and the banner; 0 gives the green icon
// with neither; 3 gives the green icon and a badge reading 3.
void patientList::showPeerCount(int count)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(findControl("wifi"));
    // The badge's disc and number are siblings of the button, not its children, so the parent is
    // needed as well.
    if (button != nullptr && button->getParent() != nullptr) {
        cocos2d::Node* parent = button->getParent();
        setButtonImages("wifi", count < 0 ? kWifiRed : kWifiGreen);
        cocos2d::Node* label = parent->getChildByName(kPeerLabelName);
        cocos2d::Node* ground = parent->getChildByName(kPeerGroundName);
        // The badge is hidden and not removed, so the next positive count finds it by name and
        // only has to update its text.
        if (count <= 0) {
            if (label != nullptr) {
                label->setVisible(false);
            }
            if (ground != nullptr) {
                ground->setVisible(false);
            }
        } else if (label != nullptr) {
            label->setVisible(true);
            if (ground != nullptr) {
                ground->setVisible(true);
            }
            if (auto* text = dynamic_cast<cocos2d::Label*>(label)) {
                text->setString(std::to_string(count));
            }
        } else {
            const cocos2d::Vec2 at = button->getPosition() + kPeerBadgeOffset;
            cocos2d::Sprite* disc = cocos2d::Sprite::create(kBadgeGround);
            if (disc == nullptr) {
                // An empty sprite stands in when the picture fails to load, so the steps below
                // have a node to work on and the number still appears.
                disc = cocos2d::Sprite::create();
            }
            disc->setName(kPeerGroundName);
            disc->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
            disc->setPosition(at);
            disc->setScale(kBadgeScale);
            // One step above the button, with the number one step higher again, so the disc never
            // covers the digits.
            parent->addChild(disc, button->getLocalZOrder() + 1);
            cocos2d::Label* number = cocos2d::Label::createWithSystemFont(std::to_string(count), "", kBadgeFontSize);
            number->setName(kPeerLabelName);
            number->setTextColor(cocos2d::Color4B::WHITE);
            number->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
            number->setPosition(at);
            parent->addChild(number, button->getLocalZOrder() + 2);
        }
    }
    // Outside the button's block on purpose: the banner follows the count even when the layout has
    // no "wifi" button.
    showBanner(count < 0);
}

// Builds the banner on the first call, whatever the argument, and afterwards only switches its
// visibility and resizes the table.
void patientList::showBanner(bool show)
{
    if (_table == nullptr || _table->getParent() == nullptr) {
        return;
    }
    cocos2d::Node* parent = _table->getParent();
    cocos2d::Node* banner = parent->getChildByTag(kBannerTag);
    if (banner == nullptr) {
        const cocos2d::Size content = getContentSize();
        const cocos2d::Size size(isLarge() ? content.width / 2 : content.width, kBannerHeight);
        const int z = _table->getLocalZOrder();
        banner = cocos2d::Node::create();
        banner->setContentSize(size);
        banner->setAnchorPoint(cocos2d::Vec2(0.0f, 1.0f));
        // With the top-left corner as anchor, this is the banner's upper edge: in a window 1000
        // high it spans y 940 down to 840.
        banner->setPosition(cocos2d::Vec2(0.0f, content.height - kTopBarHeight));
        // Starts hidden so that the comparison further down sees a change when the first call asks
        // for the banner.
        banner->setVisible(false);
        cocos2d::LayerColor* ground = cocos2d::LayerColor::create(kBannerColour, size.width, size.height);
        ground->setAnchorPoint(cocos2d::Vec2::ZERO);
        banner->addChild(ground);
        const cocos2d::Vec2 mark(kBannerMarkX, kBannerHeight / 2);
        if (cocos2d::Sprite* circle = cocos2d::Sprite::create(kRedCircle)) {
            circle->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
            circle->setPosition(mark);
            // Inside the banner the background stays at order 0, the circle lies above it and the
            // "!" above the circle.
            banner->addChild(circle, z + 100);
        }
        cocos2d::Label* bang = cocos2d::Label::createWithSystemFont("!", "", kBannerMarkFont);
        bang->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        bang->setPosition(mark);
        banner->addChild(bang, z + 200);
        const AppConfig* config = AppConfig::getInstanceIfExists();
        cocos2d::Label* text = cocos2d::Label::createWithSystemFont(
            config != nullptr ? config->getString("dicomSendCheckWifi") : std::string(), "", kBannerTextFont);
        text->setAnchorPoint(cocos2d::Vec2(0.0f, 0.5f));
        text->setPosition(cocos2d::Vec2(kBannerTextX, kBannerHeight / 2));
        banner->addChild(text, z + 100);
        parent->addChild(banner, z + 1, kBannerTag);
    }
    // Repeated peer counts of the same kind end here, which spares the table a needless resize.
    if (banner->isVisible() == show) {
        return;
    }
    // Must come before tableSize(), which subtracts the banner's height only while the banner is
    // visible.
    banner->setVisible(show);
    // The table gives up the banner's height at its top: moved down instead,
    // its last rows would lie below the window, out of any scroll's reach.
    _table->setContentSize(tableSize());
}

void patientList::setFavoriteBadge(int count)
{
    // Without a layout there is nothing to attach the badge to, and the count is dropped, not kept
    // for later.
    if (_root == nullptr) {
        return;
    }
    showFavoriteBadge(_root, "btnFavorite", count, kFavoriteBadgeOffset, 1, 2);
}

// Reads the count afresh from the database; with no data service or no database yet it counts as
// 0.
void patientList::setFavoriteBadgeFromStore()
{
    dataService* service = dataService::getInstanceIfExists();
    dicomDB* db = service != nullptr ? service->getDB() : nullptr;
    setFavoriteBadge(db != nullptr ? db->getFavoriteCount() : 0);
}

// Shows the prompt for up to kPromptMaxRows rows and hides it beyond that: 3 rows still show it, 4
// do not. The node is built the first time it is needed and then kept.
void patientList::updatePrompt()
{
    if (_table == nullptr) {
        return;
    }
    cocos2d::Node* prompt = findChildByTag(kPromptTag);
    if (rowCount() > kPromptMaxRows) {
        if (prompt != nullptr && prompt->isVisible()) {
            prompt->setVisible(false);
            for (cocos2d::Node* hint : prompt->getChildren()) {
                // Hiding a node does not end its actions, so they are stopped here; playPrompt()
                // starts them over at the next showing.
                hint->stopAllActions();
            }
        }
        return;
    }
    if (prompt == nullptr) {
        prompt = cocos2d::Node::create();
        prompt->setTag(kPromptTag);
        prompt->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        const float width = getContentSize().width;
        // The centre of the list's area: on a wide window the list has the left half, so 2000
        // units put the prompt at 500.
        prompt->setPosition(cocos2d::Vec2(width * (isLarge() ? 0.25f : 0.5f), kPromptY));
        // Hidden at first so that the check at the end treats a new prompt like a returning one
        // and starts its hints.
        prompt->setVisible(false);
        // The port the receiving server listens on; the configured one while it is not listening.
        const dicomDB* db = dataService::getInstanceIfExists() != nullptr ? dataService::getInstance()->getDB()
                                                                          : nullptr;
        const int listening = db != nullptr ? db->getServerListeningPort() : 0;
        const std::string sendCaption = std::string(kNodeCaption) + dicomDB::kServerAeTitle + ", port " +
                                        (listening > 0 ? std::to_string(listening) : dicomDB::getServerPort());
        // The second caption stands a line below the first: while one picture
        // fades into the other both captions show, and must not overprint.
        float captionDrop = 0;
        for (const auto& [image, tag, caption] :
             {std::tuple<const char*, int, std::string>{kDesktopPrompt, kFirstHintTag, kImportCaption},
              std::tuple<const char*, int, std::string>{kNodePrompt, kSecondHintTag, sendCaption}}) {
            if (cocos2d::Sprite* hint = cocos2d::Sprite::create(image)) {
                hint->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
                hint->setTag(tag);
                // The caption fades and turns with its picture.
                hint->setCascadeOpacityEnabled(true);
                cocos2d::Label* label = cocos2d::Label::createWithSystemFont(caption, "", kCaptionFontSize);
                label->setName(kCaptionName);
                label->setTextColor(cocos2d::Color4B::WHITE);
                label->setAnchorPoint(cocos2d::Vec2(0.5f, 1.0f));
                // The caption hangs by its top edge below the picture, hence the negative y. If
                // the first caption is 26 high, the first starts at -8 and the second at -34.
                label->setPosition(cocos2d::Vec2(hint->getContentSize().width / 2, -kCaptionGap - captionDrop));
                captionDrop += label->getContentSize().height;
                hint->addChild(label);
                // Neither hint gets a position, so both pictures lie on the same spot and one
                // replaces the other as they fade.
                prompt->addChild(hint);
            }
        }
        addChild(prompt, _table->getLocalZOrder() + kPromptZStep);
    }
    // Only the change from hidden to shown starts the hints; going from 1 row to 2 leaves a
    // running round undisturbed.
    if (!prompt->isVisible()) {
        prompt->setVisible(true);
        playPrompt(prompt);
    }
}
