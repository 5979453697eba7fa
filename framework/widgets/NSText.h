// NSText: an engine text widget that can show the message box like the
// framework's layouts do; the base of the render windows' overlay texts.
//
// Owner: the scene graph (create() autoreleases). Main loop only.
#pragma once

#include "UIControlBase.h"

#include "ui/Text.h"

namespace NSUI {

class NSText : public cocos2d::ui::Text, public UIControlBase
{
public:
    static NSText* create();
    bool init() override;

protected:
    NSText() = default;
    ~NSText() override = default;
};

} // namespace NSUI
