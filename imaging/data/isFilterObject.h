// isFilterObject: a node of the demand-driven image pipeline. Each node knows
// the one node it reads from (upstream), the node it produces (output) and
// the nodes that read from it (consumers), and carries two "modified" flags:
// geometry (sizes, spacing, matrices, slice records) and data (pixels).
// update() brings the upstream chain up to date first, then reruns only the
// stages whose flags are raised: geometry before data, each once per change.
//
// References: a node holds one reference on its upstream, except an output
// on the filter that owns it (so there is no cycle); a node owns its output;
// consumers are not retained.
//
// Owner: create() hands the new node to the caller with one reference and
// WITHOUT autorelease; the caller releases it. So do the create() of every
// filter and reader derived from it.
// Threads: a chain is pulled by one thread at a time (the series loader's
// worker for a reader's first pull, the main loop afterwards); flags and
// links are not locked.
#pragma once

#include "isObject.h"

#include <vector>

namespace isImageSDK {

class isFilterObject : public isObject
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isFilterObject* create();

    // Unlinks the node from both sides and drops its output.
    void cleanup() override;
    // Id -1, empty name, flags down, no links; true.
    bool init() override;

    // The node this one produces, made by createOutput on first use.
    virtual isFilterObject* getOutput();
    // Reads from up from now on; raises both flags. Linking to the same
    // upstream again changes nothing.
    virtual void setInputConnection(isFilterObject* up);
    // The geometry stage: passes the pull upstream, lowers this node's flag
    // and raises its consumers'. Filters and readers add their own work
    // after pullGeometry() answers true.
    virtual void updateGeometry();
    // Readers (the heads of chains) answer true.
    virtual bool isReader() const;
    // The data stage, as updateGeometry for the pixels.
    virtual void updateData();
    // Makes the output node when there is none.
    virtual void createOutput();

    // The pull: upstream first, then geometry when it changed, then data.
    void update();

    // This node's flag, or any upstream node's up to the head of the chain.
    bool isGeometryModified() const;
    bool isDataModified() const;
    // This node's own flags. Setters of filter parameters raise them: a
    // change of geometry raises both, a change of pixel values only data.
    bool getGeometryModifiedFlag() const { return _geometryModified; }
    bool getDataModifiedFlag() const { return _dataModified; }
    void setGeometryModified(bool modified) { _geometryModified = modified; }
    void setDataModified(bool modified) { _dataModified = modified; }
    void setModified()
    {
        _geometryModified = true;
        _dataModified = true;
    }

    // Not owning when this node is the upstream's output; see the header.
    isFilterObject* getUpstream() const { return _upstream; }
    // Ignored for this node's own output and for a node already listed.
    void addConsumer(isFilterObject* node);
    const std::vector<isFilterObject*>& getConsumers() const { return _consumers; }

protected:
    isFilterObject() = default;
    ~isFilterObject() override;

    // The three common steps of the geometry stage; false when nothing
    // upstream or here changed, and the caller's own work must not run.
    bool pullGeometry();
    // The common steps of the data stage (including getOutput()); false when
    // nothing changed.
    bool pullData();

    // The output without making one.
    isFilterObject* peekOutput() const { return _output; }
    void setOutputNode(isFilterObject* output) { _output = output; }

private:
    void removeConsumer(isFilterObject* node);
    // Whether node is this node's output, without making one.
    bool isOwnOutput(const isFilterObject* node) const { return node != nullptr && node == _output; }

    bool _geometryModified = false;
    bool _dataModified = false;
    isFilterObject* _upstream = nullptr;      // retained unless this node is its output
    isFilterObject* _output = nullptr;        // owned: one reference
    std::vector<isFilterObject*> _consumers;  // not retained
};

} // namespace isImageSDK
