// The image actor on in-memory series and volumes: slice paging and its
// texts, orientations, the oblique plane, window and level, side labels and
// the pixel read-out. Pixel arrival from a real series reader is in
// isActorImageLoadingTest.cpp, what reaches the screen in
// isActorImageDrawTest.cpp.
#include "isActorImage.h"

#include "ImageActorFixture.h"

#include "isClut.h"
#include "isImagePlane.h"
#include "isImageReslice2D.h"
#include "isImageSlice.h"
#include "isNodeImage.h"
#include "isRenderWindow.h"

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using isImageSDK::isActorImage;
using isImageSDK::isImageData;
using isImageSDK::isRenderWindow;
using namespace imageactor;

namespace {

// The recorder listens for these ids and no others, so every "posts nothing" check in the tests
// speaks for this list alone. A new post of the actor goes unnoticed here until its id is added.
const std::vector<unsigned int> kActorPosts = {
    NSUI::CMD_OVERLAY_WW_WL,         NSUI::CMD_SLICE_COUNT_TEXT,    NSUI::CMD_OVERLAY_POSITION,
    NSUI::CMD_OVERLAY_THICKNESS,     NSUI::CMD_SLICE_INDEX_CHANGED, NSUI::CMD_SLICE_ORIENT_CHANGED,
    NSUI::CMD_OVERLAY_ROI_TEXT,
};

// Each test gets its own window, with one actor attached to it and a recorder that listens in the
// window's scope. Posts are queued, so a test must run deliver() before it reads the recorder.
// State kept by the actor itself, such as the slice index or the side label, can be read right
// after the call.
class isActorImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scene has to be running before the window is made and added to it. The step makes
        // the director take up the scene passed to runWithScene.
        scene = cocos2d::Scene::create();
        cocos2d::Director::getInstance()->runWithScene(scene);
        frames.step();
        window = isRenderWindow::create();
        window->setContentSize(cocos2d::Size(256, 256));
        scene->addChild(window);
        actor = isActorImage::create();
        // The object from create() is left to the autorelease pool, which lets go of it at the end
        // of a frame. The test steps frames, so it needs its own reference, given back in
        // TearDown.
        actor->retain();
        actor->attachToWindow(window);
        // A plain new starts with one reference, which TearDown gives back through release().
        recorder = new Recorder();
        recorder->listen(kActorPosts, window);
        // Runs the posts of the set-up through the queue, so they are not still waiting when a
        // test begins. Tests that compare whole lists of texts also clear the recorder first.
        deliver(frames, kQueueFrames);
    }
    // The test's references go first, then the window with the scene's children, and the step lets
    // the director finish with them. The notification centre is shared by the process, so it is
    // destroyed last to keep one test's observers and queued posts out of the next.
    void TearDown() override
    {
        recorder->release();
        actor->release();
        scene->removeAllChildren();
        frames.step();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // Forgets what was heard, runs the step, lets the queue deliver and returns the texts posted
    // under one id. The recorder keeps what it heard under the other ids too, so a following check
    // on recorder->heard covers the whole list for the same step.
    std::vector<std::string> heardAfter(const std::function<void()>& step, unsigned int id)
    {
        recorder->heard.clear();
        step();
        deliver(frames, kQueueFrames);
        return recorder->texts(id);
    }

    // A member is constructed before SetUp runs and, being declared first, before the pointers
    // below. The director therefore exists when the first scene is created.
    testing_support::HeadlessDirector frames{cocos2d::Size(640, 480)};
    cocos2d::Scene* scene = nullptr;
    isRenderWindow* window = nullptr;
    isActorImage* actor = nullptr;
    Recorder* recorder = nullptr;
};

} // namespace

