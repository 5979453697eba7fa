// BlendFunc: the source and destination factors of OpenGL blending, as the
// GL enum values themselves (kept as plain numbers so this header needs no GL
// headers; the renderer passes them to glBlendFunc unchanged).
//
// A plain value type; any thread may use its own copies; the constants are
// compile-time constants.
#pragma once

namespace cocos2d {

struct BlendFunc
{
    unsigned int src;
    unsigned int dst;

    bool operator==(const BlendFunc& other) const { return src == other.src && dst == other.dst; }
    bool operator!=(const BlendFunc& other) const { return !(*this == other); }
    bool operator<(const BlendFunc& other) const { return src < other.src || (src == other.src && dst < other.dst); }

    // Source over destination, blending off in effect (GL_ONE, GL_ZERO).
    static const BlendFunc DISABLE;
    // Colours already multiplied by their alpha (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
    static const BlendFunc ALPHA_PREMULTIPLIED;
    // Straight alpha (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    // Light adds up (GL_SRC_ALPHA, GL_ONE).
    static const BlendFunc ADDITIVE;

    static constexpr unsigned int kGlZero = 0;
    static constexpr unsigned int kGlOne = 1;
    static constexpr unsigned int kGlSrcAlpha = 0x0302;
    static constexpr unsigned int kGlOneMinusSrcAlpha = 0x0303;
};

inline constexpr BlendFunc BlendFunc::DISABLE{kGlOne, kGlZero};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{kGlOne, kGlOneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{kGlSrcAlpha, kGlOneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ADDITIVE{kGlSrcAlpha, kGlOne};

} // namespace cocos2d
