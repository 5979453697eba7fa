/*
 * Checks the camera's geometry against numbers worked out by hand: its default pose, zoom, project
 * and unproject, pick rays, fitting and the response to impossible poses. Most tests take the 200
 * x 100 orthographic camera, where zoom 1 maps one world unit to one pixel. Each test builds its
 * own camera, so no state passes between them. A projection is set before anything is projected or
 * fitted, because the expected pixels and distances follow from the viewport and the near and far
 * planes.
 */
#include "isCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using cocos2d::Mat4;
using cocos2d::Vec2;
using cocos2d::Vec3;
using isImageSDK::isCamera;

namespace {

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An orthographic camera over a 200 x 100 viewport.
isCamera* orthographic()
{
    isCamera* camera = isCamera::create();
    camera->setProjection(60.0f, 200.0f, 100.0f, 1.0f, 1000.0f, Mat4::IDENTITY);
    return camera;
}

TEST(isCameraTest, ANewCameraLooksAlongZWithYDownTheScreen)
{
    isCamera* camera = orthographic();
    const auto& state = camera->getState();
    expectNear(state.eye, Vec3(0.0f, 0.0f, -1.0f));
    expectNear(state.viewDirection, Vec3(0.0f, 0.0f, 1.0f));
    expectNear(state.right, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(state.targetDistance, 1.0f);
    Vec3 window;
    camera->project(Vec3(1.0f, 1.0f, 0.0f), window);
    // Right of and below the centre (window y grows upwards).
    EXPECT_GT(window.x, 100.0f);
    EXPECT_LT(window.y, 50.0f);
}

TEST(isCameraTest, ZoomTwoShowsTwiceTheWorld)
{
    isCamera* camera = orthographic();
    Vec3 window;
    camera->project(Vec3(100.0f, 0.0f, 0.0f), window);
    // 100 units right of the centre is pixel 100 + 100 = 200 at zoom 1 and 100 + 100 / 2 = 150 at
    // zoom 2.
    EXPECT_NEAR(window.x, 200.0f, 1e-3f);
    camera->setZoom(2.0f);
    camera->project(Vec3(100.0f, 0.0f, 0.0f), window);
    EXPECT_NEAR(window.x, 150.0f, 1e-3f);
    EXPECT_FLOAT_EQ(camera->getState().zoom, 2.0f);
}

TEST(isCameraTest, MovingTheEyeKeepsTheTarget)
{
    isCamera* camera = orthographic();
    camera->setPosition3D(Vec3(3.0f, 0.0f, -4.0f));
    const auto& state = camera->getState();
    // The eye moves to (3, 0, -4) while the target stays at the origin: the distance is 5 and the
    // direction (-3, 0, 4) / 5.
    expectNear(state.target, Vec3(0.0f, 0.0f, 0.0f));
    expectNear(state.viewDirection, Vec3(-0.6f, 0.0f, 0.8f));
    EXPECT_NEAR(state.targetDistance, 5.0f, 1e-5f);
    EXPECT_TRUE(camera->isChangedForRenderer());
}

TEST(isCameraTest, UnprojectUndoesProjectInBothKinds)
{
    for (const bool perspective : {false, true}) {
        isCamera* camera = isCamera::create();
        camera->setPerspective(perspective);
        camera->setProjection(45.0f, 300.0f, 200.0f, 1.0f, 500.0f, Mat4::IDENTITY);
        camera->moveTo(Vec3(10.0f, -40.0f, 20.0f), Vec3(5.0f, 5.0f, 5.0f), Vec3(0.0f, 0.0f, 1.0f));
        const Vec3 world(7.0f, 2.0f, 9.0f);
        Vec3 window;
        Vec3 back;
        camera->project(world, window);
        camera->unproject(window, back);
        expectNear(back, world, 1e-2f);
        // The additional projection moves the picture on screen, not project.
        Mat4 shifted;
        // Applied in clip space, a shift of 0.5 would be 75 pixels across this 300-pixel viewport,
        // far beyond the tolerance below, so a shift leaking into project would show.
        Mat4::createTranslation(0.5f, 0.0f, 0.0f, &shifted);
        camera->setProjection(45.0f, 300.0f, 200.0f, 1.0f, 500.0f, shifted);
        Vec3 again;
        camera->project(world, again);
        expectNear(again, window, 1e-3f);
        EXPECT_EQ(camera->getAdditionalProjection(), shifted);
    }
}

TEST(isCameraTest, APickRayRunsFromTheNearPlaneIntoTheScene)
{
    isCamera* camera = orthographic();
    Vec3 origin;
    Vec3 direction;
    camera->getPickRay(Vec2(100.0f, 50.0f), origin, direction);
    // The eye is at z = -1 and the near plane 1 unit ahead, so the ray for the viewport's centre
    // starts at z = 0.
    expectNear(origin, Vec3(0.0f, 0.0f, 0.0f));
    expectNear(direction, Vec3(0.0f, 0.0f, 1.0f));
}

TEST(isCameraTest, ZoomToFit)
{
    isCamera* camera = isCamera::create();
    camera->setProjection(60.0f, 200.0f, 200.0f, 1.0f, 1000.0f, Mat4::IDENTITY);
    const Vec3 quad[4] = {{-50, -25, 0}, {50, -25, 0}, {50, 25, 0}, {-50, 25, 0}};
    // The quad needs 100 / 200 = 0.5 for its width and 50 / 200 = 0.25 for its height; the larger
    // wins, so that both fit.
    EXPECT_FLOAT_EQ(camera->getZoomToFit(quad), 0.5f);
    const Vec3 thin[4] = {{-0.2f, -25, 0}, {0.2f, -25, 0}, {0.2f, 25, 0}, {-0.2f, 25, 0}};
    // Too narrow a quad gives the neutral zoom 1, even though its height alone would ask for 0.25.
    // A perspective camera also gives 1.
    EXPECT_FLOAT_EQ(camera->getZoomToFit(thin), 1.0f);
    camera->setPerspective(true);
    EXPECT_FLOAT_EQ(camera->getZoomToFit(quad), 1.0f);
}

TEST(isCameraTest, DistanceToFitStaysBetweenTheNearAndFarPlanes)
{
    isCamera* camera = isCamera::create();
    camera->setPerspective(true);
    camera->setProjection(60.0f, 200.0f, 200.0f, 10.0f, 100.0f, Mat4::IDENTITY);
    const Vec3 huge[4] = {{-5000, -5000, 0}, {5000, -5000, 0}, {5000, 5000, 0}, {-5000, 5000, 0}};
    const Vec3 tiny[4] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
    const Vec3 fitting[4] = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}};
    // Results are held one unit inside the planes: far 100 - 1 = 99 and near 10 + 1 = 11.
    EXPECT_FLOAT_EQ(camera->getDistanceToFit(huge), 99.0f);
    EXPECT_FLOAT_EQ(camera->getDistanceToFit(tiny), 11.0f);
    // Half the quad's height over the tangent of half the 60 degree angle, about 34.64, which lies
    // within the limits.
    EXPECT_NEAR(camera->getDistanceToFit(fitting), 20.0f / std::tan(30.0f / 180.0f * 3.1415925f), 1e-3f);
    camera->setPerspective(false);
    // Without perspective the distance does not change the size, so the middle of the planes is
    // used: (10 + 100) / 2.
    EXPECT_FLOAT_EQ(camera->getDistanceToFit(fitting), 55.0f);
}

