// ImageView: a widget showing one image file. With ignoreContentAdaptWithSize
// (the default) its size is the image's; with a size set instead, the image
// is stretched to that size. A file that cannot be loaded leaves an empty
// image of size zero (the texture cache logs the file).
//
// Main thread only.
#pragma once

#include "ui/Widget.h"

namespace cocos2d {

class Sprite;

namespace ui {

class ImageView : public Widget
{
public:
    static ImageView* create();
    static ImageView* create(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    virtual bool init(const std::string& file, TextureResType type);

    void loadTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const std::string& getTextureFile() const { return _textureFile; }

    Size getVirtualRendererSize() const override { return _imageTextureSize; }
    Node* getVirtualRenderer() override;
    std::string getDescription() const override { return "ImageView"; }
    Widget* createCloneInstance() override { return ImageView::create(); }

protected:
    ImageView() = default;
    ~ImageView() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void onFlipChanged() override;

    Sprite* _imageRenderer = nullptr; // a protected child
    std::string _textureFile;
    Size _imageTextureSize;
};

} // namespace ui
} // namespace cocos2d
