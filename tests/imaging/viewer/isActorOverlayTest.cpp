// test-labels: gl
#include "isActorOverlay.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isSliceInfo.h"
#include "isNodeOverlaySprite.h"
#include "isNodeOverlayText.h"
#include "isRenderWindow.h"

#include "../data/LoaderFixture.h"
#include "../render/RenderWindowScene.h"
#include "PlaneJson.h"

#include "OffscreenDirector.h"

#include "NSLayout.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "platform/Device.h"
#include "renderer/Image.h"
#include "ui/RelativeLayoutParameter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using isImageSDK::isActorOverlay;
using isImageSDK::isNodeOverlaySprite;
using isImageSDK::isNodeOverlayText;
using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Vec2;
using testing_support::OffscreenDirector;
using LayoutType = cocos2d::ui::Layout::Type;

namespace {

// Puts the DPI override back whatever the test did.
struct ScopedDpi
{
    explicit ScopedDpi(int dpi) { cocos2d::Device::setDPI(dpi); }
    // Zero stands for no override. As a destructor this runs even when an ASSERT leaves the test
    // early, so a DPI set here does not leak into other tests.
    ~ScopedDpi() { cocos2d::Device::setDPI(0); }
};

// Posts with the window as the scope, so only observers bound to that pane hear it; with a null
// window it is meant for no pane. The post waits in the queue until deliver() runs.
void postText(unsigned int id, const std::string& text, isRenderWindow* window)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, id, text, window, true);
}

// Reads back where a node sits in its parent, as the number of cocos2d's relative alignment: 1 to
// 3 along the top, 4 and 6 at the sides, 7 to 9 along the bottom. The corner numbers of the
// overlay are these same numbers. A node without such a parameter gives -1.
int alignOf(cocos2d::Node* node)
{
    auto* widget = dynamic_cast<cocos2d::ui::Widget*>(node);
    auto* parameter = widget != nullptr
                          ? dynamic_cast<cocos2d::ui::RelativeLayoutParameter*>(widget->getLayoutParameter())
                          : nullptr;
    return parameter != nullptr ? static_cast<int>(parameter->getAlign()) : -1;
}

// The actor is returned with a reference that belongs to the caller, who must release it.
isActorOverlay* attachedActor(isRenderWindow* window)
{
    isActorOverlay* actor = isActorOverlay::create();
    actor->retain();
    actor->attachToWindow(window);
    return actor;
}

// Adds one window and one attached overlay actor to the scene of the base fixture. The base makes
// the scene, so its SetUp has to run first and its TearDown last.
class isActorOverlayTest : public WindowSceneTest
{
protected:
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        // The odd width is deliberate: half of 401 is not a whole number, so the tests can see how
        // the half is rounded.
        window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(401, 300));
        actor = attachedActor(window);
    }
    void TearDown() override
    {
        // A test may release the actor itself and set the pointer to null, so that it is not
        // released a second time here.
        if (actor != nullptr) {
            actor->release();
        }
        WindowSceneTest::TearDown();
    }

    isRenderWindow* window = nullptr;
    isActorOverlay* actor = nullptr;
};

} // namespace

// The size is DPI x 4 / 25.4, cut to a whole number and then kept within 20 to 30; a row is 4
// higher. So 160 DPI gives 25.2, font 25 and row 29. 190 gives 29.9 and stays at 29, while 191
// gives 30.1 and reaches 30. 96 would be 15 and is raised to 20, as is an unknown DPI of 0.
TEST(isActorOverlayDpi, TheFontIsFourMillimetresWithinTwentyToThirty)
{
    struct Case
    {
        int dpi;
        int font;
        int row;
    };
    const Case cases[] = {{0, 20, 24}, {96, 20, 24}, {160, 25, 29}, {190, 29, 33}, {191, 30, 34}, {600, 30, 34}};
    for (const Case& c : cases) {
        const int font = isActorOverlay::fontSizeForDpi(c.dpi);
        EXPECT_EQ(font, c.font) << c.dpi << " DPI";
        EXPECT_EQ(isActorOverlay::rowHeightForFontSize(font), c.row) << c.dpi << " DPI";
    }
}

