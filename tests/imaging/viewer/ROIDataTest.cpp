// The measurement model: validity at the 0.05 mm limit, control points of
// each kind, which control point a touch ray takes (ties included), copies,
// and the registry's rules.
#include "ROIData.h"

#include "ROIAngle.h"
#include "ROICircle.h"
#include "ROILine.h"
#include "ROIPoint.h"
#include "ROIPolygon.h"
#include "isROIManager.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using cocos2d::Vec3;
using namespace isImageSDK;

namespace {

// Looking down -z through (x, y).
const Vec3 kDown(0.0f, 0.0f, -1.0f);
// The ray starts at z = 100 and is cast along kDown, so its distance to a control point in the z =
// 0 plane is the plain x-y distance: above(2, 0) lies 2 from the origin.
Vec3 above(float x, float y)
{
    return Vec3(x, y, 100.0f);
}

// Vertices keep the order of the list, which the tie rule and the index checks depend on. The
// caller gets no reference of its own: the pool holds the polygon, so it must be retained to
// outlive the test.
ROIPolygon* polygonOf(const std::vector<Vec3>& vertices)
{
    ROIPolygon* polygon = ROIPolygon::create();
    for (const Vec3& v : vertices) {
        polygon->addPoint(v);
    }
    return polygon;
}

class ROIDataTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the registry lets go of its measurements
    // before the director's end drains the pool. It also keeps one test's entries out of the next,
    // and must cope with tests that never made a registry or already destroyed it.
    void TearDown() override { isROIManager::destroyInstance(); }

    // Its end drains the pool that create() fills.
    testing_support::HeadlessDirector frames;
};

} // namespace

TEST_F(ROIDataTest, ValidityOfEachKindAtTheLimit)
{
    struct Case
    {
        const char* what;
        // A factory rather than a finished object, so each measurement is made inside the loop.
        // The lambdas that capture by reference are called while o and x05 are still in scope.
        std::function<ROIData*()> make;
        bool valid;
    };
    const Vec3 o = Vec3::ZERO;
    // The same vector feeds the line and the circle on purpose: at exactly the limit the line is
    // valid and the circle is not, so one comparison is inclusive and the other strict.
    const Vec3 x05(0.05f, 0.0f, 0.0f);
    const std::vector<Case> cases = {
        {"new line", [] { return ROILine::create(); }, false},
        {"new angle", [] { return ROIAngle::create(); }, false},
        {"new circle", [] { return ROICircle::create(); }, false},
        {"new point", [] { return ROIPoint::create(); }, true},
        {"new polygon", [] { return ROIPolygon::create(); }, false},
        {"line of exactly 0.05",
         [&] {
             ROIData* d = ROILine::create();
             d->setPoint(1, x05);
             return d;
         },
         true},
        {"circle of radius exactly 0.05",
         [&] {
             ROIData* d = ROICircle::create();
             d->setPoint(1, x05);
             return d;
         },
         false},
        {"circle of radius 0.06",
         [&] {
             ROIData* d = ROICircle::create();
             d->setPoint(1, Vec3(0.06f, 0.0f, 0.0f));
             return d;
         },
         true},
        {"angle with one arm",
         [&] {
             ROIData* d = ROIAngle::create();
             d->setPoint(1, Vec3(5, 0, 0));
             return d;
         },
         false},
        {"angle with both arms",
         [&] {
             ROIData* d = ROIAngle::create();
             d->setPoint(1, Vec3(5, 0, 0));
             d->setPoint(2, Vec3(0, 5, 0));
             return d;
         },
         true},
        {"triangle with two vertices 0.01 apart",
         [&] { return polygonOf({o, Vec3(0.01f, 0, 0), Vec3(5, 5, 0)}); }, false},
        {"the same with a fourth vertex",
         [&] { return polygonOf({o, Vec3(0.01f, 0, 0), Vec3(5, 5, 0), Vec3(9, 9, 0)}); }, true},
        {"a proper triangle", [&] { return polygonOf({o, Vec3(5, 0, 0), Vec3(5, 5, 0)}); }, true},
        {"two vertices", [&] { return polygonOf({o, Vec3(5, 0, 0)}); }, false},
    };
    for (const Case& c : cases) {
        ROIData* data = c.make();
        // The assertion stops the test before a null is dereferenced, while the expectation below
        // it lets the remaining rows run after a failure.
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(data->isValid(), c.valid) << c.what;
    }
}

