// test-labels: threads gl
#include "CaptureListFixture.h"

using namespace capturetest;

// The tests here put captures and DICOM files in place, build the list with makeList, look rows up
// by file or kind and step the loop by hand until the cells show their pictures. A DICOM row's
// picture is a PNG that a converter thread writes under a partial name first, so the tests follow
// it from outside through pngWatch, the files on disk, the log and the pixels of the drawn frame.
// Only the main thread steps the loop, which is why results are waited for and not read straight
// after a request.
class captureThumbnailsTest : public CaptureListFixture
{
};

// ---- Thumbnails -------------------------------------------------------------------------

TEST_F(captureThumbnailsTest, AMissingThumbnailIsMadeOnceAndThenShown)
{
    // Holds the converter at its PNG write so the half-made state can be checked at leisure.
    // pngWatch keeps a pointer to this local, so the converter has to be done with it before the
    // test returns.
    testing_support::Gate gate;
    {
        // Set under the lock because the converter thread uses pngWatch too, and before makeList
        // so that the conversion it starts meets the gate.
        std::lock_guard<std::mutex> guard(pngWatch.lock);
        pngWatch.gate = &gate;
    }
    const std::string file = addDicom(generated("wide.dcm"), "held.dcm");
    const std::string png = captureThumbnails::thumbnailPathFor(file);
    const std::string partial = png + captureThumbnails::kPartialSuffix;
    makeList();
    const int index = indexOfImage(file);
    ASSERT_GE(index, 0);
    // Without this wait the redraws below could run before the converter had reached its file, and
    // would prove nothing.
    ASSERT_TRUE(loop.waitUntil([&] { return pngWatch.count(partial) == 1; }, 20000, "the conversion to start"));
    // A redraw gives the list another chance to ask for the thumbnail; a request for a file
    // already being converted must not start a second conversion.
    for (int i = 0; i < 5; ++i) {
        view()->refreshRowSize(index);
        loop.step();
        EXPECT_FALSE(std::filesystem::exists(png)) << "the thumbnail's name appears only when it is whole";
    }
    EXPECT_TRUE(captureThumbnails::getInstance().isRunning(file));
    EXPECT_EQ(pngWatch.total(), 1) << "one conversion while the cell was redrawn five times";
    EXPECT_EQ(dcmSDK::dcmLibrary::userCount(), 1) << "the exit would wait for the converter";
    gate.open();
    EXPECT_TRUE(testing_support::eventually([] { return dcmSDK::dcmLibrary::userCount() == 0; },
                                            "the converter to let the library go"));
    ASSERT_TRUE(loop.waitUntil([&] { return showsTexture(index, png); }, 20000, "the cell to show the thumbnail"));
    EXPECT_EQ(pngWatch.total(), 1);
    EXPECT_FALSE(std::filesystem::exists(partial));

    // The PNG's own pixels: white above, black below, at its proportions.
    NSUI::NSTableViewCell* cell = view()->cellAtIndex(index);
    const cocos2d::Rect box = thumbnailOnScreen(cell);
    EXPECT_NEAR(box.size.width / box.size.height, 2.0f, 0.02f);
    std::unique_ptr<cocos2d::Image> frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    const int cx = static_cast<int>(box.getMidX());
    // World y grows upwards, so getMaxY is the picture's top edge. Sampling 5 inside it avoids
    // blended border pixels, and white here with black at the bottom rules out an upside-down
    // picture.
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, cx, static_cast<int>(box.getMaxY() - 5)),
                             Color4B(255, 255, 255, 255)),
              30);
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, cx, static_cast<int>(box.getMinY() + 5)),
                             Color4B(0, 0, 0, 255)),
              30);
}

