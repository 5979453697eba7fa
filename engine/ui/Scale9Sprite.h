// Scale9Sprite: an image drawn at any size by nine pieces: the corners keep
// their size, the edges stretch along one axis and the centre along both.
// The cap insets are the centre piece's rectangle in texture pixels (origin
// top-left, as the image file stores rows); Rect::ZERO takes the middle third
// of each side.
//
// initWithFile(file) on a sprite that already has insets and a size switches
// to the other image and keeps both (a text field's frame changes image when
// it gains focus). A file that cannot be loaded gives false and leaves the
// sprite as it was.
//
// Main thread only.
#pragma once

#include "2d/Node.h"
#include "math/BlendFunc.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/V3F_C4B_T2F.h"

#include <string>

namespace cocos2d {

class Texture2D;

namespace ui {

class Scale9Sprite : public Node
{
public:
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);

    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);

    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setContentSize(const Size& size) override;
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return _contentSize; }
    // The image's own size.
    Size getOriginalSize() const;
    Texture2D* getTexture() const { return _texture; }
    const std::string& getFile() const { return _file; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    Scale9Sprite();
    ~Scale9Sprite() override;

    void updateColor() override;
    void updateGrid();

    static constexpr int kGridVertices = 16;   // 4 x 4
    static constexpr int kGridIndices = 9 * 6; // nine quads of two triangles

    Texture2D* _texture = nullptr; // retained
    std::string _file;
    Rect _capInsets;
    V3F_C4B_T2F _verts[kGridVertices];
    unsigned short _indices[kGridIndices];
    TrianglesCommand::Triangles _triangles;
    TrianglesCommand _command;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
};

} // namespace ui
} // namespace cocos2d