TEST_F(ROIDataTest, NewMeasurementsAreGreenWithEmptyTextAndTheirKindCodes)
{
    // The codes are written as numbers, not as the kind constants, so renumbering a constant fails
    // here.
    const std::vector<std::pair<ROIData*, int32_t>> kinds = {{ROILine::create(), 1},
                                                             {ROIAngle::create(), 2},
                                                             {ROIPoint::create(), 3},
                                                             {ROICircle::create(), 4},
                                                             {ROIPolygon::create(), 5}};
    for (const auto& [data, code] : kinds) {
        EXPECT_EQ(data->getKind(), code);
        EXPECT_EQ(data->getGroupKey(), 0u);
        EXPECT_EQ(data->getColor(), cocos2d::Color4F::GREEN);
        EXPECT_TRUE(data->getText().empty());
        EXPECT_EQ(data->getPoint(0), Vec3::ZERO);
        EXPECT_EQ(ROIData::createOfKind(code)->getKind(), code);
    }
    // 0 and 6 are the neighbours of the valid range 1-5. An unknown code gives null, so a caller
    // must check before using the result.
    EXPECT_EQ(ROIData::createOfKind(0), nullptr);
    EXPECT_EQ(ROIData::createOfKind(6), nullptr);
}

TEST_F(ROIDataTest, ControlPointsOfEachKind)
{
    ROIData* line = ROILine::create();
    line->setPoint(0, Vec3(1, 2, 3));
    line->setPoint(7, Vec3(4, 5, 6));
    EXPECT_EQ(line->getPoint(0), Vec3(1, 2, 3));
    EXPECT_EQ(line->getPoint(1), Vec3(4, 5, 6)) << "any index but 0 is the second end";
    EXPECT_EQ(line->getPoint(9), Vec3(4, 5, 6));

    ROIData* point = ROIPoint::create();
    // A point has one position and ignores the index: writing at 3 is read back at 0.
    point->setPoint(3, Vec3(7, 8, 9));
    EXPECT_EQ(point->getPoint(0), Vec3(7, 8, 9));

    ROIData* circle = ROICircle::create();
    // The rim goes first so that the centre's move has something to carry: the centre steps from
    // zero by (3, 4, 0), which takes the rim from (10, 0, 0) to (13, 4, 0).
    circle->setPoint(1, Vec3(10, 0, 0));
    circle->setPoint(0, Vec3(3, 4, 0));
    EXPECT_EQ(circle->getPoint(0), Vec3(3, 4, 0));
    EXPECT_EQ(circle->getPoint(1), Vec3(13, 4, 0)) << "moving the centre moves the rim by the same step";

    ROIData* angle = ROIAngle::create();
    angle->setPoint(2, Vec3(1, 1, 1));
    angle->setPoint(3, Vec3(9, 9, 9));
    angle->setPoint(-1, Vec3(9, 9, 9));
    EXPECT_EQ(angle->getPoint(2), Vec3(1, 1, 1));
    EXPECT_EQ(angle->getPoint(3), Vec3::ZERO) << "outside 0-2 reads zero and writes nowhere";

    ROIPolygon* polygon = polygonOf({Vec3(1, 0, 0), Vec3(2, 0, 0)});
    // Index 2 is one past the end of two vertices. Setting there must not append; the count
    // checked below stays 2.
    polygon->setPoint(2, Vec3(5, 5, 5));
    polygon->setPoint(-1, Vec3(5, 5, 5));
    EXPECT_EQ(polygon->getPointCount(), 2);
    EXPECT_EQ(polygon->getPoint(2), Vec3::ZERO);
    EXPECT_EQ(polygon->getPoint(-1), Vec3::ZERO);
    polygon->setPoint(1, Vec3(3, 0, 0));
    EXPECT_EQ(polygon->getPoint(1), Vec3(3, 0, 0));
}