TEST_F(isActorImageTest, InitBuildsThePipelineAndShowsNothingWithoutData)
{
    ASSERT_NE(actor->getImageNode(), nullptr);
    // The image node reads from the slice filter and colours through the actor's own table. The
    // tests below can therefore look at the filter or the table and know that it is the one being
    // drawn.
    EXPECT_EQ(actor->getImageNode()->getSource(), actor->getSliceFilter());
    EXPECT_EQ(actor->getImageNode()->getClut(), actor->getClut());
    EXPECT_EQ(actor->getSceneNodes().size(), 1u);
    EXPECT_EQ(actor->getClut()->getNotifyScope(), window) << "the table's 9072 posts go to the window's scope";
    EXPECT_EQ(actor->getImageNode()->getScope(), window);
    EXPECT_FLOAT_EQ(actor->getSlabThickness(), 1.0f);
    EXPECT_EQ(actor->getResliceMode(), 1);
    EXPECT_TRUE(actor->isPlaneMode());

    // Index 0 would be the first slice of any series, but without data there is nothing to show,
    // so the actor and its image node both stay hidden.
    actor->setSliceIndex(0);
    EXPECT_FALSE(actor->isVisible());
    EXPECT_FALSE(actor->getImageNode()->isVisible());
    EXPECT_EQ(actor->getCurrentSlice(), nullptr);
    EXPECT_EQ(actor->getSliceInfo(), nullptr);
    float value = -1.0f;
    EXPECT_EQ(actor->getPixelValue(cocos2d::Vec3::ZERO, value), 0);
    // These calls need data to work on. Without it they must return without touching the state, so
    // the orientation is still 0 although 1 was asked for.
    actor->setOrientation(1);
    actor->resetView();
    actor->adjustWindow(5.0f, 5.0f);
    EXPECT_EQ(actor->getOrientation(), 0) << "nothing changes without data";
    EXPECT_TRUE(heardAfter([&]() { actor->postOverlayTexts(); }, NSUI::CMD_OVERLAY_WW_WL).empty());
}

// One table over the image data: what setImageData and the operations
// after it post and leave behind.
TEST_F(isActorImageTest, SlicePagingPostsIndexAndCountAndTheSameDataAgainPostsNothing)
{
    // One slice at -12.34 mm is enough to see every text. The index is counted from 0 in the actor
    // and from 1 in the posts, so slice 0 of 1 is announced as index 1, count 1, and orientation 0
    // as 1.
    SliceSpec only;
    only.where = axialAt(-12.34f);
    Owned<isImageData> one = makeSeries({only});
    recorder->heard.clear();
    actor->setImageData(one.get());
    deliver(frames, kQueueFrames);
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_COUNT_TEXT),
              (std::vector<std::string>{"{\"index\":\"1\",\"count\":\"1\"}"}));
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_INDEX_CHANGED), (std::vector<std::string>{"{\"index\":\"1\"}"}));
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_ORIENT_CHANGED), (std::vector<std::string>{"{\"orient\":\"1\"}"}));
    EXPECT_EQ(recorder->texts(NSUI::CMD_OVERLAY_POSITION), (std::vector<std::string>{"I:12.3mm"}));
    // The window may be announced more than once while the data is taken over, so only the last
    // text is compared with the default of 400/40.
    ASSERT_FALSE(recorder->of(NSUI::CMD_OVERLAY_WW_WL).empty()) << "the default window is announced";
    EXPECT_EQ(recorder->of(NSUI::CMD_OVERLAY_WW_WL).back().text, "{\"ww\":\"400\",\"wl\":\"40\"}");
    EXPECT_EQ(recorder->of(NSUI::CMD_SLICE_COUNT_TEXT)[0].sender, actor);
    EXPECT_EQ(actor->getSliceIndex(), 0);
    EXPECT_TRUE(actor->isVisible());
    EXPECT_EQ(actor->getSideLabel(), "I:12.3mm");

    // heardAfter looks at one id, but the recorder still holds everything from that step. The next
    // check uses this to show that the other ids were silent as well.
    EXPECT_TRUE(heardAfter([&]() { actor->setImageData(one.get()); }, NSUI::CMD_SLICE_ORIENT_CHANGED).empty());
    EXPECT_TRUE(recorder->heard.empty()) << "the same data again posts nothing";

    // Outside the slices: hidden, nothing posted, the index kept for the pane.
    EXPECT_TRUE(heardAfter([&]() { actor->setSliceIndex(1); }, NSUI::CMD_SLICE_COUNT_TEXT).empty());
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_FALSE(actor->isVisible());
    EXPECT_FALSE(actor->isSliceIndexValid());
    // An index outside the slices only hides the actor. A valid index brings the picture back
    // without the data being set again.
    actor->setSliceIndex(0);
    EXPECT_TRUE(actor->isVisible());

    // No data: the orientation text alone, and the actor hides.
    EXPECT_EQ(heardAfter([&]() { actor->setImageData(nullptr); }, NSUI::CMD_SLICE_ORIENT_CHANGED),
              (std::vector<std::string>{"{\"orient\":\"1\"}"}));
    // Index 0 was valid a moment ago. With the data gone it no longer is, so the same call must
    // not show the actor.
    actor->setSliceIndex(0);
    EXPECT_FALSE(actor->isVisible());
}

