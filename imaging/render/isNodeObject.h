// isNodeObject: the marker every scene-graph object of the rendering layer
// carries beside its engine base (image nodes, the camera), so that code that
// walks a scene can tell the imaging nodes from the engine's own with one
// dynamic_cast.
//
// Threads: whatever thread owns the node (the main loop).
#pragma once

namespace isImageSDK {

class isNodeObject
{
public:
    virtual ~isNodeObject() = default;
    // No meaning of its own; the marker needs one virtual operation.
    virtual int nodeObjectTag() const;
};

} // namespace isImageSDK
