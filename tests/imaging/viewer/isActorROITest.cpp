// The measurement layer and its actors in a pane whose camera sees the z = 0
// plane 1:1 (the image interactor's scripts, run again on the real layer):
// group keys, serial numbers across slices, picking at the 15-unit limit,
// the editing steps of each kind through touches, removal, labels and
// their numbering, statistics requests and answers, and what each actor
// puts in its draw nodes.
#include "isActorROI.h"

#include "../render/ImagePaneScene.h"

#include "ROIData.h"
#include "ROILine.h"
#include "isActorManager.h"
#include "isActorROIAngle.h"
#include "isActorROICircle.h"
#include "isActorROILine.h"
#include "isActorROIPoint.h"
#include "isActorROIPolygon.h"
#include "isDrawNode.h"
#include "isNodeText.h"
#include "isROIManager.h"
#include "isImageData.h"

#include "ImageActorFixture.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Touch.h"
#include "platform/Device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace isImageSDK;
using namespace windowscene;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// The data name the tests start with. It goes into the group key with orientation and index, so
// coming back to the same three finds the same measurements again.
constexpr const char* kSeries = "1,2,/store/series";

// Counts the statistics requests (9095 with a measurement) and keeps them.
class RequestRecorder : public cocos2d::Ref
{
public:
    // The observer below captures this object, so it has to be taken off the centre before the
    // object goes; otherwise a later notification would call into freed memory.
    ~RequestRecorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    void listen(void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // Requests and answers travel under the same id. A request carries the measurement
                // as its object, while the answers posted in these tests carry none, so the check
                // keeps answers out of the count.
                if (data != nullptr && data->getObject() != nullptr) {
                    requests.push_back({data->getIndexValue(), data->getIntValue()});
                }
            },
            NSUI::CMD_ROI_MEASURE_TEXT);
    }
    // Pairs of group key and serial. The key is unsigned but travels in a signed field, so it must
    // be cast back to uint32_t before comparing.
    std::vector<std::pair<int32_t, int32_t>> requests;
};

// Runs the real layer inside the scene's pane. Touches go through the interactor to the layer,
// which keeps an actor per measurement of the current group, while the registry keeps the data of
// the other groups too.
class isActorROITest : public ImagePaneTest
{
protected:
    void SetUp() override
    {
        // The maker goes in before the base SetUp builds the scene, because the window is asked
        // for its measurement layer right after it and the unchecked cast relies on getting an
        // isActorROI.
        isActorManager::installMaker();
        ImagePaneTest::SetUp();
        layer = static_cast<isActorROI*>(window->getROIActor());
        ASSERT_NE(layer, nullptr);
        layer->setDataName(kSeries);
        // Tests begin on orientation 1, slice 3, with an empty group. Several leave this slice and
        // return to it.
        slice(1, 3);
    }
    void TearDown() override
    {
        ImagePaneTest::TearDown();
        // The registry is a singleton that outlives a test, so it is destroyed here; otherwise the
        // counts and the rebuilt groups of the next test would include these measurements.
        isROIManager::destroyInstance();
        isRenderWindowActors::setMaker(nullptr);
    }