TEST_F(isActorOverlayTest, AttachingTakesHalfTheWindowAndRelayoutBeforeAnyItemOnlySetsSizes)
{
    EXPECT_EQ(actor->getHalfWidth(), 200) << "401 x 0.5, truncated";
    EXPECT_EQ(actor->getFontSize(), 30);
    EXPECT_EQ(actor->getRowHeight(), 34);

    ScopedDpi dpi(160);
    actor->relayout();
    EXPECT_EQ(actor->getFontSize(), 25);
    EXPECT_EQ(actor->getRowHeight(), 29);
    EXPECT_EQ(actor->getHalfWidth(), 200);
    // Containers and edge letters are made on first use. A relayout must not make them, only work
    // out the sizes that later items will take.
    for (int corner : {1, 3, 7, 9}) {
        EXPECT_EQ(actor->getContainer(corner), nullptr) << corner;
    }
    EXPECT_TRUE(actor->getLayoutNodes().empty());
    EXPECT_EQ(actor->getEdgeLetter(isActorOverlay::Edge::Top), nullptr);

    // This actor is made while the override is 160 and still reads 30 afterwards. So 30 is what an
    // actor starts with, and only a relayout with a window takes the DPI into account.
    isActorOverlay* loose = isActorOverlay::create();
    cocos2d::Device::setDPI(96);
    loose->relayout();
    EXPECT_EQ(loose->getFontSize(), 30) << "without a window relayout does nothing";
}

TEST_F(isActorOverlayTest, RowsAndContainersGrowByCorner)
{
    // The first text makes the corner's container and its first row. Further texts join the
    // current row until newRow() starts another.
    isNodeOverlayText* first = actor->addTopLeftText("Axial");
    isNodeOverlayText* second = actor->addTopLeftText("W:");
    actor->newRow(isActorOverlay::kTopLeft);
    actor->addTopLeftText("3/40");
    actor->addBottomLeftText("400 40");
    actor->addTopRightText("Hospital");
    actor->addText(42, "odd corner"); // any other number is the bottom right

    NSUI::NSLayout* topLeft = actor->getContainer(isActorOverlay::kTopLeft);
    ASSERT_NE(topLeft, nullptr);
    // getRowCount() is the index of the current row and not the number of rows: it is 1 with two
    // rows, and 0 below with a single one.
    EXPECT_EQ(actor->getRowCount(isActorOverlay::kTopLeft), 1);
    ASSERT_EQ(actor->getRows(isActorOverlay::kTopLeft).size(), 2u);
    EXPECT_EQ(first->getParent(), actor->getRows(isActorOverlay::kTopLeft)[0]);
    EXPECT_EQ(second->getParent(), actor->getRows(isActorOverlay::kTopLeft)[0]);
    // A container is half the window wide and as high as its rows together: 401 / 2 gives 200, and
    // two rows of 34 give 68. It has to grow with each new row.
    EXPECT_EQ(topLeft->getContentSize(), Size(200, 2 * 34));
    EXPECT_EQ(topLeft->getParent(), window);
    EXPECT_EQ(topLeft->getLocalZOrder(), 100);
    EXPECT_EQ(topLeft->getLayoutType(), LayoutType::VERTICAL);
    EXPECT_EQ(actor->getRows(isActorOverlay::kTopLeft)[1]->getContentSize(), Size(200, 34));

    struct Corner
    {
        int number;
        LayoutType rowType;
    };
    // Rows on the left fill from the left and rows on the right from the right, so the texts stay
    // against the window's edge on both sides.
    for (const Corner& c : {Corner{1, LayoutType::ROW_FROM_LEFT}, Corner{7, LayoutType::ROW_FROM_LEFT},
                            Corner{3, LayoutType::ROW_FROM_RIGHT}, Corner{9, LayoutType::ROW_FROM_RIGHT}}) {
        NSUI::NSLayout* container = actor->getContainer(c.number);
        ASSERT_NE(container, nullptr) << c.number;
        EXPECT_EQ(alignOf(container), c.number);
        EXPECT_EQ(actor->getRows(c.number)[0]->getLayoutType(), c.rowType) << c.number;
    }
    // One layout node for each of the four corners in use. The edge letters would be counted here
    // too, but none has been posted yet.
    EXPECT_EQ(actor->getLayoutNodes().size(), 4u);

    actor->newRow(isActorOverlay::kBottomRight);
    EXPECT_EQ(actor->getRows(isActorOverlay::kBottomRight).size(), 1u) << "no new rows at the bottom right";
    actor->newBottomLeftRow();
    EXPECT_EQ(actor->getRowCount(isActorOverlay::kBottomLeft), 1);

    // A corner that starts with a new row gets its first row, not a blank one.
    isActorOverlay* fresh = attachedActor(window);
    fresh->newRow(isActorOverlay::kTopRight);
    isNodeOverlayText* date = fresh->addTopRightText("20240102");
    EXPECT_EQ(fresh->getRows(isActorOverlay::kTopRight).size(), 1u);
    EXPECT_EQ(fresh->getRowCount(isActorOverlay::kTopRight), 0);
    EXPECT_EQ(date->getParent(), fresh->getRows(isActorOverlay::kTopRight)[0]);
    fresh->release();

    // Items are texts with id 9113, the value given, the actor's font, bound to the window.
    EXPECT_EQ(first->getString(), "Axial");
    EXPECT_EQ(first->getContentId(), NSUI::CMD_OVERLAY_LABEL);
    EXPECT_EQ(first->getFontSize(), 30.0f);
    EXPECT_EQ(first->getScope(), window);
    // The six texts added to this actor. The one in the second actor is not counted, as each actor
    // keeps its own items although both share a window.
    EXPECT_EQ(actor->getItems().size(), 6u);
}