TEST_F(isActorImageTest, AVolumeOpensAxiallyOnItsMiddleSliceAndASagittalPlaneIsOneVoxelDeep)
{
    // The three sizes differ and so do the three spacings, so a mixed-up axis gives a wrong index,
    // count or thickness instead of passing by chance.
    const int dims[3] = {6, 4, 5};
    const float spacing[3] = {0.5f, 0.75f, 2.0f};
    Owned<isImageData> volume = makeVolume(dims, spacing);
    ASSERT_NE(volume, nullptr);
    actor->setImageData(volume.get());
    deliver(frames, kQueueFrames);
    // The middle is the plane count halved in whole numbers: 5 / 2 = 2 here, posted as 3 of 5. In
    // the same way 6 planes open on 3 and 4 planes on 2.
    EXPECT_EQ(actor->getSliceIndex(), 2);
    EXPECT_FLOAT_EQ(actor->getSlabThickness(), 2.0f) << "the z spacing for the axial plane";
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_COUNT_TEXT).back(), "{\"index\":\"3\",\"count\":\"5\"}");
    EXPECT_EQ(actor->getSideLabel(), "S:4.0mm") << "slice 2 lies 2 x 2 mm above the first";

    recorder->heard.clear();
    // Orientation 1 is sagittal. It is posted counted from 1, so the text reads 2.
    actor->setOrientation(1);
    deliver(frames, kQueueFrames);
    EXPECT_EQ(actor->getOrientation(), 1);
    EXPECT_EQ(actor->getPlaneFilter()->getOrientation(), 1);
    EXPECT_EQ(actor->getSliceIndex(), 3) << "the middle of 6 planes across x";
    EXPECT_FLOAT_EQ(actor->getSlabThickness(), 0.5f) << "the x spacing";
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_ORIENT_CHANGED), (std::vector<std::string>{"{\"orient\":\"2\"}"}));
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_COUNT_TEXT).back(), "{\"index\":\"4\",\"count\":\"6\"}");
    // The thickness travels as the notification's float value and not as text, so it is read from
    // the record itself.
    ASSERT_FALSE(recorder->of(NSUI::CMD_OVERLAY_THICKNESS).empty());
    EXPECT_FLOAT_EQ(recorder->of(NSUI::CMD_OVERLAY_THICKNESS).back().floatValue, 0.5f);
    // Sagittal planes are counted from the high end of x: plane 3 is column 2.
    isImageSDK::isSliceInfo* slice = actor->getCurrentSlice();
    ASSERT_NE(slice, nullptr);
    // A sagittal plane runs along z and y: its width is the 5 voxels of z and its height the 4
    // voxels of y.
    EXPECT_EQ(slice->width, 5);
    EXPECT_EQ(slice->height, 4);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(slice->pixels)[0], 2) << "voxel (2, 0, 0)";
    // Column 2 lies 2 x 0.5 = 1.0 mm towards the patient's left. Counting from the low end of x
    // would give column 3 and 1.5 mm.
    EXPECT_EQ(actor->getSideLabel(), "L:1.0mm");

    // Coronal planes are counted from the low end of y, unlike the sagittal ones: the middle of 4
    // planes is 2, and 2 x 0.75 = 1.5 mm towards posterior. Counted from the high end it would be
    // row 1 and 0.75 mm.
    actor->setOrientation(2);
    EXPECT_EQ(actor->getSliceIndex(), 2);
    EXPECT_FLOAT_EQ(actor->getSlabThickness(), 0.75f);
    EXPECT_EQ(actor->getSideLabel(), "P:1.5mm");

    recorder->heard.clear();
    actor->resetView();
    deliver(frames, kQueueFrames);
    EXPECT_EQ(actor->getOrientation(), 0);
    EXPECT_EQ(actor->getSliceIndex(), 2);
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_ORIENT_CHANGED), (std::vector<std::string>{"{\"orient\":\"1\"}"}));

    // The point is in world coordinates, where y runs towards the head, so in the axial view its y
    // picks the slice: 8 / 2 = 4, the last of the 5 slices.
    actor->setSliceFromPoint(0.0f, 8.0f, 0.0f);
    EXPECT_EQ(actor->getSliceIndex(), 4) << "8 mm above the first slice, 2 mm apart";
}

