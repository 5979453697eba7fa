/*
 * Gathers raw command pointers while nodes are visited, then sorts them into four groups and hands
 * them one by one to the backend, the record or both. A frame runs beginFrame, then for each
 * camera setViewProjection, the visit that queues commands, and render. Clipping is stamped at
 * queue time, since sorting later breaks the link between a command and the scissor stack.
 */
#include "renderer/Renderer.h"

#include "2d/Camera.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "math/BoundingBox.h"
#include "renderer/RenderBackend.h"
#include "renderer/TrianglesCommand.h"

#include <algorithm>

namespace cocos2d {

Renderer::Renderer() = default;

// Defined here, where RenderBackend is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
Renderer::~Renderer() = default;

void Renderer::addCommand(RenderCommand* command)
{
    if (command != nullptr) {
        // By the time render() runs, the stack has moved on, so the command carries its own copy
        // of the clip.
        command->setScissor(!_scissorStack.empty(), getCurrentScissorRect());
        _queue.push_back(command);
    }
}

void Renderer::pushScissorRect(const Rect& rect)
{
    if (_scissorStack.empty()) {
        _scissorStack.push_back(rect);
        return;
    }
    const Rect& outer = _scissorStack.back();
    // Overlap of the two rectangles. For x ranges 0 to 100 and 150 to 200, minX is 150 and maxX is
    // 100, so the width is clamped from -50 to 0.
    const float minX = std::max(rect.getMinX(), outer.getMinX());
    const float minY = std::max(rect.getMinY(), outer.getMinY());
    const float maxX = std::min(rect.getMaxX(), outer.getMaxX());
    const float maxY = std::min(rect.getMaxY(), outer.getMaxY());
    // Disjoint rectangles leave an empty clip: nothing inside is drawn.
    _scissorStack.emplace_back(minX, minY, std::max(0.0f, maxX - minX), std::max(0.0f, maxY - minY));
}

void Renderer::popScissorRect()
{
    if (!_scissorStack.empty()) {
        _scissorStack.pop_back();
    }
}

Rect Renderer::getCurrentScissorRect() const
{
    return _scissorStack.empty() ? Rect() : _scissorStack.back();
}

void Renderer::render()
{
    std::vector<RenderCommand*> negative;
    std::vector<RenderCommand*> threeD;
    std::vector<RenderCommand*> zero;
    std::vector<RenderCommand*> positive;
    for (RenderCommand* command : _queue) {
        const float z = command->getGlobalOrder();
        if (z < 0.0f) {
            negative.push_back(command);
        } else if (z > 0.0f) {
            positive.push_back(command);
        } else if (command->is3D()) {
            threeD.push_back(command);
        } else {
            zero.push_back(command);
        }
    }
    // Emptied before flushing, so the next camera pass starts with an empty queue.
    _queue.clear();

    auto byGlobalOrder = [](RenderCommand* a, RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    // Stable sorting keeps queue order among commands of equal global z.
    std::stable_sort(negative.begin(), negative.end(), byGlobalOrder);
    std::stable_sort(positive.begin(), positive.end(), byGlobalOrder);
    // Opaque 3D first in queue order, then transparent 3D from far to near.
    std::stable_partition(threeD.begin(), threeD.end(),
                          [](RenderCommand* c) { return !c->isTransparent(); });
    // After the partition the first transparent command marks the border, so the depth sort leaves
    // the opaque ones alone.
    auto firstTransparent = std::find_if(threeD.begin(), threeD.end(),
                                         [](RenderCommand* c) { return c->isTransparent(); });
    // Eye space looks down negative z, so ascending depth means far first: -500 is drawn before
    // -100.
    std::stable_sort(firstTransparent, threeD.end(),
                     [](RenderCommand* a, RenderCommand* b) { return a->getDepth() < b->getDepth(); });

    if (_backend) {
        _backend->beginPass(_viewProjection);
    }
    for (const auto* list : {&negative, &threeD, &zero, &positive}) {
        for (RenderCommand* command : *list) {
            flush(command);
        }
    }
    if (_backend) {
        _backend->endPass();
    }
}

// Copies values into the record, so a recorded frame stays readable after the command is gone;
// owner remains a bare pointer.
void Renderer::flush(RenderCommand* command)
{
    if (_backend) {
        _backend->execute(command);
    }
    if (!_recording) {
        return;
    }
    RecordedCommand record;
    record.type = command->getType();
    record.owner = command->getOwner();
    record.globalOrder = command->getGlobalOrder();
    record.is3D = command->is3D();
    record.modelView = command->getModelView();
    record.cameraFlag = _cameraFlag;
    record.hasScissor = command->hasScissor();
    record.scissorRect = command->getScissorRect();
    // The downcast relies on the type tag. A command without vertices keeps the default colour.
    if (command->getType() == RenderCommand::Type::TRIANGLES) {
        const auto* triangles = static_cast<TrianglesCommand*>(command);
        record.vertexCount = triangles->getVertexCount();
        if (triangles->getVertexCount() > 0 && triangles->getTriangles().verts != nullptr) {
            record.color = triangles->getTriangles().verts[0].colors;
        }
    }
    _recorded.push_back(record);
}

void Renderer::clean()
{
    _queue.clear();
}

void Renderer::beginFrame()
{
    _drawnBatches = 0;
    _drawnVertices = 0;
    _recorded.clear();
    _queue.clear();
    // Drops any clip left unpopped, so it cannot reach into this frame.
    _scissorStack.clear();
}

void Renderer::setViewProjection(const Mat4& viewProjection, unsigned short cameraFlag)
{
    _viewProjection = viewProjection;
    _cameraFlag = cameraFlag;
}

void Renderer::clear(const Color4F& color)
{
    if (_backend) {
        _backend->clear(color);
    }
}

void Renderer::setBackend(std::unique_ptr<RenderBackend> backend)
{
    _backend = std::move(backend);
    // Overrides any earlier setRecording(), so call that after setting the backend. Passing null
    // returns to the recording null renderer.
    _recording = _backend == nullptr;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    Camera* visiting = Camera::getVisitingCamera();
    Scene* scene = Director::getInstance()->getRunningScene();
    // With no visiting camera the window test still runs.
    if (visiting != nullptr && (scene == nullptr || visiting != scene->getDefaultCamera())) {
        return true;
    }
    // The box in window space (the default camera shows the window
    // 1:1 at z = 0); a box that overlaps the window, even partly, is visible.
    const Size win = Director::getInstance()->getWinSize();
    // Edges count as inside: in a window 960 wide, a box starting at x = 960 is still visible, one
    // at 961 is not.
    const Rect box = boundingBoxOf(transform, size);
    return box.getMaxX() >= 0.0f && box.getMinX() <= win.width && box.getMaxY() >= 0.0f &&
           box.getMinY() <= win.height;
}

} // namespace cocos2d
