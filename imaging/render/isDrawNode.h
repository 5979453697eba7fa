// isDrawNode: coloured 3D geometry for the measurement actors: points, line
// segments, closed outlines and ellipses, kept in three batches (triangles,
// points, lines) until clear(). Each non-empty batch is one custom command,
// drawn in the order triangles, points, lines, clipped by the pane's scissor.
//
// Vertices are V3F_C4B_T2F: a point carries its size in pixels in the
// texture coordinate's x; lines carry (0, 0). Colours are straight alpha;
// the node premultiplies them and blends with ALPHA_PREMULTIPLIED.
//
// GL objects (a buffer per batch, and a vertex array per batch when the
// driver shares them) are made when the GL backend first draws a batch, so
// the node lives on the null renderer too, where its batches are checked.
//
// Owner: the scene graph (create() autoreleases). Main loop only.
#pragma once

#include "isDrawBatch.h"

#include "2d/ClippingProtocol.h"
#include "2d/Node.h"
#include "math/BlendFunc.h"
#include "math/Color.h"
#include "math/Vec3.h"
#include "renderer/CustomCommand.h"

#include <cstdint>

namespace isImageSDK {

// a x b.
cocos2d::Vec3 vec3Cross(const cocos2d::Vec3& a, const cocos2d::Vec3& b);

class isDrawNode : public cocos2d::Node, public cocos2d::ClippingProtocol
{
public:
    static constexpr int32_t kDefaultLineWidth = 4;
    static constexpr size_t kTriangleReserve = 512;
    static constexpr size_t kPointReserve = 64;
    static constexpr size_t kLineReserve = 256;
    static constexpr int kEllipsePoints = 51;
    static constexpr float kEllipseStep = 0.12566371f; // 2 pi / 50
    // glLineStipple's factor and pattern: dashes of two pixels.
    static constexpr int kStippleFactor = 2;
    static constexpr unsigned short kStipplePattern = 0x5555;

    static isDrawNode* create();
    bool init() override;

    void drawPoint(const cocos2d::Vec3& p, float size, const cocos2d::Color4F& color);
    void drawLine(const cocos2d::Vec3& from, const cocos2d::Vec3& to, const cocos2d::Color4F& color);
    // The outline through the points, closed back to the first; nothing for
    // no points.
    void drawPoly(const cocos2d::Vec3* points, unsigned int count, const cocos2d::Color4F& color);
    // 51 points from startAngle round the full turn (the last on the first),
    // at center + radius x (scaleU cos a axisU + scaleV sin a axisV).
    void drawEllipse(const cocos2d::Vec3& center, const cocos2d::Vec3& axisU, const cocos2d::Vec3& axisV,
                     float radius, float startAngle, float scaleU, float scaleV, const cocos2d::Color4F& color);
    // Every batch emptied, line width back to 4.
    void clear();

    void setLineWidth(int32_t width) { _lineWidth = width; }
    int32_t getLineWidth() const { return _lineWidth; }
    void setLineStipple(bool stipple) { _lineStipple = stipple; }
    bool isLineStipple() const { return _lineStipple; }

    const isDrawBatch& getTriangleBatch() const { return _batches[TRIANGLES]; }
    const isDrawBatch& getPointBatch() const { return _batches[POINTS]; }
    const isDrawBatch& getLineBatch() const { return _batches[LINES]; }

    void draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags) override;

protected:
    isDrawNode() = default;
    ~isDrawNode() override;

private:
    enum Kind : int
    {
        TRIANGLES = 0,
        POINTS = 1,
        LINES = 2,
        KIND_COUNT = 3,
    };
    struct GLObjects
    {
        unsigned int vao = 0;
        unsigned int vbo = 0;
        uint32_t generation = 0; // the GL context both belong to
    };

    // Run by the renderer: one batch's upload and draw call.
    void drawBatch(Kind kind, const cocos2d::Mat4& transform, cocos2d::Renderer* renderer);
    void makeGLObjects(GLObjects& objects);
    static void vertexAttributes();

    isDrawBatch _batches[KIND_COUNT] = {isDrawBatch(kTriangleReserve), isDrawBatch(kPointReserve),
                                        isDrawBatch(kLineReserve)};
    GLObjects _gl[KIND_COUNT];
    cocos2d::CustomCommand _commands[KIND_COUNT];
    cocos2d::BlendFunc _blendFunc = cocos2d::BlendFunc::ALPHA_PREMULTIPLIED;
    int32_t _lineWidth = kDefaultLineWidth;
    bool _lineStipple = false;
};

} // namespace isImageSDK
