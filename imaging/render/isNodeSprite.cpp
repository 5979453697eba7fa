/*
 * Places a sprite by a matrix and builds its node-to-parent transform from the parts kept of it.
 * setNodeTransform splits the matrix into position and Euler angles; getNodeToParentTransform puts
 * them together again with the sprite's own x and y scale and caches the result until the
 * transform is marked dirty.
 */
#include "isNodeSprite.h"

#include "isGeometry.h"

namespace isImageSDK {

isNodeSprite* isNodeSprite::create()
{
    auto* node = new isNodeSprite();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool isNodeSprite::init()
{
    if (!Sprite::init()) {
        return false;
    }
    applyImagingDefaults();
    return true;
}

void isNodeSprite::applyImagingDefaults()
{
    setDepthTest(true);
    removeCameraMask(1, true);
}

void isNodeSprite::setScope(void* scope)
{
    _scope = scope;
}

void isNodeSprite::setTexture(const std::string& file)
{
    Sprite::setTexture(file);
    // Drops any earlier placement, so call setNodeTransform after loading a file, not before.
    setNodeTransform(cocos2d::Mat4::IDENTITY);
}

void isNodeSprite::setNodeTransform(const cocos2d::Mat4& m)
{
    // Kept whole for getNodeTransform, but a scale inside m does not reach _scaleX or _scaleY; it
    // has to be set separately.
    _nodeTransform = m;
    setPosition3D(cocos2d::Vec3(m.m[12], m.m[13], m.m[14]));
    double ax = 0.0;
    double ay = 0.0;
    double az = 0.0;
    matrixToEulerAngles(m, ax, ay, az);
    setRotation3D(cocos2d::Vec3(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az)));
    setGlobalZOrder(0.0f);
}

void isNodeSprite::setOrigin(Origin origin)
{
    _origin = origin;
    setTransformDirty();
}

const cocos2d::Mat4& isNodeSprite::getNodeToParentTransform() const
{
    if (!_transformDirty) {
        return _transform;
    }
    cocos2d::Mat4 rotation;
    eulerAnglesToMatrix(cocos2d::Vec3::ZERO, _rotationX, _rotationY, _rotationZ, rotation);
    cocos2d::Mat4 scale;
    cocos2d::Mat4::createScale(_scaleX, _scaleY, 1.0f, &scale);
    cocos2d::Mat4 t = rotation * scale;
    cocos2d::Vec3 shift;
    // The shift is turned and scaled by t: unrotated at scale 0.8 it is (-0.4, -0.4, 0).
    if (_origin == Origin::FIRST_TEXEL_CENTRE) {
        // Half a texel back along the texture's rows and columns.
        t.transformVector(-0.5f, -0.5f, 0.0f, 0.0f, &shift);
    }
    t.m[12] = _position.x + shift.x;
    t.m[13] = _position.y + shift.y;
    t.m[14] = _positionZ + shift.z;
    if (_useAdditionalTransform) {
        t = t * _additionalTransform;
    }
    _transform = t;
    _transformDirty = false;
    return _transform;
}

} // namespace isImageSDK
