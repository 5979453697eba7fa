// KeyViewProperty: one pane slot of the multi-pane viewer: the viewer shown
// in it, the image data it shows (and an optional second data object), and
// whether it follows its linked peers. Slots are grouped under a key made
// from the data they show, so every pane of one data sits in one list.
//
// Key: refID(primary) + 1,000,000 x refID(secondary), wrapping modulo 2^32;
// refID(primary) alone without secondary data.
//
// Owner: the multi-pane viewer's slot lists (create autoreleases; each list
// retains its slots). The slot retains both data objects and its viewer
// (through the viewer's own retain and release). Main loop only.
#pragma once

#include "isObject.h"

#include <cstdint>

namespace isImageSDK {

class isImageData;
class isViewer;

class KeyViewProperty : public isObject
{
public:
    static constexpr uint32_t kSecondaryFactor = 1000000u;

    // Autoreleased; null when init fails.
    static KeyViewProperty* create();
    // Id -1, empty name, linked, no data, no viewer; true.
    bool init() override;
    // Releases the primary data, the secondary data and the viewer, in that
    // order; the slot is then empty.
    void cleanup() override;

    // The old viewer released, the new one retained.
    void setViewer(isViewer* viewer);
    isViewer* getViewer() const { return _viewer; }
    // The viewer's type; 7 without a viewer.
    int getViewerType() const;

    // Retained; the old one released.
    void setPrimaryData(isImageData* data);
    isImageData* getPrimaryData() const { return _primary; }
    void setSecondaryData(isImageData* data);
    isImageData* getSecondaryData() const { return _secondary; }

    bool isLinked() const { return _linked; }
    void setLinked(bool linked) { _linked = linked; }

    uint32_t getKey() const { return makeKey(_primary, _secondary); }
    // The key of a slot showing that data pair (0 for a null primary).
    static uint32_t makeKey(const isImageData* primary, const isImageData* secondary);

protected:
    KeyViewProperty() = default;
    ~KeyViewProperty() override;

private:
    bool _linked = true;
    isImageData* _primary = nullptr;   // retained
    isImageData* _secondary = nullptr; // retained
    isViewer* _viewer = nullptr;       // retained through isViewer::retain
};

} // namespace isImageSDK