    // The image actor's announcements of a slice (1-based, as it posts them).
    void slice(int orient, int index)
    {
        // Orientation and index are two separate posts scoped to the window. They wait in the
        // centre's queue, so the layer shows the new slice only after the frames run by deliver().
        auto* centre = NSUI::NSNotificationCenter::getInstance();
        centre->postStringNotification(nullptr, NSUI::CMD_SLICE_ORIENT_CHANGED,
                                       "{\"orient\":\"" + std::to_string(orient) + "\"}", window, true);
        centre->postStringNotification(nullptr, NSUI::CMD_SLICE_INDEX_CHANGED,
                                       "{\"index\":\"" + std::to_string(index) + "\"}", window, true);
        deliver(frames);
    }
    // The window point over a world point of the z = 0 plane.
    Vec2 at(const Vec3& world)
    {
        Vec2 p;
        // The result is relative to the pane. Touches and pick rays want the pane's offset kPaneX,
        // kPaneY added, as worldAt() does on the way back.
        window->worldToWindow(world, p);
        return p;
    }
    Vec3 worldAt(const Vec2& windowPoint)
    {
        Vec3 p;
        window->windowToFocalPlane(windowPoint + Vec2(kPaneX, kPaneY), p);
        return p;
    }
    // A line drawn by one stroke between two window points.
    isActorROILine* drawLine(const Vec2& from, const Vec2& to)
    {
        // Leaves the interactor in line mode, so a test that goes on with another kind has to set
        // its mode again.
        interactor->setInteractionMode(isInteractorImage::kLine);
        stroke({from, to});
        // Asks the window rather than using the member, because the window may have been given
        // other image data since SetUp. A new measurement stands last in the list; the result is
        // null if the list is empty or its last actor is no line.
        auto* current = static_cast<isActorROI*>(window->getROIActor());
        return current->getActors().empty() ? nullptr
                                            : dynamic_cast<isActorROILine*>(current->getActors().back());
    }
    std::vector<int32_t> serials()
    {
        // In the order of the layer's list, not sorted, so comparisons check the order as well as
        // the numbers.
        std::vector<int32_t> out;
        for (isActorROIBase* actor : layer->getActors()) {
            out.push_back(actor->getSerial());
        }
        return out;
    }
    void doubleTap(const Vec2& p)
    {
        tap(p);
        cocos2d::Touch finger;
        finger.setTouchInfo(1, kPaneX + p.x, kPaneY + p.y);
        // The second press comes 0.05 s after the first tap and at the same place, which makes the
        // pair a double tap. The first tap still acts as an ordinary tap, so a polygon gains a
        // vertex from it.
        cocos2d::Clock::advance(0.05);
        window->onTouchesBegan({&finger}, nullptr);
        window->onTouchesEnded({&finger}, nullptr);
    }
    void tap(const Vec2& p) { stroke({p}, 50); }
    // Counts the whole registry, over slices and data names, whereas getActors() shows one group.
    // Comparing the two tells a hidden measurement from a removed one.
    size_t registered() const { return isROIManager::getInstance()->getObjectCount(); }

    // Taken once in SetUp. A test that changes the window's image data must fetch the layer anew.
    isActorROI* layer = nullptr;
};

} // namespace

TEST_F(isActorROITest, TheGroupKeyIsTheFoldedHashOfNameOrientationAndIndex)
{
    isActorROI* fresh = isActorROI::create();
    EXPECT_EQ(fresh->getOrientation(), -1);
    EXPECT_EQ(fresh->getSliceIndex(), -1);
    EXPECT_EQ(fresh->getNextSerial(), 1);
    fresh->setDataName("abc");
    fresh->setOrientation(1);
    fresh->setSliceIndex(3);
    // Pins the exact value for "abc", orientation 1, index 3, so a change in the hash or in the
    // order of its parts shows up here.
    EXPECT_EQ(fresh->getGroupKey(), 0x99f40f1du);
    fresh->setSliceIndex(4);
    EXPECT_NE(fresh->getGroupKey(), 0x99f40f1du) << "a new slice forgets the key";
}

TEST_F(isActorROITest, SerialsFollowTheSliceAndComeBackWithIt)
{
    drawLine(Vec2(20, 20), Vec2(80, 20));
    drawLine(Vec2(20, 60), Vec2(80, 60));
    EXPECT_EQ(serials(), (std::vector<int32_t>{1, 2}));
    // Changing the slice empties the layer but not the registry, and numbering starts again at 1
    // for the new group.
    slice(1, 4);
    EXPECT_TRUE(layer->getActors().empty());
    drawLine(Vec2(20, 100), Vec2(80, 100));
    EXPECT_EQ(serials(), (std::vector<int32_t>{1}));
    slice(1, 3);
    EXPECT_EQ(serials(), (std::vector<int32_t>{1, 2})) << "rebuilt from the registry in its order";
    EXPECT_EQ(layer->getActors()[0]->getROIData(), isROIManager::getInstance()->getObjects()[0]);
    // Two lines on slice 3 and one on slice 4, though the layer shows only the first two.
    EXPECT_EQ(registered(), 3u);
    slice(2, 3);
    EXPECT_TRUE(layer->getActors().empty()) << "another orientation is another group";
}

