// Helpers of the overlay node tests: a pane stand-in (a plain node, the scope
// the nodes listen and post in) and an observer scoped to it.
#pragma once

#include "RenderWindowScene.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"

#include <string>

namespace overlayscene {

inline void postText(unsigned int id, const std::string& text, void* scope)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, id, text, scope, true);
}

inline void postFloat(unsigned int id, float value, void* scope)
{
    NSUI::NSNotificationCenter::getInstance()->postFloatNotification(nullptr, id, value, scope, true);
}

inline void postInt(unsigned int id, int value, void* scope)
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, id, value, scope, true);
}

} // namespace overlayscene
