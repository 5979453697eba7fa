// vrTransferTable: the classification stage of the volume ray caster. 256
// control points give every windowed value (0..255) an opacity and a colour;
// a 256 x 256 pre-integrated table gives a ray segment between two windowed
// values the mean opacity and colour of the transfer function over it. The
// opacity of control point i is always i: only the colours come from the
// volume pane's colour table. All values are on a 0..255 scale.
//
// Owner: the ray caster. Threads: the caster's render thread; the colour
// table reaches it through the caster's guarded hand-over.
#pragma once

#include <vector>

namespace isImageSDK {

// One entry of the control points and of the pre-integrated table.
struct vrTransferEntry
{
    float alpha;
    float r;
    float g;
    float b;
};

class vrTransferTable
{
public:
    static constexpr int kControlPoints = 256;
    static constexpr int kPreintegratedEntries = kControlPoints * kControlPoints;

    // A grey ramp: control point i is (i, i, i, i).
    vrTransferTable();

    // Control point i becomes (i, rgb[3i], rgb[3i + 1], rgb[3i + 2]).
    void setColors(const unsigned char rgb[768]);
    // Rebuilds the pre-integrated table after a colour change; nothing else.
    void build();
    bool isDirty() const { return _dirty; }
    // How the tables are built; 0, the only method, is the one above.
    int getMethod() const { return _method; }

    const vrTransferEntry* getControlPoints() const { return _controlPoints.data(); }
    // Entry (front f, back b) at f x 256 + b; symmetric.
    const vrTransferEntry* getPreintegrated() const { return _preintegrated.data(); }

private:
    int _method = 0;
    bool _dirty = true;
    std::vector<vrTransferEntry> _controlPoints;
    std::vector<vrTransferEntry> _preintegrated;
};

} // namespace isImageSDK
