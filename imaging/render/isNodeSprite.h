// isNodeSprite: an engine sprite placed in world space by a 4x4 matrix (a
// slice's slice-to-world matrix) rather than by the engine's anchor, skew and
// rotation rules. Its node-to-parent transform is the rotation of the stored
// Euler angles times diag(scale x, scale y, 1), with the position as
// translation, then the engine's additional transform; anchor and skew play
// no part.
//
// Origin: where the matrix's translation puts the texture. CORNER (the
// default) puts the texture's corner there, for sprites that cover an area.
// FIRST_TEXEL_CENTRE puts the centre of its first texel there: DICOM's Image
// Position is the first pixel's centre, and a slice placed by its corner
// would lie half a pixel along row and column from the volume's voxels, the
// cross lines and the pixel read-out.
//
// Its render commands are 3D (depth-tested against the pane's other imaging
// nodes) and the default camera (flag 1) does not draw it: a render window's
// own camera does.
//
// Owner: the scene graph (create() autoreleases). Main loop only.
#pragma once

#include "isNodeObject.h"

#include "2d/ClippingProtocol.h"
#include "2d/Sprite.h"
#include "math/Mat4.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

class isNodeSprite : public cocos2d::Sprite, public cocos2d::ClippingProtocol, public isNodeObject
{
public:
    static isNodeSprite* create();

    bool init() override;
    // Not owned: the owner's notification scope.
    virtual void setScope(void* scope);
    void* getScope() const { return _scope; }

    using cocos2d::Sprite::setTexture;
    // The engine's loading, then the identity placement.
    void setTexture(const std::string& file) override;

    // Position from the matrix's translation, rotation from its Euler angles
    // (degrees about x, y, z); global z-order 0.
    void setNodeTransform(const cocos2d::Mat4& m);
    const cocos2d::Mat4& getNodeTransform() const { return _nodeTransform; }

    const cocos2d::Mat4& getNodeToParentTransform() const override;

    enum class Origin : int32_t { CORNER = 0, FIRST_TEXEL_CENTRE = 1 };
    void setOrigin(Origin origin);
    Origin getOrigin() const { return _origin; }

protected:
    isNodeSprite() = default;
    ~isNodeSprite() override = default;
    // The settings every imaging sprite takes after Sprite::init.
    void applyImagingDefaults();

private:
    cocos2d::Mat4 _nodeTransform;
    void* _scope = nullptr; // not owned
    Origin _origin = Origin::CORNER;
};

} // namespace isImageSDK