TEST_F(isActorOverlayTest, RelayoutResizesItemsRowsAndContainersByTheDpi)
{
    isNodeOverlayText* text = actor->addTopLeftText("Axial");
    actor->newRow(isActorOverlay::kTopLeft);
    isNodeOverlaySprite* button = actor->addTopRightButton();
    // A button is as large as a row is high, so it has to follow the DPI together with the text.
    EXPECT_EQ(button->getIconSize(), 34);
    EXPECT_EQ(button->getScope(), window);
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\",\"b\":\"P\",\"l\":\"R\",\"r\":\"L\"}", window);
    deliver(frames);

    // Resizing the window does not move the overlay by itself; the new half width is picked up by
    // the relayout below. The DPI is read there too, so the override must be set before it.
    window->setContentSize(Size(300, 200));
    ScopedDpi dpi(160);
    actor->relayout();
    EXPECT_EQ(actor->getHalfWidth(), 150);
    // 160 DPI gives font 25 and row height 29. Items, rows, containers and edge letters must all
    // take the new sizes, or text and rows would no longer fit each other.
    EXPECT_EQ(text->getFontSize(), 25.0f);
    EXPECT_EQ(button->getIconSize(), 29);
    EXPECT_EQ(actor->getContainer(isActorOverlay::kTopLeft)->getContentSize(), Size(150, 2 * 29));
    EXPECT_EQ(actor->getContainer(isActorOverlay::kTopRight)->getContentSize(), Size(150, 29));
    for (NSUI::NSLayout* row : actor->getRows(isActorOverlay::kTopLeft)) {
        EXPECT_EQ(row->getContentSize(), Size(150, 29));
    }
    EXPECT_EQ(actor->getEdgeLetter(isActorOverlay::Edge::Left)->getFontSize(), 25.0f);
}