TEST_F(isActorImageTest, AnObliquePlaneLeavesSlicePagingAloneUntilAnOrientationReturns)
{
    const int dims[3] = {6, 4, 5};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    Owned<isImageData> volume = makeVolume(dims, spacing);
    actor->setImageData(volume.get());
    deliver(frames, kQueueFrames);
    // The index from before the oblique plane is remembered here because the actor must hold on to
    // it all the while, ready for the way back.
    const int before = actor->getSliceIndex();

    recorder->heard.clear();
    // The volume's own matrix will do as a plane, since the test looks at the change of mode and
    // filter and not at the resliced picture.
    cocos2d::Mat4 plane = volume->getImageToWorld();
    actor->setObliqueMatrix(plane);
    deliver(frames, kQueueFrames);
    EXPECT_FALSE(actor->isPlaneMode());
    EXPECT_TRUE(actor->isVisible());
    // While the plane is oblique, the slice index does not decide whether the picture shows, so it
    // counts as valid. The pane is told index -1 of 0, which says that there are no slices to page
    // through.
    EXPECT_TRUE(actor->isSliceIndexValid());
    EXPECT_EQ(recorder->texts(NSUI::CMD_SLICE_COUNT_TEXT),
              (std::vector<std::string>{"{\"index\":\"-1\",\"count\":\"0\"}"}));
    // Going oblique swaps the slice filter's input from the plane filter to the reslice filter.
    // The image node keeps its source and needs no change.
    EXPECT_EQ(actor->getSliceFilter()->getInput(), actor->getResliceFilter()->getOutputData());
    EXPECT_NE(actor->getCurrentSlice(), nullptr);

    // Index 5 lies outside the slices 0 to 4 and would hide the actor in plane mode. Here it must
    // be ignored altogether: not posted and not stored.
    EXPECT_TRUE(heardAfter([&]() { actor->setSliceIndex(5); }, NSUI::CMD_SLICE_COUNT_TEXT).empty());
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_EQ(actor->getSliceIndex(), before);
    // In plane mode this point would pick slice 3, as the slices are 1 mm apart, while the pane
    // was on slice 2. An unchanged index therefore shows that the call was ignored.
    actor->setSliceFromPoint(0.0f, 3.0f, 0.0f);
    EXPECT_EQ(actor->getSliceIndex(), before);

    // Orientation 0 was also the one in use before the oblique plane. setOrientation must not take
    // the same number as nothing to do, because it also has to put the plane filter back as the
    // input.
    actor->setOrientation(0);
    EXPECT_TRUE(actor->isPlaneMode());
    EXPECT_EQ(actor->getSliceFilter()->getInput(), actor->getPlaneFilter()->getOutputData());
    EXPECT_EQ(actor->getPlaneFilter()->getIndex(), before) << "back on the plane the pane was on";
}

