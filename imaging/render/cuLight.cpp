/*
 * Computes Phong shading for one sample point. setLightColor multiplies the light colour into the
 * three light terms beforehand, and shade() combines them with the reflectances, the light
 * position and the eye position.
 */
#include "cuLight.h"

#include <cmath>

using cocos2d::Vec3;

namespace isImageSDK {

namespace {

Vec3 timesEach(const Vec3& a, const Vec3& b)
{
    return Vec3(a.x * b.x, a.y * b.y, a.z * b.z);
}

} // namespace

cuLight::cuLight()
{
    // Derives the three lights from the default white; without this they would stay black until
    // the first setLightColor.
    setLightColor(_lightColor);
}

void cuLight::setLightColor(const Vec3& color)
{
    _lightColor = color;
    _ambientLight = timesEach(_ambientFactor, color);
    _specularLight = timesEach(_specularFactor, color);
    _diffuseLight = timesEach(_diffuseFactor, color);
}

Vec3 cuLight::shade(const Vec3& p, const Vec3& n) const
{
    const Vec3 toLight = (_position - p).getNormalized();
    const Vec3 toEye = (_eye - p).getNormalized();
    const float lambert = n.dot(toLight);
    const float diffuse = std::fmax(0.0f, lambert);
    // Mirrors the light direction about n, which holds only for a unit normal.
    const Vec3 reflected = (n * (2.0f * lambert) - toLight).getNormalized();
    // The cosine is clamped first, since the odd power 15 would keep a negative sign and darken
    // the colour.
    const float specular = std::pow(std::fmax(0.0f, reflected.dot(toEye)), _shininess);
    // With white light the ambient part alone is 0.15 x (1.0 + 0.2) = 0.18 per channel.
    const Vec3 colour = timesEach(_ambientLight, _ambientReflectance + _baseColor) +
                        timesEach(_diffuseLight, _diffuseReflectance) * diffuse +
                        timesEach(_specularLight, _specularReflectance) * specular;
    return Vec3(std::fmin(1.0f, colour.x), std::fmin(1.0f, colour.y), std::fmin(1.0f, colour.z));
}

} // namespace isImageSDK
