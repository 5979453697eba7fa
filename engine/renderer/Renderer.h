// Renderer: collects the commands that nodes queue while a scene is visited
// and flushes them in drawing order, once per camera pass.
//
// Drawing order of a flush: global z < 0 (by global z, then queue order),
// then 3D commands of global z 0, then the other commands of global z 0 (in
// queue order, which is tree order), then global z > 0 (by global z, then
// queue order). So global z beats tree order.
//
// Each flushed command goes to the backend when one is set (OpenGL); without
// one (the null renderer) it is only recorded. Recording can be switched on
// beside a backend too. The record of a frame is cleared by beginFrame().
//
// Owned by the Director; main thread only.
#pragma once

#include "math/Color.h"
#include "math/Mat4.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "renderer/RenderCommand.h"

#include <memory>
#include <vector>

namespace cocos2d {

class RenderBackend;

class Renderer
{
public:
    // What the null renderer keeps of a flushed command.
    struct RecordedCommand
    {
        RenderCommand::Type type = RenderCommand::Type::UNKNOWN;
        const void* owner = nullptr;
        float globalOrder = 0.0f;
        bool is3D = false;
        Mat4 modelView;
        // The flag of the camera whose pass flushed it (0 when none).
        unsigned short cameraFlag = 0;
        // Triangles only: vertex count and the first vertex's colour.
        int vertexCount = 0;
        Color4B color;
        // The clipping rectangle stamped when it was queued.
        bool hasScissor = false;
        Rect scissorRect;
    };

    Renderer();
    ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Stamps the command with the current clipping rectangle and queues it.
    void addCommand(RenderCommand* command);

    // Clipping for the commands queued until the matching pop: window pixels,
    // origin bottom-left, intersected with the enclosing rectangle (nested
    // clips never widen). A clipping layout pushes around its children.
    void pushScissorRect(const Rect& rect);
    void popScissorRect();
    bool isScissorActive() const { return !_scissorStack.empty(); }
    // The rectangle in force; meaningful only while isScissorActive().
    Rect getCurrentScissorRect() const;
    // Sorts and flushes what was queued since the last flush.
    void render();
    // Drops queued commands without drawing them.
    void clean();
    size_t getQueuedCommandCount() const { return _queue.size(); }

    // Starts a frame: clears the record of the previous one.
    void beginFrame();
    // The camera pass that the next render() belongs to.
    void setViewProjection(const Mat4& viewProjection, unsigned short cameraFlag);
    const Mat4& getViewProjection() const { return _viewProjection; }
    // Clears the window through the backend (nothing in null mode).
    void clear(const Color4F& color);

    // Draw calls and vertices sent to the GPU since beginFrame(); the
    // backend and the nodes that draw themselves add to them.
    void addDrawnBatches(int number) { _drawnBatches += number; }
    void addDrawnVertices(int number) { _drawnVertices += number; }
    int getDrawnBatches() const { return _drawnBatches; }
    int getDrawnVertices() const { return _drawnVertices; }

    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend* getBackend() const { return _backend.get(); }
    bool isNull() const { return _backend == nullptr; }

    // Recording is on in null mode and off with a backend unless switched on.
    void setRecording(bool recording) { _recording = recording; }
    bool isRecording() const { return _recording; }
    const std::vector<RecordedCommand>& getRecordedCommands() const { return _recorded; }
    void clearRecordedCommands() { _recorded.clear(); }

    // Whether a node box of the given size, under the given model-view, can
    // be on screen. Only decided for the default camera (a 2D test against
    // the window); any other camera may look anywhere, so the answer is true.
    bool checkVisibility(const Mat4& transform, const Size& size);

private:
    void flush(RenderCommand* command);

    std::vector<RenderCommand*> _queue; // not owned; in queue order
    std::unique_ptr<RenderBackend> _backend;
    bool _recording = true;
    std::vector<RecordedCommand> _recorded;
    Mat4 _viewProjection;
    unsigned short _cameraFlag = 0;
    std::vector<Rect> _scissorStack; // each entry already intersected with the one below
    int _drawnBatches = 0;
    int _drawnVertices = 0;
};

} // namespace cocos2d
