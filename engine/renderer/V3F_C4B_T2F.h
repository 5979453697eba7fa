// V3F_C4B_T2F: the vertex layout of textured, coloured triangles (a 3D
// position, a colour in bytes, a texture coordinate), and the quad of four
// such vertices that a sprite keeps. The layout is what the GL backend hands to
// the vertex attributes unchanged: position at offset 0, colour at 12,
// texture coordinate at 16, stride 24.
//
// Plain value types; any thread may use its own copies.
#pragma once

#include "math/Color.h"
#include "math/Vec3.h"

namespace cocos2d {

struct Tex2F
{
    float u = 0.0f;
    float v = 0.0f;
};

struct V3F_C4B_T2F
{
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Corner order: top-left, bottom-left, top-right, bottom-right.
struct V3F_C4B_T2F_Quad
{
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

static_assert(sizeof(V3F_C4B_T2F) == 24, "the GL vertex layout expects a 24-byte stride");

} // namespace cocos2d
