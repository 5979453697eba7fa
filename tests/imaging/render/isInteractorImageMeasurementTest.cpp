/*
 * Drives the image interactor with touches and tool changes, then checks which measurement calls
 * it makes and which measurement it leaves current. A test scripts one measurement, hands it to
 * the scripted layer as the answer to a pick or an add, and touches the pane. The scripted classes
 * reach the running fixture through two globals, gLog and gLayer: layer and measurement write to
 * one log in call order, so a test can compare the whole sequence. The globals must be set before
 * the base fixture sets up and cleared only after it has torn down.
 */
#include "isInteractorImage.h"

#include "isMeasurementActor.h"
#include "isRenderWindow.h"
#include "isRenderWindowActors.h"

#include "ImagePaneScene.h"

#include "NotificationIds.h"

#include "base/Clock.h"
#include "base/Touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using isImageSDK::isInteractorBase;
using isImageSDK::isInteractorImage;
using isImageSDK::isMeasurementActor;
using isImageSDK::isRenderWindow;
using isImageSDK::isRenderWindowActors;
using isImageSDK::isRenderWindowROILayer;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Touch;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// Points at the running fixture's log from SetUp to TearDown and is null outside that span; the
// scripted methods write through it unchecked.
std::vector<std::string>* gLog = nullptr;

// A measurement whose answers the script sets; it writes down what it is asked to do.
class ScriptedMeasurement : public isMeasurementActor
{
public:
    static ScriptedMeasurement* create(Kind kind, bool valid, bool complete)
    {
        // The new object starts with one reference and is not autoreleased here, so the caller
        // owns it. The tests pass it to keep(), which leaves the release to the layer.
        auto* made = new ScriptedMeasurement(kind);
        made->init();
        made->valid = valid;
        made->complete = complete;
        // Handle 1 is a mark to test against: a later -1 shows that the measurement was
        // deselected, a 1 that its selection was left alone.
        made->setSelectedHandle(1);
        return made;
    }
    bool isValid() const override { return valid; }
    bool isComplete() const override { return complete; }
    void moveActiveHandle(const Vec3& point) override { gLog->push_back("move handle"); }
    void advanceHandle() override { gLog->push_back("advance handle"); }
    void commitPoint() override { gLog->push_back("commit point"); }
    // Finishes, as a polygon does, when three points remain once the two a
    // double tap leaves are dropped.
    bool finishPolygon() override
    {
        gLog->push_back("finish polygon");
        // With 4 points, 4 - 2 = 2 is too few, so it refuses and keeps the count at 4; with 5, 3
        // remain and it agrees.
        if (_pointCount - 2 < 3) {
            return false;
        }
        _pointCount -= 2;
        return true;
    }
    void setPointCount(int count) { _pointCount = count; }

    bool valid = true;
    bool complete = true;

protected:
    explicit ScriptedMeasurement(Kind kind) : isMeasurementActor(kind) {}
};

// The ROI layer as a script: what a pick finds and what each add makes.
class ScriptedLayer : public isRenderWindowROILayer
{
public:
    ~ScriptedLayer() override { clear(); }
    void clear()
    {
        // Each entry stands for the one reference create() gave. Emptying the list afterwards lets
        // the destructor call this again after TearDown without a second release.
        for (ScriptedMeasurement* m : owned) m->release();
        owned.clear();
    }
    ScriptedMeasurement* keep(ScriptedMeasurement* m)
    {
        owned.push_back(m);
        return m;
    }
    void setDataName(const std::string&) override {}
    isMeasurementActor* pickROI(const Vec3&, const Vec3&) override
    {
        gLog->push_back("pick");
        // Null unless a test sets it, which reads as a touch that hit no measurement.
        return picked;
    }
    isMeasurementActor* addPointROI(const Vec3&) override { return made("add point"); }
    isMeasurementActor* addAngleROI(const Vec3&) override { return made("add angle"); }
    isMeasurementActor* addPolygonROI(const Vec3&, const Vec3&) override { return made("add polygon"); }
    isMeasurementActor* addLineOrCircleROI(isMeasurementActor::Kind kind, const Vec3&) override
    {
        return made(kind == isMeasurementActor::kLine ? "add line" : "add circle");
    }
    void removeROI(isMeasurementActor*) override { gLog->push_back("remove"); }