TEST_F(isActorROITest, OnlyTheHighestSerialIsHandedOutAgain)
{
    isActorROILine* first = drawLine(Vec2(20, 20), Vec2(80, 20));
    drawLine(Vec2(20, 60), Vec2(80, 60));
    isActorROILine* third = drawLine(Vec2(20, 100), Vec2(80, 100));
    // Serial 3 was the highest, so the next serial drops from 4 back to 3 and the line drawn next
    // takes it.
    layer->removeROI(third);
    EXPECT_EQ(registered(), 2u);
    EXPECT_EQ(drawLine(Vec2(20, 140), Vec2(80, 140))->getSerial(), 3);
    // Serial 1 lies below the highest, so its number stays a gap: the next line gets 4 and the
    // list reads 2, 3, 4.
    layer->removeROI(first);
    EXPECT_EQ(drawLine(Vec2(120, 20), Vec2(180, 20))->getSerial(), 4);
    EXPECT_EQ(serials(), (std::vector<int32_t>{2, 3, 4}));

    // A measurement this layer does not show changes nothing.
    layer->removeROI(first);
    EXPECT_EQ(registered(), 3u);
    EXPECT_EQ(layer->getNextSerial(), 5);

    // Nor is anything released for a measurement the registry no longer holds.
    isActorROIBase* fourth = layer->getActors().back();
    ROIData* fourthData = fourth->getROIData();
    // Keeps the data alive through both removals, so that its reference count can still be read
    // afterwards.
    fourthData->retain();
    ASSERT_TRUE(isROIManager::getInstance()->removeObject(fourthData));
    // Read after the registry has let go. What remains is the test's own reference and the
    // actor's, and removeROI() may take away just one.
    const unsigned int held = fourthData->getReferenceCount();
    layer->removeROI(fourth);
    EXPECT_EQ(fourthData->getReferenceCount(), held - 1) << "only the actor's reference goes";
    fourthData->release();
    EXPECT_EQ(registered(), 2u);
    // Takes serial 4 again, as the list 3, 4 further down shows: the number is given back even
    // though the registry had already dropped the data.
    drawLine(Vec2(120, 60), Vec2(180, 60));

    // 9045's road: by the measurement's reference id.
    ROIData* second = layer->getActors()[0]->getROIData();
    // An id that no shown measurement has leaves the three actors in place.
    layer->removeROIByDataId(second->getRefID() + 1000);
    EXPECT_EQ(layer->getActors().size(), 3u);
    layer->removeROIByDataId(second->getRefID());
    EXPECT_EQ(serials(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(registered(), 2u);
    EXPECT_FALSE(isROIManager::getInstance()->containsObject(second));
}

TEST_F(isActorROITest, APickTakesAMeasurementWithinFifteenScreenUnits)
{
    isActorROILine* line = drawLine(Vec2(100, 100), Vec2(200, 100));
    ASSERT_NE(line, nullptr);
    const float unit = line->getScreenUnit();
    ASSERT_GT(unit, 0.0f);
    const Vec3 end = line->getROIData()->getPoint(1);
    Vec3 origin;
    Vec3 direction;
    window->getPickRay(at(end) + Vec2(kPaneX, kPaneY), origin, direction);
    // The world direction of the window's x axis, from two window points one unit apart. The line
    // ends at x = 200, so moving the ray this way leaves the line behind and the distance is
    // measured to handle 1 itself.
    const Vec3 right = (worldAt(Vec2(1, 0)) - worldAt(Vec2(0, 0))).getNormalized();
    // The limit counts as a hit: 15 units still pick the line, 15.01 do not. Multiplying by the
    // screen unit turns the distance into world length.
    EXPECT_EQ(layer->pickROI(origin + right * (15.0f * unit), direction), line);
    EXPECT_EQ(line->getSelectedHandle(), 1);
    EXPECT_EQ(layer->pickROI(origin + right * (15.01f * unit), direction), nullptr);
    // Nearer the other end, that end is the handle.
    window->getPickRay(at(line->getROIData()->getPoint(0)) + Vec2(kPaneX, kPaneY), origin, direction);
    EXPECT_EQ(layer->pickROI(origin, direction), line);
    EXPECT_EQ(line->getSelectedHandle(), 0);
}

TEST_F(isActorROITest, TapsMakeAndRemoveMeasurementsAsTheInteractorScripts)
{
    // A tap in line mode makes a line of no length: removed at the lift.
    interactor->setInteractionMode(isInteractorImage::kLine);
    tap(Vec2(50, 50));
    EXPECT_TRUE(layer->getActors().empty());
    EXPECT_EQ(registered(), 0u);
    EXPECT_EQ(layer->getNextSerial(), 1) << "its serial is given back";
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);

    // Under 0.05 mm is no line either.
    const float unit = isActorROIBase::screenUnitOf(window);
    // Dividing by the screen unit turns 0.04 mm into window units, so the stroke stays below the
    // limit at whatever scale the camera has. With a unit of 1 its ends lie 0.04 apart.
    stroke({Vec2(50, 50), Vec2(50 + 0.04f / unit, 50)});
    EXPECT_TRUE(layer->getActors().empty());

    // A tap in point mode keeps the point, deselected.
    interactor->setInteractionMode(isInteractorImage::kPoint);
    tap(Vec2(60, 60));
    ASSERT_EQ(layer->getActors().size(), 1u);
    isActorROIBase* point = layer->getActors()[0];
    EXPECT_EQ(point->getKind(), isMeasurementActor::kPoint);
    EXPECT_EQ(point->getROIData()->getKind(), ROIData::kPoint);
    // -1 means that no handle is selected.
    EXPECT_EQ(point->getSelectedHandle(), -1);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
    EXPECT_EQ(registered(), 1u);

    // A touch on it picks it; a slice change lets it go.
    tap(Vec2(62, 60));
    EXPECT_EQ(layer->getActors().size(), 1u) << "picked, not made again";
    EXPECT_EQ(interactor->getCurrentROI(), point);
    // The layer drops its actors on a slice change, so the interactor must not go on holding one
    // of them as current.
    slice(1, 5);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
}

TEST_F(isActorROITest, AnAngleTakesItsHandlesInTurnAndReadsItsDegrees)
{
    interactor->setInteractionMode(isInteractorImage::kAngle);
    // The press places point 0 and the drag point 1. The lift then selects handle 2, so the next
    // touch places the end of the second arm.
    stroke({Vec2(100, 100), Vec2(160, 100)});
    ASSERT_EQ(layer->getActors().size(), 1u);
    auto* angle = dynamic_cast<isActorROIAngle*>(layer->getActors()[0]);
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->getSelectedHandle(), 2);
    EXPECT_FALSE(angle->isComplete());
    // Point 0 is the vertex. From (100, 100) one arm runs right to (160, 100) and the other down
    // to (100, 40), which gives 90 degrees.
    tap(Vec2(100, 40));
    EXPECT_TRUE(angle->isComplete());
    EXPECT_TRUE(angle->isValid());
    EXPECT_EQ(angle->getPointCount(), 3);
    deliver(frames);
    ASSERT_NE(angle->getLabelNode(), nullptr);
    EXPECT_EQ(angle->getLabelNode()->getString(), "90.0deg");

    // Arms on one line: the cosine is held to [-1, 1].
    ROIData* data = angle->getROIData();
    data->setPoint(0, Vec3(0, 0, 0));
    data->setPoint(1, Vec3(10, 0, 0));
    // The arms (10, 0, 0) and (-10, 0, 0) give -100 / (10 * 10) = -1. Rounding could push such a
    // quotient just past the limit, where acos yields NaN, hence the clamp.
    data->setPoint(2, Vec3(-10, 0, 0));
    // The points were written straight into the data, so the actor is marked by hand; the next
    // frame then rebuilds the label.
    angle->setDirty(true);
    deliver(frames);
    EXPECT_EQ(angle->getLabelNode()->getString(), "180.0deg");
    // The other limit: 200 / (10 * 20) = 1, an angle of 0.
    data->setPoint(2, Vec3(20, 0, 0));
    angle->setDirty(true);
    deliver(frames);
    EXPECT_EQ(angle->getLabelNode()->getString(), "0.0deg");
}

