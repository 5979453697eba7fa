/*
 * Turns a width and centre into a lookup table from stored pixel values to bytes, and separately
 * fills a 256-colour table from built-in ramps or a property list. In integer mode a new window
 * passes from setWindow to setWindowInt, which raises the dirty flag and, with auto-update on,
 * calls updateTable; that reallocates the map and lets fillGreyMap fill it. The setters for range,
 * size, curve and mode only store their value, so the map follows them only after the dirty flag
 * is raised and updateTable runs. The colour table takes no part in this and has no dirty flag.
 */
#include "isClut.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "UIJson.h"

#include "base/Console.h"
#include "base/Value.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <new>

namespace isImageSDK {

namespace {

constexpr const char* kGreyRampName = "noClut.plist";
constexpr const char* kInverseRampName = "bwInverse.plist";
constexpr const char* kSwappedRedBlueName = "Perfusion.plist";
// A window edge is kept well inside int64 whatever width or centre comes in.
constexpr double kEdgeLimit = 1e15;

// The casts come before the shifts because a red of 128 or more shifted by 24 would overflow a
// signed int. Inputs must already be 0..255, or one channel spills into the next: (255, 128, 0)
// gives 0xFF8000FF.
uint32_t packColor(int r, int g, int b)
{
    return (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(b) << 8) |
           0xffu;
}

int64_t truncatedEdge(double value)
{
    // A NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int64_t>(std::trunc(std::clamp(value, -kEdgeLimit, kEdgeLimit)));
}

// Toward zero, held to the int range (a NaN gives 0).
int truncatedInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp is done in double because a float cannot hold INT32_MAX: it would round up to
    // 2147483648, which the cast below cannot represent.
    const double clamped = std::clamp(static_cast<double>(value), static_cast<double>(INT32_MIN),
                                      static_cast<double>(INT32_MAX));
    return static_cast<int>(std::trunc(clamped));
}

// Cuts the fraction off instead of rounding, so 254.9 becomes 254; values outside 0..255 end at
// the nearer limit.
unsigned char toByte(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<unsigned char>(std::clamp(std::trunc(value), 0.0, 255.0));
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The 256 channel values of one array, clamped to a byte; false unless the
// array holds exactly 256 entries.
bool readChannel(const cocos2d::ValueMap& map, const char* key, int out[isClut::kColorCount])
{
    auto it = map.find(key);
    if (it == map.end() || it->second.getType() != cocos2d::Value::Type::VECTOR) {
        return false;
    }
    const cocos2d::ValueVector& values = it->second.asValueVector();
    if (values.size() != static_cast<size_t>(isClut::kColorCount)) {
        return false;
    }
    for (int i = 0; i < isClut::kColorCount; ++i) {
        // The clamp keeps each value within the eight bits that packColor gives a channel.
        out[i] = std::clamp(values[static_cast<size_t>(i)].asInt(), 0, 255);
    }
    return true;
}

} // namespace

isClut* isClut::create()
{
    auto* clut = createOwned(new (std::nothrow) isClut());
    if (clut != nullptr) {
        clut->autorelease();
    }
    return clut;
}

isClut::~isClut()
{
    isClut::cleanup();
}

void isClut::cleanup()
{
    delete[] _greyMap;
    // Cleared so that a second pass, such as the one the destructor makes, deletes a null pointer.
    _greyMap = nullptr;
    isObject::cleanup();
}

bool isClut::init()
{
    if (!isObject::init()) {
        return false;
    }
    _mode = 0;
    _tableSize = 256;
    _outputHigh = 255;
    _outputLow = 0;
    _inputMax = 255;
    _inputMin = 0;
    _windowCentre = 128.0f;
    _windowWidth = 255.0f;
    for (int i = 0; i < kColorCount; ++i) {
        _colorTable[i] = packColor(i, i, i);
    }
    // Must be raised before updateTable, which otherwise returns at once and leaves no map.
    _dirty = true;
    _autoUpdate = true;
    _notifyScope = nullptr;
    _curve = Curve::LINEAR;
    updateTable();
    return true;
}

void isClut::setWindow(float width, float centre)
{
    if (isFloatMode()) {
        // Float mode writes the window without raising the dirty flag, since it has no grey map to
        // rebuild.
        _windowWidth = width;
        _windowCentre = centre;
        // Only the latest window of a drag needs to reach the overlay.
        NSUI::NSNotificationCenter::getInstance()->cancelPending(this, NSUI::CMD_OVERLAY_WW_WL, _notifyScope);
        postWindow(NSUI::formatString("%.1f", width), NSUI::formatString("%.1f", centre));
        return;
    }
    setWindowInt(truncatedInt(width), truncatedInt(centre));
}

void isClut::setWindowInt(int width, int centre)
{
    // The stored window may hold fractions left from float mode: 40.4 against a new 40 differs by
    // 0.4 and forces a rebuild, while 40.0 against 40 does not.
    if (std::fabs(_windowCentre - static_cast<float>(centre)) >= 0.01f ||
        std::fabs(_windowWidth - static_cast<float>(width)) >= 0.01f) {
        _windowWidth = static_cast<float>(width);
        _windowCentre = static_cast<float>(centre);
        _dirty = true;
        if (_autoUpdate) {
            updateTable();
        }
    }
    postWindow(NSUI::formatString("%i", width), NSUI::formatString("%i", centre));
}

void isClut::postWindow(const std::string& width, const std::string& centre)
{
    auto* data = new NSUI::NSNotificationData();
    std::string json;
    NSUI::UIJson::setString(json, "ww", width);
    NSUI::UIJson::setString(json, "wl", centre);
    data->setStringValue(json);
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_OVERLAY_WW_WL, data, _notifyScope,
                                                                NSUI::kFrameQueue);
    // Gives up the reference that came with new; the post is queued, so the data must be kept
    // alive by the queue's own reference from here on.
    data->release();
}