    // Every add answers with the same scripted measurement, whatever the point. The test thus
    // decides the outcome, and the log tells which add was asked for.
    isMeasurementActor* made(const char* what)
    {
        gLog->push_back(what);
        return next;
    }
    ScriptedMeasurement* picked = nullptr;
    ScriptedMeasurement* next = nullptr;
    std::vector<ScriptedMeasurement*> owned;
};

// The maker takes no arguments, so the actors it creates find the fixture's layer through this
// pointer.
ScriptedLayer* gLayer = nullptr;

class ScriptedActors : public cocos2d::Ref, public isRenderWindowActors
{
public:
    ~ScriptedActors() override
    {
        if (_window != nullptr) static_cast<cocos2d::Node*>(_window)->release();
    }
    void releaseActors() override {}
    isRenderWindowROILayer* getROIActor() override { return gLayer; }
    void setTextVisible(bool) override {}
    void setWindow(isRenderWindow* window) override
    {
        _window = window;
        // Keeps the window alive while these actors point to it; the destructor gives the
        // reference back.
        static_cast<cocos2d::Node*>(_window)->retain();
    }
    isRenderWindow* getWindow() const override { return _window; }
    cocos2d::Ref* getRef() override { return this; }

private:
    isRenderWindow* _window = nullptr;
};

class isInteractorImageMeasurementTest : public ImagePaneTest
{
protected:
    void SetUp() override
    {
        // Globals and maker come before the base SetUp, so that whatever it builds already gets
        // the scripted actors and can log.
        gLog = &log;
        gLayer = &layer;
        isRenderWindowActors::setMaker([]() -> isRenderWindowActors* { return new ScriptedActors(); });
        ImagePaneTest::SetUp();
    }
    void TearDown() override
    {
        // The base goes first: while it tears down, scripted calls still need the log and the
        // layer, and measurements must still be alive for anyone holding them.
        ImagePaneTest::TearDown();
        isRenderWindowActors::setMaker(nullptr);
        layer.clear();
        gLog = nullptr;
        gLayer = nullptr;
    }
    void tap(const Vec2& at) { stroke({at}, 50); }
    void doubleTap(const Vec2& at)
    {
        // The second tap is sent by hand, so that exactly 0.05 on the test clock separates it from
        // the end of the first. Its touch is shifted by the pane's origin, as at is given in pane
        // coordinates.
        tap(at);
        Touch finger;
        finger.setTouchInfo(1, kPaneX + at.x, kPaneY + at.y);
        cocos2d::Clock::advance(0.05);
        window->onTouchesBegan({&finger}, nullptr);
        window->onTouchesEnded({&finger}, nullptr);
    }

    std::vector<std::string> log;
    ScriptedLayer layer;
};

using Log = std::vector<std::string>;

} // namespace

// Nothing is picked, so a line is added; it answers that it is complete but not valid, and so it
// is removed instead of staying current.
TEST_F(isInteractorImageMeasurementTest, ATapInLineModeMakesAnInvalidLineThatIsRemoved)
{
    interactor->setInteractionMode(isInteractorImage::kLine);
    layer.next = layer.keep(ScriptedMeasurement::create(isMeasurementActor::kLine, false, true));
    tap(Vec2(50, 50));
    EXPECT_EQ(log, (Log{"pick", "add line", "remove"}));
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
}

// The valid, complete point is kept, as no "remove" is logged, but it is no longer current: its
// handle goes from 1 to -1 and it is marked dirty.
TEST_F(isInteractorImageMeasurementTest, ATapInPointModeLeavesThePointDeselected)
{
    interactor->setInteractionMode(isInteractorImage::kPoint);
    ScriptedMeasurement* point = layer.keep(ScriptedMeasurement::create(isMeasurementActor::kPoint, true, true));
    layer.next = point;
    tap(Vec2(50, 50));
    EXPECT_EQ(log, (Log{"pick", "add point"}));
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
    EXPECT_EQ(point->getSelectedHandle(), -1);
    EXPECT_TRUE(point->isDirty());
}

