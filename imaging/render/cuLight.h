// cuLight: the Phong light of the shaded ray-casting mode. Colours are RGB
// triples on a 0..1 scale; positions are in the volume's voxel units, like
// the sample positions the kernel shades.
//
// Owner: the ray caster; each worker shades with its own copy, because the
// shaded kernel sets the light colour per sample.
// Threads: the copy's worker only.
#pragma once

#include "math/Vec3.h"

namespace isImageSDK {

class cuLight
{
public:
    cuLight();
    virtual ~cuLight() = default;

    // The ambient, specular and diffuse lights become their factors times it.
    void setLightColor(const cocos2d::Vec3& color);
    void setPosition(const cocos2d::Vec3& position) { _position = position; }
    void setEyePosition(const cocos2d::Vec3& eye) { _eye = eye; }
    cocos2d::Vec3 getPosition() const { return _position; }
    cocos2d::Vec3 getEyePosition() const { return _eye; }

    // The colour at point p with unit normal n, each channel at most 1.0.
    cocos2d::Vec3 shade(const cocos2d::Vec3& p, const cocos2d::Vec3& n) const;

private:
    cocos2d::Vec3 _baseColor{0.2f, 0.2f, 0.2f};
    cocos2d::Vec3 _ambientReflectance{1.0f, 1.0f, 1.0f};
    cocos2d::Vec3 _specularReflectance{1.0f, 1.0f, 1.0f};
    cocos2d::Vec3 _diffuseReflectance{1.0f, 1.0f, 1.0f};
    cocos2d::Vec3 _position;
    cocos2d::Vec3 _ambientLight;
    cocos2d::Vec3 _specularLight;
    cocos2d::Vec3 _diffuseLight;
    float _shininess = 15.0f;
    cocos2d::Vec3 _ambientFactor{0.15f, 0.15f, 0.15f};
    cocos2d::Vec3 _specularFactor{0.3f, 0.3f, 0.3f};
    cocos2d::Vec3 _diffuseFactor{0.9f, 0.9f, 0.9f};
    cocos2d::Vec3 _lightColor{1.0f, 1.0f, 1.0f};
    cocos2d::Vec3 _eye;
};

} // namespace isImageSDK