void isClut::setInputRange(int32_t inputMin, int32_t inputMax)
{
    // The map's size is not derived from this range. To cover -1024..3071 the table size must be
    // set to 4096, because entry 0 stands for inputMin and inputMax only caps the window's top.
    _inputMin = inputMin;
    _inputMax = inputMax;
}

void isClut::setTableSize(int32_t size)
{
    _tableSize = std::max<int32_t>(size, 1);
}

void isClut::setOutputRange(int32_t outputLow, int32_t outputHigh)
{
    _outputLow = outputLow;
    _outputHigh = outputHigh;
}

void isClut::updateTable()
{
    if (!_dirty) {
        return;
    }
    delete[] _greyMap;
    // The trailing parentheses zero the map, and float mode leaves it that way. The dirty flag
    // drops in that mode too, so after a switch to integer mode it has to be raised again to get a
    // filled map.
    _greyMap = new unsigned char[static_cast<size_t>(_tableSize)]();
    if (!isFloatMode()) {
        fillGreyMap();
    }
    _dirty = false;
}

void isClut::fillGreyMap()
{
    const double half = static_cast<double>(_windowWidth) * 0.5;
    // Both edges are clipped to the input range, and the curve then spans the clipped window. The
    // defaults, width 255 and centre 128, give edges of 0.5 and 255.5, truncated to 0 and 255, so
    // the linear map is the identity.
    const int64_t lo = std::max<int64_t>(truncatedEdge(_windowCentre - half), _inputMin);
    int64_t hi = std::min<int64_t>(_inputMax, truncatedEdge(_windowCentre + half));
    // A zero or negative width, or a window outside the input range, would leave no span to divide
    // by. It becomes a step one value wide: width 0 at centre 100 gives lo 100 and hi 101, so 100
    // maps to 0 and 101 to 255.
    if (hi <= lo) {
        hi = lo + 1;
    }
    const int64_t span = hi - lo;
    const double outputSpan = static_cast<double>(_outputHigh) - static_cast<double>(_outputLow);
    // Scales the distance from an edge so that the logarithm's argument runs from 1 to 10 and its
    // result from 0 to 1. Halfway through the window the argument is 5.5, which gives 188 on the
    // log curve and 66 on the inverse one.
    const float step = 9.0f / static_cast<float>(span);

    // Walking the map's own indices keeps every write inside it, whatever
    // the window and the input range say.
    for (int32_t k = 0; k < _tableSize; ++k) {
        const int64_t value = static_cast<int64_t>(_inputMin) + k;
        unsigned char mapped = 0;
        // Values outside the window ignore the output range. With an output of 50..200 the linear
        // map jumps from 0 to 50 at lo and from 200 to 255 just above hi.
        if (value < lo) {
            mapped = 0;
        } else if (value > hi) {
            mapped = 255;
        } else {
            const int64_t j = value - lo;
            switch (_curve) {
            case Curve::LOG:
                mapped = toByte(255.0f * std::log10(1.0f + static_cast<float>(j) * step));
                break;
            case Curve::INVERSE_LOG:
                mapped = toByte(255.0f * (1.0f - std::log10(1.0f + static_cast<float>(span - j) * step)));
                break;
            case Curve::LINEAR:
            default:
                // Measured from lo, so that lo gives outputLow and hi gives
                // outputHigh exactly (value x slope + offset can miss the top
                // by a rounding step and show 254 for the window's top).
                mapped = toByte(_outputLow + static_cast<double>(j) * outputSpan / static_cast<double>(span));
                break;
            }
        }
        _greyMap[k] = mapped;
    }
}

