// DrawNode: the engine's node of plain coloured shapes in its own space:
// outlined and filled rectangles (the pane frame and its corner mark). The
// shapes stay until clear(); filled shapes draw first, then the lines, in
// one custom command.
//
// Colours are straight alpha; the node premultiplies them and blends with
// ALPHA_PREMULTIPLIED. Line width is in pixels (1 after create).
//
// Main thread only.
#pragma once

#include "2d/Node.h"
#include "math/Color.h"
#include "renderer/CustomCommand.h"
#include "renderer/V3F_C4B_T2F.h"

#include <vector>

namespace cocos2d {

class DrawNode : public Node
{
public:
    static DrawNode* create();
    bool init() override;

    // Corners origin and destination, in any order.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void clear();

    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return _lineWidth; }

    // Vertices queued (for tests): triangles three each, lines two each.
    size_t getTriangleVertexCount() const { return _triangles.size(); }
    size_t getLineVertexCount() const { return _lines.size(); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    DrawNode() = default;
    ~DrawNode() override = default;

private:
    void onDraw(const Mat4& transform);
    void addLine(const Vec2& from, const Vec2& to, const Color4B& color);

    std::vector<V3F_C4B_T2F> _triangles;
    std::vector<V3F_C4B_T2F> _lines;
    float _lineWidth = 1.0f;
    CustomCommand _command;
};

} // namespace cocos2d