TEST_F(ROIDataTest, NearestPointAndItsTieRules)
{
    // Start values that no call here should report, so an output left unwritten shows up. -9 is
    // also distinct from the -1 that an empty polygon gives.
    float distance = -1.0f;
    int32_t index = -9;

    ROIData* line = ROILine::create();
    line->setPoint(0, Vec3(0, 0, 0));
    line->setPoint(1, Vec3(10, 0, 0));
    // The ends are 2 and 8 away here; at x = 5 both are 5 away and the tie rule decides.
    line->nearestPoint(above(2, 0), kDown, distance, index);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(distance, 2.0f);
    line->nearestPoint(above(5, 0), kDown, distance, index);
    EXPECT_EQ(index, 1) << "a tie takes the second end";

    ROIData* angle = ROIAngle::create();
    angle->setPoint(0, Vec3(0, 0, 0));
    angle->setPoint(1, Vec3(2, 0, 0));
    // The height is the square root of 3, giving sides of 2. The centre is then a third of that
    // height up, 0.577, and about 1.155 from each corner.
    angle->setPoint(2, Vec3(1, 1.7320508f, 0));
    // The centre of the equilateral triangle is equally far from all three.
    angle->nearestPoint(above(1, 0.57735027f), kDown, distance, index);
    EXPECT_EQ(index, 2) << "three equal distances fall to the last";
    angle->nearestPoint(above(0.1f, 0), kDown, distance, index);
    EXPECT_EQ(index, 0);
    angle->nearestPoint(above(1.9f, 0), kDown, distance, index);
    EXPECT_EQ(index, 1);

    ROIPolygon* polygon = polygonOf({Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(4, 4, 0)});
    // The first two vertices are both 2 away and the third about 4.47. The polygon keeps the
    // earlier one, the opposite of the line and the angle.
    polygon->nearestPoint(above(2, 0), kDown, distance, index);
    EXPECT_EQ(index, 0) << "the first of equally near vertices";
    EXPECT_FLOAT_EQ(distance, 2.0f);
    ROIPolygon* empty = ROIPolygon::create();
    // The index still holds 0 from the call before, so -1 proves that it is overwritten. Callers
    // must test it before using it as a vertex index.
    empty->nearestPoint(above(2, 0), kDown, distance, index);
    EXPECT_EQ(index, -1);

    ROIData* point = ROIPoint::create();
    point->setPoint(0, Vec3(3, 4, 0));
    point->nearestPoint(above(0, 0), kDown, distance, index);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(distance, 5.0f);

    // The ray's direction need not be normalised for the distance.
    EXPECT_FLOAT_EQ(ROIData::distanceToRay(Vec3(3, 4, 0), above(0, 0), Vec3(0, 0, -7)), 5.0f);
}