TEST_F(isActorImageTest, DraggingTheWindowScalesByPixelTypeKeepsTheWidthAndThePetFloor)
{
    // A drag of dx changes the width and dy the centre, each multiplied by a step that depends on
    // the pixel type. PET data whose window starts at 0 follows a rule of its own.
    struct Case
    {
        const char* name;
        int pixelType;
        int modality;
        float width, centre;
        float dx, dy;
        float expectedWidth, expectedCentre;
    };
    // One unit of drag is 10 for 16-bit data (400 + 3 x 10 = 430), 1 for 8-bit data, and 200 for
    // the float window of width 1000. A width that would fall to 30 - 100 = -70 stops at 2. For
    // PET with centre - width / 2 = 0, dy alone counts: 1000 + 30 x 10 = 1300 and the width is
    // twice that; the centre stops at 2. With the lower edge at 450 the normal rule applies.
    const Case cases[] = {
        {"int16 CT", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_CT, 400, 40, 3, -2, 430, 20},
        {"uint16 MR", isImageSDK::IS_PIXEL_UINT16, isImageSDK::IS_MODALITY_MR, 400, 200, -5, 1, 350, 210},
        {"float", isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_MR, 1000, 500, 1, 0.5f, 1200, 600},
        {"uint8", isImageSDK::IS_PIXEL_UINT8, isImageSDK::IS_MODALITY_OTHER, 100, 50, 4, 2, 104, 52},
        {"width floor", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_CT, 30, 40, -10, 0, 2, 40},
        // The window starts at 0: its top moves, its lower edge stays at 0.
        {"PET at 0", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_PT, 2000, 1000, 7, 30, 2600, 1300},
        {"PET centre floor", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_PT, 100, 50, 0, -10, 4, 2},
        {"PET above 0", isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_PT, 100, 500, 2, 1, 120, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliceSpec spec;
        spec.pixelType = c.pixelType;
        spec.modality = c.modality;
        // The window stored with the slice is the one the actor starts from once the data is set,
        // so the drag below begins at these values.
        spec.windowWidth = c.width;
        spec.windowCenter = c.centre;
        Owned<isImageData> data = makeSeries({spec});
        actor->setImageData(data.get());
        actor->adjustWindow(c.dx, c.dy);
        EXPECT_FLOAT_EQ(actor->getClut()->getWindowWidth(), c.expectedWidth);
        EXPECT_FLOAT_EQ(actor->getClut()->getWindowCentre(), c.expectedCentre);
        // Taking the data away makes the next case a fresh start, so its drag begins at the window
        // of its own series and not at the result of this one.
        actor->setImageData(nullptr);
    }
}

TEST_F(isActorImageTest, OverlayTextsCarryTheWindowAsIntegersOrForFloatDataWithOneDecimal)
{
    SliceSpec spec;
    spec.pixelType = isImageSDK::IS_PIXEL_FLOAT32;
    spec.windowWidth = 2.5f;
    spec.windowCenter = 1.25f;
    Owned<isImageData> data = makeSeries({spec});
    actor->setImageData(data.get());
    EXPECT_FLOAT_EQ(actor->getClut()->getWindowWidth(), 2.5f) << "a float window stays a float";
    const auto texts = heardAfter([&]() { actor->postOverlayTexts(); }, NSUI::CMD_OVERLAY_WW_WL);
    ASSERT_FALSE(texts.empty());
    // 1.25 is exact in binary and lies halfway between two decimals. Printing it with one decimal
    // rounds to the even digit, which gives 1.2 and not 1.3.
    EXPECT_EQ(texts.back(), "{\"ww\":\"2.5\",\"wl\":\"1.2\"}");
    // The position post and getSideLabel() must give the same string, so a pane may use either of
    // them.
    EXPECT_EQ(recorder->texts(NSUI::CMD_OVERLAY_POSITION).back(), actor->getSideLabel());
    ASSERT_FALSE(recorder->of(NSUI::CMD_OVERLAY_THICKNESS).empty());
    EXPECT_FLOAT_EQ(recorder->of(NSUI::CMD_OVERLAY_THICKNESS).back().floatValue, 1.0f) << "a series is one slice deep";

    actor->setPostingEnabled(false);
    EXPECT_TRUE(heardAfter([&]() { actor->setSliceIndex(0); }, NSUI::CMD_SLICE_COUNT_TEXT).empty())
        << "no slice texts while posting is off";
}

// The side label reads the patient's own axes whatever posture the reader
// placed the slice by. Direction 2 (no Patient Position: placed head first
// supine) must read like head first, not swap S/I and L/R.
TEST_F(isActorImageTest, SideLabelsReadThePatientsAxesForEveryPosture)
{
    // Posture and direction stand twice in a row of the table: once inside the placement matrix
    // and once for the slice that carries it. The two must agree, or the label would be worked out
    // for a slice placed another way.
    struct Case
    {
        const char* name;
        cocos2d::Mat4 where;
        int posture, direction;
        std::string label;
    };
    using cocos2d::Vec3;
    // Positions are in patient axes: x grows to the left, y to posterior and z to the head, so x =
    // -20 reads R and y = -5.5 reads A. Exactly 0 takes I, and S needs a position above 0. As in
    // the window text, 7.25 is a tie and prints as 7.2.
    const Case cases[] = {
        {"axial below", axialAt(-12.34f), 0, 0, "I:12.3mm"},
        {"axial at 0", axialAt(0.0f), 0, 0, "I:0.0mm"},
        {"axial above", axialAt(7.25f), 0, 0, "S:7.2mm"},
        {"feet first prone", axialAt(-12.34f, 1, 1), 1, 1, "I:12.3mm"},
        {"decubitus left", axialAt(30.0f, 3, 0), 3, 0, "S:30.0mm"},
        {"no patient position", axialAt(-12.34f, 0, 2), 0, 2, "I:12.3mm"},
        {"no patient position, odd posture", axialAt(-12.34f, 3, 2), 3, 2, "I:12.3mm"},
        {"sagittal right", placed(Vec3(0, 1, 0), Vec3(0, 0, -1), Vec3(-20.0f, 0, 0)), 0, 0, "R:20.0mm"},
        {"sagittal left, feet first", placed(Vec3(0, 1, 0), Vec3(0, 0, -1), Vec3(20.0f, 0, 0), 0, 1), 0, 1,
         "L:20.0mm"},
        {"coronal anterior", placed(Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, -5.5f, 0)), 0, 0, "A:5.5mm"},
        {"coronal posterior", placed(Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 5.5f, 0)), 0, 0, "P:5.5mm"},
        // Named by its leading letters: turned in its plane, or tilted less than 45 degrees, still axial.
        {"turned in plane", placed(Vec3(0.7071f, 0.7071f, 0), Vec3(-0.7071f, 0.7071f, 0), Vec3(0, 0, 3)), 0, 0,
         "S:3.0mm"},
        {"tilted", placed(Vec3(1, 0, 0), Vec3(0, 0.8f, 0.6f), Vec3(0, 0, -4)), 0, 0, "I:4.0mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliceSpec spec;
        spec.where = c.where;
        spec.posture = c.posture;
        spec.direction = c.direction;
        Owned<isImageData> data = makeSeries({spec});
        actor->setImageData(data.get());
        // The label is worked out on request and does not come from a post, so no frame has to be
        // delivered before it is read.
        EXPECT_EQ(actor->getSideLabel(), c.label);
        actor->setImageData(nullptr);
    }
}

