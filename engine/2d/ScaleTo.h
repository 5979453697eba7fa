// ScaleTo: scales a node to a factor (or to separate x and y factors) over a
// duration, from its scale when the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class ScaleTo : public ActionInterval
{
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);

    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;

private:
    float _endX = 1;
    float _endY = 1;
    float _startX = 1;
    float _startY = 1;
};

} // namespace cocos2d
