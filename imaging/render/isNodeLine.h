// isNodeLine: coloured line segments in 3D (the cross lines of a 2D pane),
// drawn from a client-side array in one custom command, clipped by the
// pane's scissor and depth-tested with the pane's other imaging nodes when
// its depth test is on.
//
// Owner: the scene graph (create() autoreleases). Main loop only.
#pragma once

#include "isNodeObject.h"

#include "2d/ClippingProtocol.h"
#include "2d/Node.h"
#include "math/Color.h"
#include "math/Vec3.h"
#include "renderer/CustomCommand.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

class isNodeLine : public cocos2d::Node, public cocos2d::ClippingProtocol, public isNodeObject
{
public:
    static constexpr int32_t kDefaultLineWidth = 4;

    // The 16-byte vertex: position, then colour.
    struct V3F_C4B
    {
        cocos2d::Vec3 vertices;
        cocos2d::Color4B colors;
    };
    static_assert(sizeof(V3F_C4B) == 16, "the line program reads a 16-byte stride");

    static isNodeLine* create();
    bool init() override;

    void addLine(const cocos2d::Vec3& from, const cocos2d::Vec3& to, const cocos2d::Color4F& color);
    // Drops every segment (the cross-line actor redraws them all on a move).
    void clearLines()
    {
        _vertices.clear();
        setNeedsRedraw();
    }
    const std::vector<V3F_C4B>& getVertices() const { return _vertices; }

    void setLineWidth(int32_t width) { _lineWidth = width; }
    int32_t getLineWidth() const { return _lineWidth; }

    void draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags) override;

protected:
    isNodeLine() = default;
    ~isNodeLine() override = default;

private:
    void drawLines(const cocos2d::Mat4& transform, cocos2d::Renderer* renderer);

    std::vector<V3F_C4B> _vertices;
    cocos2d::CustomCommand _command;
    int32_t _lineWidth = kDefaultLineWidth;
};

} // namespace isImageSDK