// Image Position is the first pixel's centre: pixel (c, r) covers c +- half
// a pixel. A point half a pixel (less a little) before the first column
// still reads it; a little more reads nothing, where truncation would have
// read column 0 up to a whole pixel before it.
TEST_F(isActorImageTest, PixelValuesRoundToTheNearestPixelCentreInsideTheSliceOnly)
{
    // Columns are 2 mm apart and rows 0.5 mm. The 4 x 3 pixels therefore cover x from -1 to 7 and
    // y from -0.25 to 1.25. The two spacings differ, so swapping them would move the edges and
    // fail the table.
    SliceSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.spacing[0] = 2.0f;
    spec.spacing[1] = 0.5f;
    spec.where = axialAt(0.0f);
    Owned<isImageData> data = makeSeries({spec});
    actor->setImageData(data.get());
    // The table gives points in the slice's own millimetres. They go through the slice's matrix
    // because getPixelValue takes world points and has to undo that same matrix.
    const cocos2d::Mat4 m = data->peekSlice(0)->sliceToWorld;
    auto world = [&](float x, float y) {
        cocos2d::Vec3 out;
        m.transformPoint(cocos2d::Vec3(x, y, 0.0f), &out);
        return out;
    };
    struct Case
    {
        const char* name;
        float x, y; // in the slice's millimetres
        int found;
        float value;
    };
    // Keeps the points clear of the exact edge, so that float rounding on the way to the world and
    // back cannot decide the result.
    const float e = 0.01f;
    // The expected values are row x 100 + column. At (4.4, 0.6) the pixel is 4.4 / 2 = 2.2, column
    // 2, and 0.6 / 0.5 = 1.2, row 1, which reads 102. At the left edge -0.99 / 2 = -0.495 rounds
    // to column 0, while -1.01 / 2 = -0.505 rounds to -1 and finds nothing.
    const Case cases[] = {
        {"first pixel's centre", 0.0f, 0.0f, 1, 0},
        {"left edge inside", -1.0f + e, 0.0f, 1, 0},
        {"left edge outside", -1.0f - e, 0.0f, 0, 0},
        {"right edge inside", 7.0f - e, 0.0f, 1, 3},
        {"right edge outside", 7.0f + e, 0.0f, 0, 0},
        {"top edge inside", 0.0f, -0.25f + e, 1, 0},
        {"top edge outside", 0.0f, -0.25f - e, 0, 0},
        {"bottom edge inside", 0.0f, 1.25f - e, 1, 200},
        {"bottom edge outside", 0.0f, 1.25f + e, 0, 0},
        {"row 1 column 2", 4.4f, 0.6f, 1, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float value = -1.0f;
        EXPECT_EQ(actor->getPixelValue(world(c.x, c.y), value), c.found);
        // The value has a meaning only when a pixel was found, so the other cases check the return
        // value alone.
        if (c.found == 1) {
            EXPECT_FLOAT_EQ(value, c.value);
        }
    }

    // The spacing is a divisor when a point is turned into a pixel, so these values must be
    // refused before they are used. Infinity is the sly one: 0 / infinity is 0, which would look
    // like a valid column.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE("spacing " + std::to_string(bad));
        SliceSpec broken = spec;
        broken.spacing[0] = bad;
        Owned<isImageData> odd = makeSeries({broken});
        actor->setImageData(odd.get());
        float value = -1.0f;
        EXPECT_EQ(actor->getPixelValue(world(0.0f, 0.0f), value), 0);
    }
}