TEST_F(isActorOverlayTest, EdgeLettersFromA9070AndAMissingKeyEmptiesItsLetter)
{
    // The key for the left letter is missing on purpose. The letter is still made, with no text,
    // so that a later post can fill it.
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\",\"b\":\"P\",\"r\":\"L\"}", window);
    deliver(frames);
    struct Letter
    {
        isActorOverlay::Edge edge;
        const char* text;
        int align;
    };
    // The numbers are the alignments at the middle of each side: 2 top, 8 bottom, 4 left, 6 right.
    const Letter letters[] = {{isActorOverlay::Edge::Top, "A", 2},
                              {isActorOverlay::Edge::Bottom, "P", 8},
                              {isActorOverlay::Edge::Left, "", 4},
                              {isActorOverlay::Edge::Right, "L", 6}};
    for (const Letter& l : letters) {
        isNodeOverlayText* letter = actor->getEdgeLetter(l.edge);
        ASSERT_NE(letter, nullptr) << l.text;
        EXPECT_EQ(letter->getString(), l.text);
        EXPECT_EQ(alignOf(letter), l.align);
        EXPECT_EQ(letter->getParent(), window);
        EXPECT_EQ(letter->getLocalZOrder(), 100);
    }
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"S\",\"b\":\"I\",\"l\":\"R\",\"r\":\"L\"}", window);
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"x\",\"b\":\"x\",\"l\":\"x\",\"r\":\"x\"}", nullptr); // not this pane
    deliver(frames);
    EXPECT_EQ(actor->getEdgeLetter(isActorOverlay::Edge::Left)->getString(), "R");
    // Still the letter of the post made to this pane. The post with a null scope came later and
    // would have left an x here had it been heard.
    EXPECT_EQ(actor->getEdgeLetter(isActorOverlay::Edge::Top)->getString(), "S");
    EXPECT_EQ(actor->getLayoutNodes().size(), 4u) << "letters are made once";
}

TEST_F(isActorOverlayTest, CornerTagsFillTheirItemsAndAMissingKeyEmptiesOne)
{
    struct Tagged
    {
        unsigned int id;
        const char* prefix;
        isNodeOverlayText* item;
    };
    Tagged items[] = {
        {NSUI::CMD_OVERLAY_EDGE_1, "Hosp: ", nullptr},   {NSUI::CMD_OVERLAY_EDGE_3, "", nullptr},
        {NSUI::CMD_OVERLAY_EXAM, "Ex: ", nullptr},       {NSUI::CMD_OVERLAY_TEXT_9083, "", nullptr},
        {NSUI::CMD_OVERLAY_POSITION, "Pos: ", nullptr},
    };
    // setContent takes the value, the text before it, the text after it and the id that fills it.
    // The id ties an item to one key of the tags post, so the same text node type serves all the
    // corners.
    for (Tagged& t : items) {
        t.item = actor->addTopRightText("");
        t.item->setContent("old", t.prefix, "|", t.id, false);
    }
    // Each key goes to the item with the matching id: patient to EDGE_3, studyID to EXAM,
    // imageDesc to TEXT_9083. An item whose key is absent loses its old value but keeps the text
    // before and after it, so no data of the previous patient stays on screen.
    postText(NSUI::CMD_OVERLAY_TAGS, "{\"patient\":\"DOE^JANE\",\"studyID\":\"77\",\"imageDesc\":\"AX T1\"}", window);
    deliver(frames);
    EXPECT_EQ(items[0].item->getString(), "Hosp: |") << "no \"hospital\": emptied";
    EXPECT_EQ(items[1].item->getString(), "DOE^JANE|");
    EXPECT_EQ(items[2].item->getString(), "Ex: 77|");
    EXPECT_EQ(items[3].item->getString(), "AX T1|");
    EXPECT_EQ(items[4].item->getString(), "Pos: old|") << "9077 is not a tag item";
}

TEST_F(isActorOverlayTest, ALongCornerTextEndsAtHalfThePaneAndFollowsItsResize)
{
    isNodeOverlayText* series = actor->addTopLeftText(" Se:2");
    isNodeOverlayText* patient = actor->addTopRightText("");
    patient->setContent("", "", "", NSUI::CMD_OVERLAY_EDGE_3, false);
    // Far too long for half a pane at any font size the actor can take, so the label has to be cut
    // whatever the DPI of the machine.
    const std::string longName(10000, 'W');
    postText(NSUI::CMD_OVERLAY_TAGS, "{\"patient\":\"" + longName + "\"}", window);
    deliver(frames);

    EXPECT_EQ(patient->getString(), longName) << "the value is kept whole";
    EXPECT_LE(patient->getContentSize().width, 200.0f) << "half of the 401-wide pane";
    EXPECT_TRUE(patient->getLabel()->isEllipsized());
    EXPECT_FALSE(series->getLabel()->isEllipsized());

    // The limit follows the pane: half of 300 is 150. It is the relayout that passes the new width
    // on to the text.
    window->setContentSize(Size(300, 200));
    actor->relayout();
    EXPECT_LE(patient->getContentSize().width, 150.0f);
}