void isClut::getColorTableRGB(unsigned char* out) const
{
    for (int i = 0; i < kColorCount; ++i) {
        out[i * 3] = static_cast<unsigned char>(_colorTable[i] >> 24);
        out[i * 3 + 1] = static_cast<unsigned char>(_colorTable[i] >> 16);
        out[i * 3 + 2] = static_cast<unsigned char>(_colorTable[i] >> 8);
    }
}

bool isClut::loadColorTable(const std::string& name)
{
    // Only the last path component selects a built-in ramp or the swap, so a file called
    // noClut.plist in any folder is never opened. Other names are loaded by the full text given.
    const std::string base = baseName(name);
    if (base == kGreyRampName || base == kInverseRampName) {
        const bool inverse = base == kInverseRampName;
        for (int i = 0; i < kColorCount; ++i) {
            const int v = inverse ? 255 - i : i;
            _colorTable[i] = packColor(v, v, v);
        }
        return true;
    }
    const cocos2d::ValueMap map = cocos2d::FileUtils::getInstance()->getValueMapFromFile(name);
    if (map.empty()) {
        cocos2d::log("isClut::loadColorTable: ignored colour table '%s': missing, unreadable or not a property list",
                     name.c_str());
        return false;
    }
    // All three channels are read into local arrays first, so a bad "Blue" array cannot leave a
    // half-replaced colour table.
    int red[kColorCount];
    int green[kColorCount];
    int blue[kColorCount];
    if (!readChannel(map, "Red", red) || !readChannel(map, "Green", green) || !readChannel(map, "Blue", blue)) {
        cocos2d::log("isClut::loadColorTable: ignored colour table '%s': it needs \"Red\", \"Green\" and \"Blue\" "
                     "arrays of exactly %d values",
                     name.c_str(), kColorCount);
        return false;
    }
    const bool swapped = base == kSwappedRedBlueName;
    for (int i = 0; i < kColorCount; ++i) {
        _colorTable[i] = swapped ? packColor(blue[i], green[i], red[i]) : packColor(red[i], green[i], blue[i]);
    }
    return true;
}

} // namespace isImageSDK