TEST_F(isActorImageTest, SliceCentreAndCornersAreThoseOfTheCornerPixelsCentres)
{
    SliceSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.spacing[0] = 2.0f;
    spec.spacing[1] = 0.5f;
    spec.where = axialAt(5.0f);
    Owned<isImageData> data = makeSeries({spec});
    // Starts at a value that is neither zero nor a likely centre, so the check below proves that
    // getSliceCenter writes zero when there is no slice.
    cocos2d::Vec3 centre(9, 9, 9);
    actor->getSliceCenter(centre);
    EXPECT_EQ(centre, cocos2d::Vec3::ZERO) << "no slice without data";
    // Four corners of x, y and z each, 12 floats in all. The caller owns the array and it must
    // have room for all of them.
    float corners[12] = {};
    EXPECT_FALSE(actor->getSliceCorners(corners));
    actor->setImageData(data.get());
    actor->getSliceCenter(centre);
    ASSERT_TRUE(actor->getSliceCorners(corners));
    const cocos2d::Mat4 m = data->peekSlice(0)->sliceToWorld;
    auto world = [&](float x, float y) {
        cocos2d::Vec3 out;
        m.transformPoint(cocos2d::Vec3(x, y, 0.0f), &out);
        return out;
    };
    // The last pixel's centre lies at 3 x 2 = 6 mm across and 2 x 0.5 = 1 mm down, so the middle
    // is (3, 0.5). The outer edges of the pixels, half a pixel further out, play no part.
    const cocos2d::Vec3 expectedCentre = world(3.0f, 0.5f);
    EXPECT_NEAR(centre.distance(expectedCentre), 0.0f, 1e-4f);
    // The corners go round the slice: first row from first to last column, then last row from last
    // to first column. Callers that draw or fit the outline depend on this order.
    const cocos2d::Vec3 expected[4] = {world(0, 0), world(6, 0), world(6, 1), world(0, 1)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cocos2d::Vec3(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]).distance(expected[i]), 0.0f,
                    1e-4f)
            << "corner " << i;
    }
}

