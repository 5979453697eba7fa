/*
 * Works out the count for a named button and writes it back before touching the picture. When no
 * label is found it makes one, and a disc if that is missing too, then switches both on or off
 * together. No state is kept outside the scene graph, so calls are linked only by node names and
 * the button's user string.
 */
#include "showFavoriteBadge.h"

#include "2d/Label.h"
#include "2d/Node.h"
#include "2d/Sprite.h"

#include <cstdlib>

int showFavoriteBadge(cocos2d::Node* root, const std::string& buttonName, int count, const cocos2d::Vec2& offset,
                      int groundZStep, int labelZStep)
{
    if (root == nullptr) {
        return -1;
    }
    cocos2d::Node* button = root->findChildByName(buttonName);
    if (button == nullptr) {
        return -1;
    }
    if (count < 0) {
        const std::string& stored = button->getUserString();
        // atoi reads text that is no number as 0, so a stored "4" gives 5 and an empty string
        // gives 1.
        count = (stored.empty() ? 0 : std::atoi(stored.c_str())) + 1;
    }
    button->setUserString(std::to_string(count));

    cocos2d::Node* parent = button->getParent();
    if (parent == nullptr) {
        return count;
    }
    cocos2d::Node* ground = parent->getChildByName(favoriteBadge::kGroundName);
    auto* label = dynamic_cast<cocos2d::Label*>(parent->getChildByName(favoriteBadge::kLabelName));
    if (label == nullptr) {
        // The offset counts only when the label is made; later calls leave the pair in place. If
        // the sprite cannot be created, the number stands without a disc.
        const cocos2d::Vec2 at = button->getPosition() + offset;
        if (ground == nullptr) {
            if (cocos2d::Sprite* disc = cocos2d::Sprite::create(favoriteBadge::kGroundImage)) {
                disc->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
                disc->setPosition(at);
                disc->setScale(favoriteBadge::kGroundScale);
                disc->setName(favoriteBadge::kGroundName);
                parent->addChild(disc, button->getLocalZOrder() + groundZStep);
                ground = disc;
            }
        }
        label = cocos2d::Label::createWithSystemFont(std::to_string(count), "", favoriteBadge::kFontSize);
        label->setTextColor(cocos2d::Color4B::WHITE);
        label->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        label->setPosition(at);
        label->setName(favoriteBadge::kLabelName);
        parent->addChild(label, button->getLocalZOrder() + labelZStep);
    }
    const bool shown = count >= 1;
    label->setVisible(shown);
    if (ground != nullptr) {
        ground->setVisible(shown);
    }
    if (shown) {
        label->setString(std::to_string(count));
    }
    return count;
}