TEST_F(ROIDataTest, CircleTouchesTakeTheCentreInsideHalfTheRadiusAndTurnTheRim)
{
    // nearestPoint changes the circle as well as reading it, so the calls below build on each
    // other and their order matters.
    ROICircle* circle = ROICircle::create();
    circle->setPoint(0, Vec3(0, 0, 0));
    circle->setPoint(1, Vec3(10, 0, 0));
    float distance = -1.0f;
    int32_t index = -9;

    // The touch is 3 from the centre, within half the radius of 10, so the distance is reported as
    // 0 rather than 3.
    circle->nearestPoint(above(0, 3), kDown, distance, index);
    EXPECT_EQ(index, 0) << "inner half: the whole circle";
    EXPECT_FLOAT_EQ(distance, 0.0f);
    EXPECT_NEAR(circle->getPoint(1).x, 0.0f, 1e-5f);
    EXPECT_NEAR(circle->getPoint(1).y, 10.0f, 1e-5f) << "the rim turned towards the touch";

    // 7 from the centre is beyond the half radius of 5. The distance is to the circumference, 10 -
    // 7 = 3, not to the old rim point at (0, 10), which is over 12 away.
    circle->nearestPoint(above(-7, 0), kDown, distance, index);
    EXPECT_EQ(index, 1) << "outer half: the rim";
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_NEAR(circle->getPoint(1).x, -10.0f, 1e-5f);

    circle->nearestPoint(above(0, -14), kDown, distance, index);
    EXPECT_EQ(index, 1) << "outside: the rim";
    EXPECT_FLOAT_EQ(distance, 4.0f);

    // Read after the touch at (0, -14) has turned the rim, since the next touch must leave that
    // position as it is.
    const Vec3 rim = circle->getPoint(1);
    circle->nearestPoint(above(0.001f, 0), kDown, distance, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(circle->getPoint(1), rim) << "no direction at the centre: the rim stays";
    EXPECT_FLOAT_EQ(circle->getRadius(), 10.0f);
}

TEST_F(ROIDataTest, CopiesCarryEverythingAndAPolygonIsReplacedNotAppended)
{
    ROIPolygon* source = polygonOf({Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(3, 1, 0)});
    source->setGroupKey(0x1234u);
    source->setColor(cocos2d::Color4F::RED);
    source->setText("Area:1");
    source->setReserved(1, 77);
    // One vertex more than the source: appending would leave seven, and overwriting index by index
    // would leave the fourth behind.
    ROIPolygon* target = polygonOf({Vec3(9, 9, 9), Vec3(8, 8, 8), Vec3(7, 7, 7), Vec3(6, 6, 6)});
    // The copy goes from the object it is called on into the argument.
    source->copy(target);
    EXPECT_EQ(target->getVertices(), source->getVertices());
    EXPECT_EQ(target->getGroupKey(), 0x1234u);
    EXPECT_EQ(target->getColor(), cocos2d::Color4F::RED);
    EXPECT_EQ(target->getText(), "Area:1");
    EXPECT_EQ(target->getReserved(1), 77);

    ROICircle* circle = ROICircle::create();
    circle->setPoint(0, Vec3(1, 1, 0));
    // With the rim copied first, setting the centre from zero to (1, 1, 0) would push it on to (5,
    // 6, 0).
    circle->setPoint(1, Vec3(4, 5, 0));
    ROIData* copy = circle->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getKind(), ROIData::kCircle);
    EXPECT_EQ(copy->getPoint(0), Vec3(1, 1, 0));
    EXPECT_EQ(copy->getPoint(1), Vec3(4, 5, 0)) << "the rim is set after the centre moved it";
}

TEST_F(ROIDataTest, TheRegistryKeepsEachMeasurementOnceAndReleasesWhatItTakesOut)
{
    isROIManager* registry = isROIManager::getInstance();
    EXPECT_EQ(isROIManager::getInstance(), registry);
    ROIData* a = ROILine::create();
    ROIData* b = ROIPoint::create();
    // The test's own references keep both objects alive whatever the registry releases, so their
    // counts can still be read at the end.
    a->retain();
    b->retain();
    // Serves for b too, as both were created and retained alike.
    const unsigned int before = a->getReferenceCount();
    registry->addObject(a);
    registry->addObject(b);
    registry->addObject(a);
    registry->addObject(nullptr);
    EXPECT_EQ(registry->getObjectCount(), 2u) << "the same object twice is one entry";
    EXPECT_EQ(a->getReferenceCount(), before + 1);

    EXPECT_TRUE(registry->removeObject(a));
    EXPECT_FALSE(registry->removeObject(a)) << "nothing is released for what is not there";
    EXPECT_EQ(a->getReferenceCount(), before);
    EXPECT_EQ(registry->getObjects(), (std::vector<ROIData*>{b}));

    registry->removeAllObjects();
    EXPECT_EQ(registry->getObjectCount(), 0u);
    EXPECT_EQ(b->getReferenceCount(), before);
    // Puts an entry back so that destroying the registry has a reference to release.
    registry->addObject(b);
    isROIManager::destroyInstance();
    // getInstance would make a new registry here, so the check needs the getter that does not
    // create one.
    EXPECT_EQ(isROIManager::getInstanceIfExists(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), before) << "the exit lets go of every measurement";
    // Balances the two retains above; the pool's own references go when the director ends.
    a->release();
    b->release();
}