TEST_F(captureThumbnailsTest, AFileTheLibraryRefusesKeepsTheWaitingPictureAndIsTriedOnce)
{
    std::filesystem::create_directories(favoriteFolder());
    const std::string refused = temp() + "/refused.dcm";
    std::ofstream(refused) << "not a DICOM file";
    const std::string file = addDicom(refused, "refused.dcm");
    makeList();
    const int index = indexOfImage(file);
    ASSERT_GE(index, 0);
    // The failure has to be recorded before the redraws, so that they test a remembered failure
    // and not a conversion still running.
    ASSERT_TRUE(loop.waitUntil([&] { return captureThumbnails::getInstance().hasFailed(file); }, 20000,
                               "the conversion to fail"));
    for (int i = 0; i < 5; ++i) {
        view()->refreshRowSize(index);
        loop.step();
    }
    const std::string waiting = cocos2d::FileUtils::getInstance()->fullPathForFilename(captureList::kWaitingPicture);
    EXPECT_TRUE(showsTexture(index, waiting));
    EXPECT_EQ(logCount("capture thumbnail of " + file), 1) << "tried once in this run";
    EXPECT_FALSE(std::filesystem::exists(captureThumbnails::thumbnailPathFor(file)));
}

TEST_F(captureThumbnailsTest, ThumbnailsKeepTheirProportionsOnScreen)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    addCapture(Color3B(30, 200, 30), 200, 400);
    const std::string wide = addDicom(generated("wide.dcm"), "wide.dcm");
    const std::string tall = addDicom(generated("tall.dcm"), "tall.dcm");
    makeList();
    struct Expected
    {
        int index;
        float ratio;
    };
    const std::vector<Expected> expected = {
        {indexOfKind(Kind::CAPTURE, 0), 2.0f},
        {indexOfKind(Kind::CAPTURE, 1), 0.5f},
        {indexOfImage(wide), 2.0f},
        {indexOfImage(tall), 0.5f},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        ASSERT_GE(e.index, 0);
        // A DICOM row's image is the source file, so its texture comes from the converted PNG; a
        // capture is its own picture.
        const std::string picture =
            row(e.index)->kind == Kind::DICOM ? captureThumbnails::thumbnailPathFor(row(e.index)->image)
                                              : row(e.index)->image;
        ASSERT_NE(showRow(e.index), nullptr);
        ASSERT_TRUE(loop.waitUntil([&] { return showsTexture(e.index, picture); }, 20000, "the thumbnail"));
        NSUI::NSTableViewCell* cell = view()->cellAtIndex(e.index);
        const cocos2d::Rect box = thumbnailOnScreen(cell);
        EXPECT_NEAR(box.size.width / box.size.height, e.ratio, 0.02f);
        // Measured on screen too, inside the item's row: the run of the
        // picture's top colour across, and of anything but the list's ground
        // down its left part (clear of the DICOM badge).
        std::unique_ptr<cocos2d::Image> frame = loop.drawAndRead();
        ASSERT_NE(frame, nullptr);
        const Vec2 rowBottom = cell->convertToWorldSpace(Vec2::ZERO);
        const int topY = static_cast<int>(box.getMaxY() - 3);
        const int leftX = static_cast<int>(box.getMinX() + 3);
        const Color4B ground = OffscreenDirector::pixelAt(*frame, 3, topY);
        const Color4B inside = OffscreenDirector::pixelAt(*frame, static_cast<int>(box.getMidX()), topY);
        // The scan across stops short of the check box, whose pixels could otherwise count towards
        // the width.
        const int checkBoxLeft = static_cast<int>(kListSize.width) - captureList::kSideMargin - list->getCheckBoxSpace();
        int across = 0;
        for (int x = 0; x < checkBoxLeft; ++x) {
            across += colourDistance(OffscreenDirector::pixelAt(*frame, x, topY), inside) < 40 ? 1 : 0;
        }
        // Height is counted against the ground, because the generated picture is white above and
        // black below and its top colour would cover only half of it.
        int down = 0;
        for (int y = static_cast<int>(rowBottom.y); y < static_cast<int>(rowBottom.y + cell->getSize().height); ++y) {
            down += colourDistance(OffscreenDirector::pixelAt(*frame, leftX, y), ground) >= 40 ? 1 : 0;
        }
        // Whole pixels make this coarser than the box's own ratio: 101 across by 50 down gives
        // 2.02 for a true 2.0, hence 0.1 and not 0.02.
        EXPECT_NEAR(static_cast<float>(across) / static_cast<float>(down), e.ratio, 0.1f);
    }
}