TEST_F(isActorOverlayTest, FindAndShowSearchEveryContainerInOrder)
{
    isNodeOverlayText* left = actor->addTopLeftText("Axial");
    // Two items in different corners share a name, so the result shows the order in which the
    // containers are searched.
    left->setName("shared");
    isNodeOverlaySprite* play = actor->addTopRightButton();
    play->setName("play");
    isNodeOverlayText* right = actor->addTopRightText("x");
    right->setName("shared");

    EXPECT_EQ(actor->findItem("shared"), left) << "top left before top right";
    EXPECT_EQ(actor->findItem("play"), play);
    EXPECT_EQ(actor->findItem("none"), nullptr);
    // The top-left container exists: the old search stopped there.
    actor->setItemVisible("play", false);
    EXPECT_FALSE(play->isVisible());
    actor->setItemVisible("play", true);
    EXPECT_TRUE(play->isVisible());
    actor->setItemVisible("none", false); // nothing to do

    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\",\"b\":\"P\",\"l\":\"R\",\"r\":\"L\"}", window);
    deliver(frames);
    // Hides the containers and not the items in them, so an item hidden by name keeps its own
    // state. The edge letters sit outside the containers and have to be switched as well.
    actor->setTextVisible(false);
    EXPECT_FALSE(actor->getContainer(isActorOverlay::kTopLeft)->isVisible());
    EXPECT_FALSE(actor->getContainer(isActorOverlay::kTopRight)->isVisible());
    EXPECT_FALSE(actor->getEdgeLetter(isActorOverlay::Edge::Bottom)->isVisible());
    actor->setTextVisible(true);
    EXPECT_TRUE(actor->getEdgeLetter(isActorOverlay::Edge::Bottom)->isVisible());
}

TEST_F(isActorOverlayTest, ClearItemsTakesEverythingOutAndAReleasedActorHearsNothing)
{
    // Counted with the actor attached but before its first item, since containers and letters only
    // join the window when they are needed. The count at the end must come back to this.
    const ssize_t bare = window->getChildrenCount();
    isNodeOverlayText* text = actor->addTopLeftText("Axial");
    text->retain();
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\",\"b\":\"P\",\"l\":\"R\",\"r\":\"L\"}", window);
    deliver(frames);
    NSUI::NSLayout* container = actor->getContainer(isActorOverlay::kTopLeft);
    actor->clearItems();
    EXPECT_EQ(container->getParent(), nullptr);
    EXPECT_EQ(actor->getContainer(isActorOverlay::kTopLeft), nullptr);
    EXPECT_EQ(actor->getEdgeLetter(isActorOverlay::Edge::Top), nullptr);
    EXPECT_TRUE(actor->getItems().empty());
    EXPECT_EQ(actor->findItem(""), nullptr);
    actor->relayout(); // nothing left to size
    text->release();

    actor->release();
    // The actor is gone, so TearDown must not release it again.
    actor = nullptr;
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\"}", window);
    postText(NSUI::CMD_OVERLAY_TAGS, "{\"patient\":\"X\"}", window);
    deliver(frames); // a released actor's observers are gone: no crash
    EXPECT_EQ(window->getChildrenCount(), bare) << "nothing of the actor is left in the window";
}

// ---- On screen ---------------------------------------------------------------

namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// Bright pixels (text is white with a black shadow) inside a window rectangle.
int brightPixelsIn(const cocos2d::Image& frame, const cocos2d::Rect& r)
{
    int count = 0;
    for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y) {
        for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x) {
            if (x < 0 || y < 0 || x >= frame.getWidth() || y >= frame.getHeight()) {
                continue;
            }
            const cocos2d::Color4B p = OffscreenDirector::pixelAt(frame, x, y);
            count += (p.r > 150 && p.g > 150 && p.b > 150) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(isActorOverlayDraw, TextsShowInsideEachCornerContainerAndAtTheEdgeCentres)
{
    OffscreenDirector frames{Size(kW, kH)};
    ASSERT_TRUE(frames.isReady());
    // At 96 DPI the font is 20 and a row is 24 high, so the boxes checked below are half of 320
    // wide and 24 high whatever screen the test runs on.
    ScopedDpi dpi(96);
    cocos2d::Scene* scene = frames.startScene();
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kW, kH));
    isActorOverlay* actor = attachedActor(window);
    actor->addTopLeftText("Axial");
    actor->addBottomLeftText("400 40");
    actor->addTopRightText("3/40");
    actor->addText(isActorOverlay::kBottomRight, "Z 1.0");
    // The texts were added at the actor's starting size of 30. The relayout brings them to the
    // size for the override before the frame is drawn.
    actor->relayout();
    postText(NSUI::CMD_OVERLAY_EDGES, "{\"t\":\"A\",\"b\":\"P\",\"l\":\"R\",\"r\":\"L\"}", window);
    deliver(frames);

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "isActorOverlayTest-corners.png");
    for (int corner : {1, 3, 7, 9}) {
        NSUI::NSLayout* container = actor->getContainer(corner);
        const cocos2d::Rect box = container->getBoundingBox();
        EXPECT_EQ(box.size, Size(160, 24)) << corner;
        EXPECT_GT(brightPixelsIn(*frame, box), 20) << "text inside corner " << corner;
    }
    EXPECT_EQ(actor->getContainer(1)->getBoundingBox().getMinX(), 0.0f);
    EXPECT_EQ(actor->getContainer(1)->getBoundingBox().getMaxY(), static_cast<float>(kH));
    EXPECT_EQ(actor->getContainer(9)->getBoundingBox().getMaxX(), static_cast<float>(kW));
    EXPECT_EQ(actor->getContainer(9)->getBoundingBox().getMinY(), 0.0f);

    // Squares of 30 pixels at the middle of each side, with y counted from the bottom. They are a
    // little larger than a letter, and a few bright pixels are enough because the exact shape
    // depends on the font.
    const cocos2d::Rect edges[] = {
        {kW / 2.0f - 15, kH - 30.0f, 30, 30}, // top
        {kW / 2.0f - 15, 0, 30, 30},          // bottom
        {0, kH / 2.0f - 15, 30, 30},          // left
        {kW - 30.0f, kH / 2.0f - 15, 30, 30}, // right
    };
    for (const cocos2d::Rect& r : edges) {
        EXPECT_GT(brightPixelsIn(*frame, r), 10) << "letter near (" << r.getMidX() << ", " << r.getMidY() << ")";
    }
    EXPECT_EQ(brightPixelsIn(*frame, cocos2d::Rect(kW / 2.0f - 40, kH / 2.0f - 40, 80, 80)), 0) << "the middle is free";

    // Hiding the overlay must leave no bright pixel in the whole frame. This also shows that the
    // counts above came from the texts and not from something else in the window.
    actor->setTextVisible(false);
    frame = frames.drawAndRead();
    EXPECT_EQ(brightPixelsIn(*frame, cocos2d::Rect(0, 0, kW, kH)), 0) << "all hidden";

    // There is no fixture here to clean up. The actor and the scene's children go first, and the
    // notification centre they are bound to goes last.
    actor->release();
    scene->removeAllChildren();
    frames.step();
    NSUI::NSNotificationCenter::destroyInstance();
}

// ---- What a user sees ----------------------------------------------------------

