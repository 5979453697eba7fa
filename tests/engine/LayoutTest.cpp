/*
 * Checks how ui::Layout places its children, sizes its background and clips what is drawn inside
 * it. The placement tests build a small layout, run doLayout and compare the children's boxes with
 * numbers worked out by hand. The tests of layout requests and of clipping run a scene and step
 * frames instead, because both take effect when the layout is visited. The clipping tests then
 * read the scissor rectangles from the commands the renderer recorded.
 */
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"
#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/RelativeLayoutParameter.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using Gravity = ui::LinearLayoutParameter::LinearGravity;
using Align = ui::RelativeLayoutParameter::RelativeAlign;

namespace {

// The box a widget covers in its parent, from its position, anchor and size.
Rect boxOf(const ui::Widget* widget)
{
    // The position is where the anchor point lies, so the corner is found by stepping back by the
    // anchor's share of the size: 50 x 20 with a middle anchor at (7, 9) has its corner at (7 -
    // 25, 9 - 10) = (-18, -1).
    const Size size = widget->getContentSize();
    const Vec2 anchor = widget->getAnchorPoint();
    const Vec2 p = widget->getPosition();
    return Rect(p.x - size.width * anchor.x, p.y - size.height * anchor.y, size.width, size.height);
}

ui::Widget* makeChild(ui::Layout* parent, const Size& size, const Vec2& anchor, ui::LayoutParameter* parameter)
{
    ui::Widget* child = ui::Widget::create();
    child->setContentSize(size);
    child->setAnchorPoint(anchor);
    // A start that differs from the expected placed positions, so a child the layout left alone
    // can be told from one it moved.
    child->setPosition(Vec2(7, 9));
    if (parameter != nullptr) {
        child->setLayoutParameter(parameter);
    }
    parent->addChild(child);
    return child;
}

ui::LinearLayoutParameter* linear(Gravity gravity, const ui::Margin& margin)
{
    auto* parameter = ui::LinearLayoutParameter::create();
    parameter->setGravity(gravity);
    parameter->setMargin(margin);
    return parameter;
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits. The
// boxes stand in the order A, B, C, and the test reads three.
struct TypeCase
{
    const char* name;
    ui::Layout::Type type;
    std::vector<Rect> boxes;
};

class LayoutTypeTest : public ::testing::TestWithParam<TypeCase>
{
protected:
    HeadlessDirector frames;
};

// Three children in a 300 x 200 layout: A 50 x 20 (anchor middle, margins
// left 10 top 5), B 80 x 30 (gravity right, margins top 2 right 4), C 40 x 40
// (anchor corner, gravity centre).
TEST_P(LayoutTypeTest, ChildBoxes)
{
    const TypeCase& c = GetParam();
    ui::Layout* layout = ui::Layout::create();
    layout->setContentSize(Size(300, 200));
    ui::Widget* a = makeChild(layout, Size(50, 20), Vec2(0.5f, 0.5f), linear(Gravity::NONE, ui::Margin(10, 5, 0, 0)));
    ui::Widget* b = makeChild(layout, Size(80, 30), Vec2(0.5f, 0.5f), linear(Gravity::RIGHT, ui::Margin(0, 2, 4, 0)));
    // This is child C of the comment above. With its zero anchor, position and corner are the same
    // point.
    ui::Widget* d =
        makeChild(layout, Size(40, 40), Vec2::ZERO, linear(Gravity::CENTER_HORIZONTAL, ui::Margin::ZERO));
    layout->setLayoutType(c.type);
    layout->doLayout();
    EXPECT_EQ(boxOf(a), c.boxes[0]);
    EXPECT_EQ(boxOf(b), c.boxes[1]);
    EXPECT_EQ(boxOf(d), c.boxes[2]);
}

// Vertical stacks from the top: A is at y 200 - 5 - 20 = 175, B at 175 - 2 - 30 = 143, C at 143 -
// 40 = 103. B's x is 300 - 4 - 80 = 216. A row centres each child in height and ignores the top
// margins: A is at (200 - 20) / 2 = 90. From the left, C starts at 60 + 80 + 4 = 144. From the
// right, B starts at 250 - 10 - 4 - 80 = 156, as A's left margin and B's right margin lie between
// them.
INSTANTIATE_TEST_SUITE_P(
    Types, LayoutTypeTest,
    ::testing::Values(
        TypeCase{"Absolute", ui::Layout::Type::ABSOLUTE, {Rect(-18, -1, 50, 20), Rect(-33, -6, 80, 30), Rect(7, 9, 40, 40)}},
        TypeCase{"Vertical", ui::Layout::Type::VERTICAL, {Rect(10, 175, 50, 20), Rect(216, 143, 80, 30), Rect(130, 103, 40, 40)}},
        TypeCase{"RowFromLeft", ui::Layout::Type::ROW_FROM_LEFT, {Rect(10, 90, 50, 20), Rect(60, 85, 80, 30), Rect(144, 80, 40, 40)}},
        TypeCase{"RowFromRight", ui::Layout::Type::ROW_FROM_RIGHT, {Rect(250, 90, 50, 20), Rect(156, 85, 80, 30), Rect(116, 80, 40, 40)}}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

struct AlignCase
{
    int align;
    Vec2 bottomLeft;
};

class RelativeAlignTest : public ::testing::TestWithParam<AlignCase>
{
protected:
    HeadlessDirector frames;
};

// A 40 x 20 child with margins (left 3, top 5, right 7, bottom 11) in 300 x 200.
TEST_P(RelativeAlignTest, AlignsWithinTheParent)
{
    ui::Layout* layout = ui::Layout::create();
    layout->setContentSize(Size(300, 200));
    layout->setLayoutType(ui::Layout::Type::RELATIVE);
    auto* parameter = ui::RelativeLayoutParameter::create();
    parameter->setAlign(static_cast<Align>(GetParam().align));
    parameter->setMargin(ui::Margin(3, 5, 7, 11));
    // The uneven anchor shows that the layout takes it into account: for align 1 the corner (3,
    // 175) needs the position (3 + 10, 175 + 15) = (13, 190).
    ui::Widget* child = makeChild(layout, Size(40, 20), Vec2(0.25f, 0.75f), parameter);
    layout->doLayout();
    EXPECT_EQ(boxOf(child).origin, GetParam().bottomLeft) << "align " << GetParam().align;
}

// The left column is at 3, the right one at 300 - 7 - 40 = 253, the top row at 200 - 5 - 20 = 175
// and the bottom row at 11. Centring ignores the margins: (300 - 40) / 2 = 130 and (200 - 20) / 2
// = 90.
INSTANTIATE_TEST_SUITE_P(NinePositions, RelativeAlignTest,
                         ::testing::Values(AlignCase{1, {3, 175}}, AlignCase{2, {130, 175}}, AlignCase{3, {253, 175}},
                                           AlignCase{4, {3, 90}}, AlignCase{5, {130, 90}}, AlignCase{6, {253, 90}},
                                           AlignCase{7, {3, 11}}, AlignCase{8, {130, 11}}, AlignCase{9, {253, 11}}));

TEST(RelativeLayoutTest, NamedSiblingIsTheReferenceAndOthersStayPut)
{
    HeadlessDirector frames;
    ui::Layout* layout = ui::Layout::create();
    layout->setContentSize(Size(300, 200));
    layout->setLayoutType(ui::Layout::Type::RELATIVE);

    // The dependent child comes first: its reference is placed before it.
    auto* toSibling = ui::RelativeLayoutParameter::create();
    toSibling->setAlign(Align::BOTTOM_RIGHT);
    toSibling->setRelativeName("panel");
    toSibling->setMargin(ui::Margin(0, 0, 2, 3));
    ui::Widget* badge = makeChild(layout, Size(10, 10), Vec2(0.5f, 0.5f), toSibling);

    auto* toParent = ui::RelativeLayoutParameter::create();
    toParent->setAlign(Align::TOP_LEFT);
    ui::Widget* panel = makeChild(layout, Size(100, 50), Vec2(0.5f, 0.5f), toParent);
    panel->setName("panel");

    ui::Widget* loose = makeChild(layout, Size(10, 10), Vec2(0.5f, 0.5f), nullptr);
    layout->doLayout();
    EXPECT_EQ(boxOf(panel), Rect(0, 150, 100, 50));
    // The badge sits inside the panel's bottom right corner, not beside the panel: x is 100 - 2 -
    // 10 = 88 and y is 150 + 3 = 153.
    EXPECT_EQ(boxOf(badge), Rect(88, 153, 10, 10));
    EXPECT_EQ(loose->getPosition(), Vec2(7, 9));
}

TEST(LayoutDoLayoutTest, RequestTakesEffectAtTheNextVisit)
{
    HeadlessDirector frames;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    frames.step();
    ui::Layout* layout = ui::Layout::create();
    layout->setContentSize(Size(300, 200));
    layout->setLayoutType(ui::Layout::Type::VERTICAL);
    scene->addChild(layout);
    ui::Widget* child = makeChild(layout, Size(50, 20), Vec2::ZERO, nullptr);
    EXPECT_EQ(child->getPosition(), Vec2(7, 9)) << "nothing moves before the layout is visited";
    frames.step();
    // A vertical layout also places a child that has no layout parameter: at the left, with y 200
    // - 20 = 180.
    EXPECT_EQ(child->getPosition(), Vec2(0, 180));

    // The anchor is the bottom left corner, so the child now reaches up to 240, past the layout's
    // 200, until the request below is carried out and puts it at 200 - 60 = 140.
    child->setContentSize(Size(50, 60));
    frames.step();
    EXPECT_EQ(child->getPosition(), Vec2(0, 180)) << "a child's own resize does not lay the parent out";
    layout->requestDoLayout();
    EXPECT_EQ(child->getPosition(), Vec2(0, 180));
    frames.step();
    EXPECT_EQ(child->getPosition(), Vec2(0, 140));
}

TEST(LayoutBackGroundTest, EnableBKColorGivesASolidBackgroundOfTheLayoutSize)
{
    HeadlessDirector frames;
    ui::Layout* layout = ui::Layout::create();
    layout->setContentSize(Size(120, 80));
    layout->enableBKColor(Color3B::WHITE, 0.7f);
    EXPECT_EQ(layout->getBackGroundColorType(), ui::Layout::BackGroundColorType::SOLID);
    // 0.7 of 255 is 178.5, which is rounded up.
    EXPECT_EQ(layout->getBackGroundColorOpacity(), 179);
    ASSERT_EQ(layout->getProtectedChildren().size(), 1);
    // This pointer must not be used once the type is set to NONE below, as the layout then drops
    // the background.
    Node* background = layout->getProtectedChildren().at(0);
    EXPECT_EQ(background->getContentSize(), Size(120, 80));
    layout->setContentSize(Size(60, 40));
    EXPECT_EQ(background->getContentSize(), Size(60, 40));
    EXPECT_EQ(background->getDisplayedOpacity(), 179);
    layout->setBackGroundColorType(ui::Layout::BackGroundColorType::NONE);
    EXPECT_EQ(layout->getProtectedChildren().size(), 0);
}

// Clipping: outer layout at (100, 100), 400 x 300; inner at (300, 200) in it,
// 200 x 200, so it reaches past the outer one; a third colour lies outside both.
class LayoutClippingTest : public ::testing::Test
{
protected:
    // Call it once in a test, and after creating a HeadlessInput if the window size matters. The
    // last step draws the finished tree, so the commands are there when it returns.
    void build()
    {
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
        outer = ui::Layout::create();
        outer->setContentSize(Size(400, 300));
        outer->setPosition(Vec2(100, 100));
        outer->setClippingEnabled(true);
        outer->setClippingType(ui::Layout::ClippingType::SCISSOR);
        scene->addChild(outer);
        inOuter = LayerColor::create(Color4B::RED, 50, 50);
        outer->addChild(inOuter);
        inner = ui::Layout::create();
        inner->setContentSize(Size(200, 200));
        inner->setPosition(Vec2(300, 200));
        inner->setClippingEnabled(true);
        outer->addChild(inner);
        inInner = LayerColor::create(Color4B::GREEN, 50, 50);
        inner->addChild(inInner);
        outside = LayerColor::create(Color4B::BLUE, 50, 50);
        scene->addChild(outside);
        frames.step();
    }

    // Gives the first command recorded for the node, or null if there is none. The pointer leads
    // into the renderer's list, so ask again after each frames.step().
    const Renderer::RecordedCommand* commandOf(const Node* owner) const
    {
        for (const auto& command : Director::getInstance()->getRenderer()->getRecordedCommands()) {
            if (command.owner == owner) return &command;
        }
        return nullptr;
    }

    HeadlessDirector frames;
    ui::Layout* outer = nullptr;
    ui::Layout* inner = nullptr;
    LayerColor* inOuter = nullptr;
    LayerColor* inInner = nullptr;
    LayerColor* outside = nullptr;
};

TEST_F(LayoutClippingTest, CommandsCarryTheWindowRectangleAndNestedClipsIntersect)
{
    HeadlessInput input(Size(1024, 768));
    build();
    const auto* a = commandOf(inOuter);
    const auto* b = commandOf(inInner);
    const auto* c = commandOf(outside);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->hasScissor);
    EXPECT_EQ(a->scissorRect, Rect(100, 100, 400, 300));
    ASSERT_TRUE(b->hasScissor);
    // In the window the inner layout starts at (100 + 300, 100 + 200) and would end at (600, 500).
    // The outer one ends at (500, 400), which leaves 100 x 100.
    EXPECT_EQ(b->scissorRect, Rect(400, 300, 100, 100));
    EXPECT_FALSE(c->hasScissor);
}

TEST_F(LayoutClippingTest, RectangleIsInWindowPixels)
{
    // A window twice the design size: every clip doubles.
    HeadlessInput input(Size(2048, 1536));
    input.view()->setDesignResolutionSize(1024, 768, ResolutionPolicy::EXACT_FIT);
    build();
    const auto* a = commandOf(inOuter);
    ASSERT_TRUE(a && a->hasScissor);
    EXPECT_EQ(a->scissorRect, Rect(200, 200, 800, 600));
}

TEST_F(LayoutClippingTest, NoClipWhenDisabled)
{
    build();
    // The change shows in the commands of the next frame. Without the outer clip the inner one
    // keeps its full 200 x 200.
    outer->setClippingEnabled(false);
    frames.step();
    ASSERT_NE(commandOf(inOuter), nullptr);
    EXPECT_FALSE(commandOf(inOuter)->hasScissor);
    EXPECT_TRUE(commandOf(inInner)->hasScissor);
    EXPECT_EQ(commandOf(inInner)->scissorRect, Rect(400, 300, 200, 200));
}

} // namespace