TEST_F(isActorImageTest, ColourTableAndCurveReachTheTableAndTheNode)
{
    SliceSpec spec;
    Owned<isImageData> data = makeSeries({spec});
    actor->setImageData(data.get());
    // The table is 256 entries of red, green and blue, one byte each. The loop below writes 768
    // bytes, so the constant must not be smaller than that.
    unsigned char rgb[isActorImage::kColorTableBytes];
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = static_cast<unsigned char>(i);
        rgb[i * 3 + 1] = static_cast<unsigned char>(255 - i);
        rgb[i * 3 + 2] = 7;
    }
    actor->setColorTable(rgb);
    const uint32_t* table = actor->getClut()->getColorTable();
    // An entry is packed with red in the top byte, then green, then blue, and a full alpha in the
    // lowest. Entry 0 is red 0, green 255, blue 7, hence 00 ff 07 ff. The three channels differ,
    // so a swapped order shows.
    EXPECT_EQ(table[0], 0x00ff07ffu);
    EXPECT_EQ(table[200], (200u << 24) | (55u << 16) | (7u << 8) | 0xffu);
    EXPECT_TRUE(actor->getImageNode()->isTextureDirty());

    actor->setClutCurve(isImageSDK::isClut::Curve::LOG);
    EXPECT_EQ(actor->getClut()->getCurve(), isImageSDK::isClut::Curve::LOG);
    EXPECT_TRUE(actor->getClut()->isDirty()) << "the node, which turned the table's own updates off, rebuilds it";
}

TEST_F(isActorImageTest, ResliceModeGoesToTheFilterInUse)
{
    const int dims[3] = {4, 4, 4};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    Owned<isImageData> volume = makeVolume(dims, spacing);
    actor->setImageData(volume.get());
    // Asking for the slice brings the filters up to date first. The modified flag at the end is
    // then the work of setResliceMode and not left over from setting the data.
    actor->getCurrentSlice();
    actor->setResliceMode(2);
    EXPECT_EQ(actor->getResliceMode(), 2);
    // The actor is in plane mode here, so the plane filter is the one in use. It must also be
    // marked as modified, or the old slab would stay on screen until something else changed.
    EXPECT_EQ(actor->getPlaneFilter()->getSlabMode(), 2);
    EXPECT_TRUE(actor->getPlaneFilter()->getDataModifiedFlag());
}