namespace {

// Compares channel by channel, and each must differ by less than the tolerance. With the default
// of 40, a grey of 102 accepts 63 to 141, which keeps it apart from both black and white.
bool close(const cocos2d::Color4B& got, int r, int g, int b, int tolerance = 40)
{
    return std::abs(got.r - r) < tolerance && std::abs(got.g - g) < tolerance && std::abs(got.b - b) < tolerance;
}

// Unlike brightPixelsIn this does not check the frame's limits, so the rectangle must lie wholly
// inside the frame.
int countColour(const cocos2d::Image& frame, const cocos2d::Rect& r, int red, int green, int blue)
{
    int count = 0;
    for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y) {
        for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x) {
            count += close(OffscreenDirector::pixelAt(frame, x, y), red, green, blue) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// An axial CT slice in a pane as the pane will build it: the image actor at
// 400/40, cross lines with frame and corner mark, the corner texts and the
// edge letters, all through the window's actor manager.
TEST(isActorOverlayPicture, AnAxialSliceWithCrossLinesCornerTextsAndEdgeLetters)
{
    constexpr int kSide = 512;
    // First: the scan posts progress, and the centre's tick must land on this director.
    OffscreenDirector frames{Size(kSide, kSide)};
    ASSERT_TRUE(frames.isReady());
    loadertest::WritableFolder writable;
    const std::string series = writable.sub("series/axial/");
    ASSERT_TRUE(loadertest::makeCtSeries(series, 40, 128)) << "make_ct_series.py failed";
    const std::string header = loadertest::findOrBuildCache(series);
    ASSERT_FALSE(header.empty()) << "no series cache for " << series;
    ScopedDpi dpi(96);
    // Must come before the window is made, or the window would have no isActorManager and the cast
    // below would give null.
    isImageSDK::isActorManager::installMaker();
    isImageSDK::isBinReader* reader = isImageSDK::isBinReader::create();
    ASSERT_TRUE(reader->setFile(series, header));
    // update() only starts the loading. The wait steps the director until every slice has its
    // pixels, so the frame drawn later cannot catch a slice that is still empty.
    reader->update();
    ASSERT_TRUE(frames.waitUntil([reader]() { return reader->isLoadingComplete(); }, loadertest::kWaitMs,
                                 "every slice's pixels"));
    isImageSDK::isImageData* data = reader->getOutputData();

    cocos2d::Scene* scene = frames.startScene();
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kSide, kSide));
    auto* manager = dynamic_cast<isImageSDK::isActorManager*>(window->getActorManager());
    ASSERT_NE(manager, nullptr);
    // New data makes the window release its manager's actors. The data therefore goes in before
    // the image actor is handed over; the other way round the manager would drop it again.
    window->setImageData(data);
    isImageSDK::isActorImage* image = isImageSDK::isActorImage::create();
    image->attachToWindow(window);
    manager->setImageActor(image);
    image->setImageData(data);
    image->setSliceIndex(20);
    // A width of 400 around 40 shows values from -160 to 240. Water at 0 is then 160 / 400 = 0.4
    // of white, the grey of 102 expected below.
    image->setWindow(400.0f, 40.0f);

    // The pane's fit: the eye below the feet, anterior up, the slice filling the pane.
    cocos2d::Vec3 centre;
    image->getSliceCenter(centre);
    float corners[12];
    ASSERT_TRUE(image->getSliceCorners(corners));
    const cocos2d::Vec3 cornerPoints[4] = {{corners[0], corners[1], corners[2]},
                                           {corners[3], corners[4], corners[5]},
                                           {corners[6], corners[7], corners[8]},
                                           {corners[9], corners[10], corners[11]}};
    isImageSDK::isSliceInfo* slice = image->getSliceInfo();
    ASSERT_NE(slice, nullptr);
    const cocos2d::Vec3 normal = slice->getNormal();
    // The camera looks at the slice's centre with z, the patient's front, pointing up, and stands
    // off along the slice's normal. Target and position must be set before the zoom, which is
    // worked out from the camera as it stands.
    window->setCameraLookAt(centre, cocos2d::Vec3(0.0f, 0.0f, 1.0f));
    window->setCameraPosition(centre - normal * kEyeDistance);
    window->setZoom(window->getSceneCamera()->getZoomToFit(cornerPoints));

    manager->setCrossLineFrameVisible(true);
    manager->showCrossLineCornerMark();
    manager->showCrossLineLine();
    // The matrix is stored by columns: elements 0 to 2 are the direction along a row and 4 to 6
    // the direction down a column. With the normal and the centre they make the plane that the
    // cross lines are drawn on.
    const cocos2d::Mat4& toWorld = slice->sliceToWorld;
    const std::string plane = planejson::planeJson({cocos2d::Vec3(toWorld.m[0], toWorld.m[1], toWorld.m[2]),
                                                    cocos2d::Vec3(toWorld.m[4], toWorld.m[5], toWorld.m[6]), normal,
                                                    centre});
    postText(NSUI::CMD_CROSSLINE_MATRIX, plane, window);