TEST_F(isInteractorImageMeasurementTest, APickedMeasurementStaysCurrentAndAnOrientationChangeLetsItGo)
{
    interactor->setInteractionMode(isInteractorImage::kCircle);
    ScriptedMeasurement* circle = layer.keep(ScriptedMeasurement::create(isMeasurementActor::kCircle, true, true));
    layer.picked = circle;
    tap(Vec2(50, 50));
    EXPECT_EQ(interactor->getCurrentROI(), circle);
    EXPECT_EQ(circle->getSelectedHandle(), 1);

    // The layer lets go of its measurements (new data) before 9094 arrives:
    // the interactor's reference keeps the current one alive until then.
    const unsigned int before = circle->getReferenceCount();
    // The list is emptied without releasing, and the layer's one reference is dropped by hand on
    // the next line; otherwise clear() in TearDown would release the circle again.
    layer.owned.clear();
    circle->release();
    EXPECT_EQ(circle->getReferenceCount(), before - 1);
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::CMD_SLICE_ORIENT_CHANGED, "{}",
                                                                      window, true);
    deliver(frames);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
}

// The angle keeps answering that it is incomplete, so the second tap carries on with it: no new
// pick or add, just another move and advance.
TEST_F(isInteractorImageMeasurementTest, AnAngleInProgressTakesItsNextHandleAtEachLift)
{
    interactor->setInteractionMode(isInteractorImage::kAngle);
    ScriptedMeasurement* angle = layer.keep(ScriptedMeasurement::create(isMeasurementActor::kAngle, false, false));
    layer.next = angle;
    tap(Vec2(50, 50));
    tap(Vec2(80, 50));
    EXPECT_EQ(log, (Log{"pick", "add angle", "move handle", "advance handle", "move handle", "advance handle"}));
    EXPECT_EQ(interactor->getCurrentROI(), angle);
}

TEST_F(isInteractorImageMeasurementTest, ADoubleTapFinishesOnlyAPolygonThatAgreesToFinish)
{
    interactor->setInteractionMode(isInteractorImage::kPolygon);
    ScriptedMeasurement* polygon =
        layer.keep(ScriptedMeasurement::create(isMeasurementActor::kPolygon, true, false));
    // The scripted move, advance and commit leave the count alone, so finishPolygon() sees the 4
    // set here, and later the 5. It never closes the polygon itself, so isClosed() shows what was
    // done with its answer.
    polygon->setPointCount(4);
    layer.next = polygon;
    doubleTap(Vec2(50, 50));
    EXPECT_FALSE(polygon->isClosed());
    EXPECT_EQ(interactor->getCurrentROI(), polygon);
    polygon->setPointCount(5);
    doubleTap(Vec2(60, 50));
    EXPECT_TRUE(polygon->isClosed());
    EXPECT_EQ(polygon->getPointCount(), 3);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
}

// Neither measurement is complete; validity decides. The valid polygon is closed and kept, the
// invalid angle is removed, and the log is cleared before each change of tool so that it holds
// only what the change caused.
TEST_F(isInteractorImageMeasurementTest, ChangingToolsClosesAValidPolygonAndRemovesAnUnfinishedLine)
{
    interactor->setInteractionMode(isInteractorImage::kPolygon);
    ScriptedMeasurement* polygon =
        layer.keep(ScriptedMeasurement::create(isMeasurementActor::kPolygon, true, false));
    layer.next = polygon;
    tap(Vec2(50, 50));
    log.clear();
    interactor->setInteractionMode(isInteractorImage::kPan);
    EXPECT_TRUE(polygon->isClosed());
    EXPECT_TRUE(log.empty()) << "not removed";
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);

    interactor->setInteractionMode(isInteractorImage::kAngle);
    ScriptedMeasurement* angle = layer.keep(ScriptedMeasurement::create(isMeasurementActor::kAngle, false, false));
    layer.next = angle;
    tap(Vec2(50, 50));
    log.clear();
    interactor->setInteractionMode(isInteractorImage::kSelect);
    EXPECT_EQ(log, (Log{"remove"}));
}