TEST_F(isActorROITest, ADoubleTapFinishesAPolygonOfFiveVerticesButNotOfFour)
{
    interactor->setInteractionMode(isInteractorImage::kPolygon);
    stroke({Vec2(100, 100), Vec2(200, 100)});
    ASSERT_EQ(layer->getActors().size(), 1u);
    auto* polygon = dynamic_cast<isActorROIPolygon*>(layer->getActors()[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->getPointCount(), 3) << "the lift appends the rubber-band vertex";
    // The first tap fixes the third vertex and its lift appends a fourth. The second press finds 4
    // vertices, too few to finish, and adds none.
    doubleTap(Vec2(200, 180));
    EXPECT_EQ(polygon->getPointCount(), 4) << "4 at the double tap: not finished";
    EXPECT_FALSE(polygon->isComplete());
    EXPECT_EQ(interactor->getCurrentROI(), polygon);
    deliver(frames);
    // The batch holds two entries per segment, so 2 is a single edge.
    EXPECT_EQ(polygon->getStippleNode()->getLineBatch().getCount(), 2u)
        << "the closing edge is stippled while drawing";

    // The first tap brings the count to 5, so the second press finishes the polygon. Two vertices
    // are dropped with it, leaving 3.
    doubleTap(Vec2(100, 180));
    EXPECT_TRUE(polygon->isComplete());
    EXPECT_EQ(polygon->getPointCount(), 3);
    EXPECT_EQ(polygon->getSelectedHandle(), -1);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
    deliver(frames);
    EXPECT_EQ(polygon->getStippleNode()->getLineBatch().getCount(), 0u);
    EXPECT_EQ(polygon->getDrawNode()->getLineBatch().getCount(), 6u) << "three solid edges";
}

TEST_F(isActorROITest, ChangingToolsClosesAValidPolygonAndRemovesAnUnfinishedAngle)
{
    interactor->setInteractionMode(isInteractorImage::kPolygon);
    stroke({Vec2(100, 100), Vec2(200, 100)});
    // The third placed vertex makes the polygon valid, though it is still being drawn.
    tap(Vec2(200, 180));
    auto* polygon = dynamic_cast<isActorROIPolygon*>(layer->getActors()[0]);
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->isValid());
    // Leaving the tool settles the current measurement: a valid one is completed and kept,
    // deselected or not, without a double tap.
    interactor->setInteractionMode(isInteractorImage::kPan);
    EXPECT_TRUE(polygon->isComplete());
    EXPECT_EQ(layer->getActors().size(), 1u);

    interactor->setInteractionMode(isInteractorImage::kAngle);
    stroke({Vec2(50, 50), Vec2(90, 50)});
    EXPECT_EQ(layer->getActors().size(), 2u);
    // The angle has just one arm and is not valid, so leaving the tool removes it from the layer
    // and the registry; the polygon is what remains.
    interactor->setInteractionMode(isInteractorImage::kSelect);
    EXPECT_EQ(layer->getActors().size(), 1u);
    EXPECT_EQ(registered(), 1u);
}

