// isClut: what turns stored pixel values into screen colours for one image
// pane: the window width and centre, an 8-bit grey map built from them with
// a linear, log or inverse-log curve (for the image node that draws on the
// processor), and a 256-entry colour table (for the GPU image node, as a
// 256 x 1 RGB texture, and the volume renderer). Every change of the window
// is announced by CMD_OVERLAY_WW_WL (9072) to the pane's scope, with the
// JSON text {"ww":..., "wl":...}, so that the overlay shows the new values.
//
// Grey map: entry k stands for the stored value inputMin + k. Values below
// the window map to 0, above it to 255.
// Colour table entries are 0xRRGGBBAA.
//
// Owner: the image actor makes one per pane (create() autoreleases) and
// hands it to the image node, which retains it.
// Threads: the main loop only.
#pragma once

#include "isObject.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

class isClut : public isObject
{
public:
    static constexpr int kColorCount = 256;
    // mode value that keeps the window as floats and computes no grey map.
    static constexpr int32_t kFloatMode = 2;

    enum class Curve : int32_t { LINEAR = 0, LOG = 1, INVERSE_LOG = 2 };

    // Autoreleased; the defaults below, then updateTable.
    static isClut* create();

    // Frees the grey map.
    void cleanup() override;
    // Integer mode, 256 entries for the stored values 0..255 mapped to
    // 0..255, window 255 / 128, linear curve, grey ramp, no scope.
    bool init() override;

    // Float mode: stores both as given and posts them as "%.1f", dropping
    // this table's 9072 `CMD_OVERLAY_WW_WL` records not yet delivered. Integer mode:
    // setWindowInt with both truncated toward zero.
    void setWindow(float width, float centre);
    // Stores the window and rebuilds (when autoUpdate) only when it moved by
    // 0.01 or more; posts "%i" of both in every case.
    void setWindowInt(int width, int centre);
    // Rebuilds the grey map when dirty. Every index written is inside the
    // map, whatever the window and ranges.
    void updateTable();
    // The 256 colours as R, G, B bytes in index order (768 bytes).
    void getColorTableRGB(unsigned char* out) const;

    // Fills the colour table from a colour-table name: "noClut.plist" (grey
    // ramp) and "bwInverse.plist" (inverted ramp) are built in; any other
    // name is a property list found on the search path with 256-entry
    // "Red", "Green" and "Blue" arrays ("Perfusion.plist" has its red and
    // blue arrays swapped). False, and the table unchanged, when the file
    // is missing or an array does not hold exactly 256 entries.
    bool loadColorTable(const std::string& name);

    int32_t getMode() const { return _mode; }
    void setMode(int32_t mode) { _mode = mode; }
    bool isFloatMode() const { return _mode == kFloatMode; }
    float getWindowWidth() const { return _windowWidth; }
    float getWindowCentre() const { return _windowCentre; }
    Curve getCurve() const { return _curve; }
    void setCurve(Curve curve) { _curve = curve; }
    bool isDirty() const { return _dirty; }
    void setDirty(bool dirty) { _dirty = dirty; }
    bool isAutoUpdate() const { return _autoUpdate; }
    void setAutoUpdate(bool autoUpdate) { _autoUpdate = autoUpdate; }
    void* getNotifyScope() const { return _notifyScope; }
    void setNotifyScope(void* scope) { _notifyScope = scope; }

    // The stored values the map covers and its size (the image node sets
    // 0..255 with 256 entries, or a 16-bit range with 65536). A size below 1
    // counts as 1.
    void setInputRange(int32_t inputMin, int32_t inputMax);
    int32_t getInputMin() const { return _inputMin; }
    int32_t getInputMax() const { return _inputMax; }
    void setTableSize(int32_t size);
    int32_t getTableSize() const { return _tableSize; }
    // Linear curve only: the map values at the bottom and top of the window.
    void setOutputRange(int32_t outputLow, int32_t outputHigh);
    int32_t getOutputLow() const { return _outputLow; }
    int32_t getOutputHigh() const { return _outputHigh; }

    // tableSize entries; null before the first build.
    const unsigned char* getGreyMap() const { return _greyMap; }
    // 256 entries, written by the owner after loading a table.
    uint32_t* getColorTable() { return _colorTable; }
    const uint32_t* getColorTable() const { return _colorTable; }

protected:
    isClut() = default;
    ~isClut() override;

private:
    void postWindow(const std::string& width, const std::string& centre);
    void fillGreyMap();

    int32_t _mode = 0;
    unsigned char* _greyMap = nullptr; // owned, _tableSize entries
    int32_t _tableSize = 256;
    int32_t _outputHigh = 255;
    int32_t _outputLow = 0;
    int32_t _inputMax = 255;
    int32_t _inputMin = 0;
    float _windowCentre = 128.0f;
    float _windowWidth = 255.0f;
    uint32_t _colorTable[kColorCount] = {};
    bool _dirty = true;
    bool _autoUpdate = true;
    void* _notifyScope = nullptr; // not owned: the scope of the 9072 `CMD_OVERLAY_WW_WL` posts
    Curve _curve = Curve::LINEAR;
};

} // namespace isImageSDK
