// The plane JSON that a pane posts to its cross-line actor (9087): x axis,
// y axis, normal and cursor point, each "%.6f" under "nx1".."nz3", "x", "y", "z".
#pragma once

#include "math/Vec3.h"

#include <cstdio>
#include <string>

namespace planejson {

struct Plane
{
    cocos2d::Vec3 x;
    cocos2d::Vec3 y;
    cocos2d::Vec3 normal;
    cocos2d::Vec3 point;
};

inline std::string planeJson(const Plane& p)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\"nx1\":\"%.6f\",\"nx2\":\"%.6f\",\"nx3\":\"%.6f\",\"ny1\":\"%.6f\",\"ny2\":\"%.6f\",\"ny3\":\"%.6f\","
                  "\"nz1\":\"%.6f\",\"nz2\":\"%.6f\",\"nz3\":\"%.6f\",\"x\":\"%.6f\",\"y\":\"%.6f\",\"z\":\"%.6f\"}",
                  p.x.x, p.x.y, p.x.z, p.y.x, p.y.y, p.y.z, p.normal.x, p.normal.y, p.normal.z, p.point.x, p.point.y,
                  p.point.z);
    return text;
}

} // namespace planejson