TEST_F(isActorROITest, ADraggedLabelIsNumberedAndItsSerialStandsByTheShape)
{
    isActorROILine* line = drawLine(Vec2(100, 100), Vec2(140, 130));
    ASSERT_NE(line, nullptr);
    deliver(frames);
    isNodeText* label = line->getLabelNode();
    ASSERT_NE(label, nullptr);
    const std::string length = label->getString();
    EXPECT_EQ(length.substr(length.size() - 2), "mm");
    // Two millimetres in screen units, cut to a whole number. At 160 dpi that is 160 * 2 / 25.4 =
    // 12.6, so 12.
    const float gap = std::trunc(cocos2d::Device::getDPI() * 2.0f / 25.4f);
    const Vec2 a = at(line->getROIData()->getPoint(0));
    const Vec2 b = at(line->getROIData()->getPoint(1));
    // The label starts at the left end's x and stands above the higher end: for this line about
    // (100, 130 + gap).
    EXPECT_EQ(label->getPosition(), Vec2(std::min(a.x, b.x), std::max(a.y, b.y) + gap));
    EXPECT_EQ(line->getSerialNode(), nullptr);

    // The user drags the label.
    const Vec2 onLabel = window->convertToWorldSpace(label->getPosition() + Vec2(3, 3));
    cocos2d::Touch finger;
    finger.setTouchInfo(2, onLabel.x, onLabel.y);
    ASSERT_TRUE(label->onTouchBegan(&finger, nullptr));
    finger.setTouchInfo(2, onLabel.x + 40, onLabel.y + 30);
    label->onTouchMoved(&finger, nullptr);
    label->onTouchEnded(&finger, nullptr);
    EXPECT_TRUE(label->isMoved());
    deliver(frames);
    // Once moved, the label no longer stands by its shape, so it gains the serial as a prefix, and
    // a second node with the same serial appears beside the line.
    EXPECT_EQ(label->getString(), "1. " + length);
    ASSERT_NE(line->getSerialNode(), nullptr);
    EXPECT_EQ(line->getSerialNode()->getString(), "1 ");
    // The serial stands to the left of the left end, at that end's height. For a vertical line
    // point 0 is taken.
    const Vec2& left = a.x <= b.x ? a : b;
    EXPECT_EQ(line->getSerialNode()->getPosition(), Vec2(left.x - gap, left.y));
}

