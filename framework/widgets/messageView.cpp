/*
 * Builds the holder node hidden, makes it its own control root, and hands it out autoreleased, or
 * null when initialisation fails.
 */
#include "messageView.h"

namespace NSUI {

messageView* messageView::create()
{
    auto* view = new messageView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool messageView::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    setVisible(false);
    setControlRoot(this);
    return true;
}

} // namespace NSUI