    isActorOverlay* overlay = manager->getOverlayActor();
    ASSERT_NE(overlay, nullptr);
    isNodeOverlayText* name = overlay->addTopLeftText("Axial");
    // Yellow sets this text apart from the other texts and from white bone, so it can be found by
    // colour alone.
    name->setTextColor(cocos2d::Color4B::YELLOW);
    overlay->newRow(isActorOverlay::kTopLeft);
    // Left empty and tied to an id: the text arrives with the post from the image actor. These
    // items must exist before postOverlayTexts() is called further down, or nobody would take up
    // the values.
    overlay->addTopLeftText("")->setContent("", "", "", NSUI::CMD_OVERLAY_POSITION, false);
    overlay->addBottomLeftText("")->setContent("", "W:", "", NSUI::CMD_OVERLAY_WW_WL, false);
    overlay->relayout();
    image->postOverlayTexts();
    // The edge letters are worked out by the window from its camera, so this has to wait until the
    // camera is in place.
    window->postOrientationLabels();
    deliver(frames, 6);

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "isActorOverlayTest-axial.png");
    // Turns a world point into the pixel drawn there. It works without an offset because the
    // window starts at (0, 0) and fills the frame.
    const auto at = [&](const cocos2d::Vec3& world) {
        Vec2 p;
        window->worldToWindow(world, p);
        return OffscreenDirector::pixelAt(*frame, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // World: x the patient's left, z anterior (head first supine).
    EXPECT_TRUE(close(at(centre + cocos2d::Vec3(6, 0, 6)), 255, 255, 255)) << "bone sphere";
    // World y runs along the patient and so across this slice, which is why the points differ in x
    // and z only. The patient's y axis, the orange line, is therefore followed along world z.
    EXPECT_TRUE(close(at(centre + cocos2d::Vec3(26, 0, 26)), 102, 102, 102)) << "water: (0 + 160) / 400 of white";
    EXPECT_TRUE(close(at(centre + cocos2d::Vec3(40, 0, 40)), 0, 0, 0)) << "air";
    EXPECT_TRUE(close(at(centre + cocos2d::Vec3(30, 0, 0)), 0, 0, 255)) << "blue line along x";
    EXPECT_TRUE(close(at(centre + cocos2d::Vec3(0, 0, 30)), 255, 127, 0)) << "orange line along y";
    EXPECT_TRUE(close(OffscreenDirector::pixelAt(*frame, 1, kSide / 3), 255, 0, 255)) << "magenta frame";
    EXPECT_TRUE(close(OffscreenDirector::pixelAt(*frame, kSide - 15, kSide - 15), 255, 0, 255)) << "corner mark";
    EXPECT_GT(countColour(*frame, overlay->getContainer(isActorOverlay::kTopLeft)->getBoundingBox(), 255, 255, 0), 20)
        << "\"Axial\" in yellow";
    EXPECT_GT(brightPixelsIn(*frame, overlay->getContainer(isActorOverlay::kBottomLeft)->getBoundingBox()), 20)
        << "the window values";
    EXPECT_NE(name->getString().find("Axial"), std::string::npos);
    EXPECT_EQ(overlay->getEdgeLetter(isActorOverlay::Edge::Top)->getString(), "A");
    // The slice is seen from the feet, so the patient's right is on the left of the screen.
    EXPECT_EQ(overlay->getEdgeLetter(isActorOverlay::Edge::Left)->getString(), "R");
    EXPECT_EQ(overlay->getEdgeLetter(isActorOverlay::Edge::Bottom)->getString(), "P");
    EXPECT_EQ(overlay->getEdgeLetter(isActorOverlay::Edge::Right)->getString(), "L");

    scene->removeAllChildren();
    frames.step();
    // The reader made the data that the window and its actors were showing, so it is released only
    // after they have left the scene and a frame has passed.
    reader->release();
    NSUI::NSNotificationCenter::destroyInstance();
}