TEST_F(isActorROITest, TheSameDataNameKeepsTheActorsAndANewOneEmptiesTheLayer)
{
    drawLine(Vec2(20, 20), Vec2(80, 20));
    layer->setDataName(kSeries);
    EXPECT_EQ(layer->getActors().size(), 1u);
    // A new name clears the layer at once, before a slice is announced.
    layer->setDataName("1,2,/store/other");
    EXPECT_TRUE(layer->getActors().empty());
    slice(1, 3);
    EXPECT_TRUE(layer->getActors().empty()) << "the other series' slice 3 is another group";
    // The line is merely hidden: it stays registered under the first name and returns with it.
    EXPECT_EQ(registered(), 1u);
    layer->setDataName(kSeries);
    slice(1, 3);
    EXPECT_EQ(layer->getActors().size(), 1u);
}

TEST_F(isActorROITest, AnswersReachOnlyTheActorOfTheirKeyAndSerial)
{
    interactor->setInteractionMode(isInteractorImage::kCircle);
    stroke({Vec2(100, 100), Vec2(130, 100)});
    ASSERT_EQ(layer->getActors().size(), 1u);
    isActorROIBase* circle = layer->getActors()[0];
    ROIData* data = circle->getROIData();
    deliver(frames);
    auto answer = [&](uint32_t key, int32_t serial, const std::string& text) {
        auto* reply = new NSUI::NSNotificationData();
        // The cast keeps the key's 32 bits in the signed field. Key and serial together are the
        // address of an answer.
        reply->setIndexValue(static_cast<int32_t>(key));
        reply->setIntValue(serial);
        reply->setStringValue(text);
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_ROI_MEASURE_TEXT, reply,
                                                                    window, true);
        reply->release();
        deliver(frames);
    };
    // Each of these two answers has one half of the address right, so the data's text must stay
    // empty after both.
    answer(data->getGroupKey(), circle->getSerial() + 1, "old serial");
    answer(data->getGroupKey() + 1, circle->getSerial(), "other slice");
    EXPECT_TRUE(data->getText().empty());
    answer(data->getGroupKey(), circle->getSerial(), "Area:2.83");
    EXPECT_EQ(data->getText(), "Area:2.83");
    ASSERT_NE(circle->getLabelNode(), nullptr);
    EXPECT_EQ(circle->getLabelNode()->getString(), "Area:2.83");
}

