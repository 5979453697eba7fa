/*
 * Moves a pane away or enlarges it, and later puts it back where it was. Both moves store the
 * pane's rectangle first, and restore writes it back.
 */
#include "isPaneParking.h"

#include "UIJson.h"

#include "2d/Node.h"

namespace isImageSDK {

void isPaneParking::keep(const cocos2d::Node& pane)
{
    // Each call overwrites the kept rectangle, so a restore must come between two moves; otherwise
    // the moved rectangle is what gets kept.
    _keptPosition = pane.getPosition();
    _keptSize = pane.getContentSize();
    _away = true;
}

void isPaneParking::park(cocos2d::Node& pane)
{
    keep(pane);
    pane.setPosition(cocos2d::Vec2(kParkedPosition, kParkedPosition));
    pane.setContentSize(cocos2d::Size(kParkedSize, kParkedSize));
}

void isPaneParking::maximiseTo(cocos2d::Node& pane, const cocos2d::Vec2& origin, const cocos2d::Size& size)
{
    keep(pane);
    pane.setPosition(origin);
    pane.setContentSize(size);
}

void isPaneParking::restore(cocos2d::Node& pane)
{
    _away = false;
    pane.setPosition(_keptPosition);
    pane.setContentSize(_keptSize);
}

cocos2d::Size isPaneParking::areaOf(const std::string& json)
{
    return cocos2d::Size(NSUI::UIJson::getFloat(json, "w", 0.0f), NSUI::UIJson::getFloat(json, "h", 0.0f));
}

} // namespace isImageSDK
