// Layout: a widget that holds and arranges other widgets: an optional solid
// background, optional clipping of its children to its rectangle, and one of
// the layout types below, applied to its widget children at the next visit
// after anything changed (a child added or removed, a size, a parameter, or
// requestDoLayout).
//
// Layout types (children in child order; sizes are content size times scale):
//   0 ABSOLUTE        nothing moves
//   1 VERTICAL        stacked from the top, each with its linear margins;
//                     gravity left (default), centre or right across
//   3 ROW_FROM_LEFT   packed from the left edge, vertically centred
//   4 ROW_FROM_RIGHT  packed leftwards from the right edge, the first child
//                     outermost, vertically centred
//   5 RELATIVE        children with a RelativeLayoutParameter aligned within
//                     the layout or a named sibling; the others stay put
//
// Clipping: while enabled, every command queued by the children carries the
// layout's rectangle in window pixels (intersected with enclosing clips), and
// touches outside it hit none of the children. Both clipping types clip to
// the rectangle.
//
// onBeforeVisit and onAfterVisit run around the visit of the children, for
// subclasses that attach nodes only while they are drawn.
//
// Anchor (0, 0). Main thread only.
#pragma once

#include "ui/Widget.h"

namespace cocos2d {

class LayerColor;

namespace ui {

class Layout : public Widget
{
public:
    enum class Type : int
    {
        ABSOLUTE = 0,
        VERTICAL = 1,
        ROW_FROM_LEFT = 3,
        ROW_FROM_RIGHT = 4,
        RELATIVE = 5,
    };

    enum class ClippingType : int
    {
        STENCIL = 0,
        SCISSOR = 1,
    };

    enum class BackGroundColorType : int
    {
        NONE = 0,
        SOLID = 1,
    };

    static Layout* create();
    bool init() override;

    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _backGroundColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _backGroundOpacity; }
    // Solid background of that colour; opacity from 0 (clear) to 1 (opaque).
    void enableBKColor(const Color3B& color, float opacity);

    virtual void setClippingEnabled(bool enabled)
    {
        _clippingEnabled = enabled;
        setNeedsRedraw();
    }
    bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type) { _clippingType = type; }
    ClippingType getClippingType() const { return _clippingType; }
    // The layout's rectangle in world coordinates, as it is now.
    Rect getClippingWorldRect() const;

    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    // Laid out at the next visit, for which a frame is asked.
    void requestDoLayout()
    {
        _doLayoutDirty = true;
        setNeedsRedraw();
    }
    bool isLayoutDirty() const { return _doLayoutDirty; }
    // Arranges the children by the layout type now.
    virtual void doLayout();

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    std::string getDescription() const override { return "Layout"; }
    Widget* createCloneInstance() override { return Layout::create(); }

protected:
    Layout() = default;
    ~Layout() override = default;

    void onSizeChanged() override;
    virtual void onBeforeVisit() {}
    virtual void onAfterVisit() {}

    Type _layoutType = Type::ABSOLUTE;
    bool _doLayoutDirty = true;
    bool _clippingEnabled = false;
    ClippingType _clippingType = ClippingType::STENCIL;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    Color3B _backGroundColor = Color3B::WHITE;
    uint8_t _backGroundOpacity = 255;
    LayerColor* _colorRender = nullptr; // a protected child while the background is solid

private:
    void updateBackGround();
};

} // namespace ui
} // namespace cocos2d