TEST_F(isActorROITest, ADraggedHandleAsksForStatisticsAtMostOncePerFrame)
{
    RequestRecorder* requests = new RequestRecorder();
    requests->listen(window);
    interactor->setInteractionMode(isInteractorImage::kCircle);
    cocos2d::Clock::advance(1.0);
    cocos2d::Touch finger;
    finger.setTouchInfo(1, kPaneX + 100, kPaneY + 100);
    window->onTouchesBegan({&finger}, nullptr);
    deliver(frames);
    ASSERT_EQ(layer->getActors().size(), 1u);
    isActorROIBase* circle = layer->getActors()[0];
    // Forgets what the press itself asked for, so that the counts below belong to the drag.
    requests->requests.clear();
    const int frameCount = 6;
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    for (int frame = 0; frame < frameCount; ++frame) {
        const size_t pending = centre->getPendingCount();
        for (int step = 1; step <= 5; ++step) {
            // Five moves a frame, to x = 101 to 105 in the first and 151 to 155 in the last, so
            // the radius changes every time.
            finger.setTouchInfo(1, kPaneX + 100 + frame * 10 + step, kPaneY + 100);
            window->onTouchesMoved({&finger}, nullptr);
        }
        EXPECT_EQ(centre->getPendingCount(), pending) << "moves only mark the circle; the frame's visit asks";
        frames.step();
    }
    window->onTouchesEnded({&finger}, nullptr);
    frames.step(3);
    // At least two requests show that the statistics follow the drag. At most one for each of the
    // 6 + 3 frames, 9 in all, keeps it far below the 30 moves.
    EXPECT_GE(requests->requests.size(), 2u);
    EXPECT_LE(requests->requests.size(), static_cast<size_t>(frameCount + 3));
    for (const auto& [key, serial] : requests->requests) {
        EXPECT_EQ(static_cast<uint32_t>(key), circle->getROIData()->getGroupKey());
        EXPECT_EQ(serial, circle->getSerial());
    }
    // Drops the last reference held here; the destructor then takes the observer off.
    requests->release();
}

// A point in the window's top-right corner: its label, placed above it,
// would stand out of the window; it is kept inside, before and after the
// answer makes it longer.
TEST_F(isActorROITest, ALabelAtTheWindowsEdgeStaysInsideIt)
{
    const cocos2d::Size room = window->getContentSize();
    interactor->setInteractionMode(isInteractorImage::kPoint);
    // Four units from both edges, so a label placed above and to the right of the point cannot fit
    // without being pushed back.
    tap(Vec2(room.width - 4, room.height - 4));
    ASSERT_EQ(layer->getActors().size(), 1u);
    isActorROIBase* point = layer->getActors()[0];
    deliver(frames);
    auto* reply = new NSUI::NSNotificationData();
    reply->setIndexValue(static_cast<int32_t>(point->getROIData()->getGroupKey()));
    reply->setIntValue(point->getSerial());
    reply->setStringValue("Value:-1019\nx=-102,y=-13.75,z=102");
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_ROI_MEASURE_TEXT, reply, window,
                                                                true);
    reply->release();
    deliver(frames);
    isNodeText* label = point->getLabelNode();
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->getString(), "Value:-1019\nx=-102,y=-13.75,z=102");
    const cocos2d::Size size = label->getContentSize();
    ASSERT_GT(size.height, 20.0f) << "two lines";
    // The position is the lower left corner, so adding the size gives the upper right one.
    const Vec2 low = label->getPosition();
    EXPECT_GE(low.x, 0.0f);
    EXPECT_GE(low.y, 0.0f);
    EXPECT_LE(low.x + size.width, room.width) << "the label runs out on the right";
    EXPECT_LE(low.y + size.height, room.height) << "the label runs out at the top";
    // A point in the middle keeps its label where it was: 2 mm above.
    point->getROIData()->setPoint(0, worldAt(Vec2(100, 100)));
    point->setDirty(true);
    deliver(frames);
    EXPECT_LT(label->getPosition().y + size.height, room.height - 10.0f);
    EXPECT_GT(label->getPosition().y, at(point->getROIData()->getPoint(0)).y);
}