TEST(isCameraTest, ProjectToFocalPlaneMovesAlongTheView)
{
    isCamera* camera = orthographic();
    Vec3 result;
    camera->projectToFocalPlane(result, Vec3(3.0f, 4.0f, 12.0f));
    // The view runs along +z and the focal plane holds the target at z = 0, so z drops to 0 while
    // x and y stay.
    expectNear(result, Vec3(3.0f, 4.0f, 0.0f));
}

TEST(isCameraTest, ADegenerateLookAtKeepsThePreviousView)
{
    isCamera* camera = orthographic();
    camera->moveTo(Vec3(0.0f, -10.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    // A copy, not a reference, so the three rejected calls below cannot alter what the result is
    // compared with.
    const auto before = camera->getState();
    const Mat4 viewBefore = camera->getViewMatrix();

    camera->lookAt(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)); // up along the view
    camera->setPosition3D(Vec3(0.0f, 0.0f, 0.0f));                  // eye on the target
    camera->moveTo(Vec3(1.0f, 1.0f, 1.0f), Vec3(1.0f, 1.0f, 1.0f), Vec3(0.0f, 0.0f, 1.0f));

    const auto& after = camera->getState();
    expectNear(after.eye, before.eye, 0.0f);
    expectNear(after.viewDirection, before.viewDirection, 0.0f);
    EXPECT_EQ(camera->getPosition3D(), before.eye);
    const Mat4 view = camera->getViewMatrix();
    for (float v : view.m) {
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(view, viewBefore);
}

TEST(isCameraTest, TheLookAtViewIsTheInverseOfTheFrame)
{
    isCamera* camera = orthographic();
    camera->setUseLookAtView(true);
    camera->moveTo(Vec3(0.0f, -10.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    Vec3 target(0.0f, 0.0f, 0.0f);
    camera->getViewMatrix().transformPoint(&target);
    // The target lies straight ahead: down the camera's -z.
    expectNear(target, Vec3(0.0f, 0.0f, -10.0f));
}

} // namespace