TEST_F(isActorROITest, EachKindDrawsItsShapeAndHandles)
{
    isActorROILine* line = drawLine(Vec2(20, 20), Vec2(80, 20));
    interactor->setInteractionMode(isInteractorImage::kPoint);
    tap(Vec2(150, 150));
    auto* point = dynamic_cast<isActorROIPoint*>(layer->getActors().back());
    interactor->setInteractionMode(isInteractorImage::kCircle);
    stroke({Vec2(200, 100), Vec2(230, 100)});
    auto* circle = dynamic_cast<isActorROICircle*>(layer->getActors().back());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(point, nullptr);
    ASSERT_NE(circle, nullptr);
    deliver(frames);
    // Two batch entries per segment here as well: one line gives 2, four strokes 8, and 51
    // segments 102.
    EXPECT_EQ(line->getDrawNode()->getLineBatch().getCount(), 2u);
    EXPECT_EQ(line->getDrawNode()->getLineWidth(), 4);
    EXPECT_EQ(line->getDrawNode()->getPointBatch().getCount(), 0u) << "no handles once deselected";
    EXPECT_EQ(point->getDrawNode()->getLineBatch().getCount(), 8u) << "four strokes";
    EXPECT_EQ(circle->getDrawNode()->getLineBatch().getCount(), 102u)
        << "an outline of 51 segments";
    EXPECT_EQ(circle->getSelectedHandle(), 1) << "still current after the drag";
    EXPECT_EQ(circle->getDrawNode()->getPointBatch().getCount(), 1u) << "its centre while selected";

    // Selecting a handle directly does not go through the interactor, so the actor is marked dirty
    // for its handles to be drawn on the next frame.
    line->setSelectedHandle(0);
    line->setDirty(true);
    deliver(frames);
    EXPECT_EQ(line->getDrawNode()->getPointBatch().getCount(), 2u) << "both handles";
}

TEST_F(isActorROITest, DataWithoutAKeyIsNamedByItsFirstFile)
{
    auto single = [](const std::string& path) {
        // The caller holds a reference to the data and gives it up at the end of the test.
        isImageData* data = isImageData::create();
        imageactor::SliceSpec spec;
        spec.filePath = path;
        imageactor::addSlice(data, spec);
        return data;
    };
    isImageData* first = single("/favourites/one.dcm");
    isImageData* second = single("/favourites/two.dcm");
    window->setImageData(first);
    // Fetched again because the window has new image data; the layer from SetUp is not used in
    // this test.
    auto* fresh = static_cast<isActorROI*>(window->getROIActor());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getDataName(), "/favourites/one.dcm");
    slice(1, 1);
    drawLine(Vec2(20, 20), Vec2(80, 20));
    EXPECT_EQ(fresh->getActors().size(), 1u);

    window->setImageData(second);
    fresh = static_cast<isActorROI*>(window->getROIActor());
    EXPECT_EQ(fresh->getDataName(), "/favourites/two.dcm");
    // Both files show orientation 1, slice 1, so the data name alone keeps their groups apart.
    slice(1, 1);
    EXPECT_TRUE(fresh->getActors().empty()) << "another file's slice 1 shows nothing of the first";
    window->setImageData(first);
    slice(1, 1);
    EXPECT_EQ(static_cast<isActorROI*>(window->getROIActor())->getActors().size(), 1u);
    // The window lets go of the image data before the test releases its own references.
    window->setImageData(nullptr);
    first->release();
    second->release();
}
