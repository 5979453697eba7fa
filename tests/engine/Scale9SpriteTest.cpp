/*
 * Checks that loading a new image into an existing nine-slice sprite replaces the picture but not
 * the layout set on it, and that a failed load changes nothing.
 */
#include "ui/Scale9Sprite.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::LogCapture;
using testing_support::TestImageFiles;

namespace {

TEST(Scale9SpriteTest, SwitchingToAnotherFileKeepsInsetsAndSize)
{
    HeadlessDirector frames;
    TestImageFiles images;
    const std::string normal = images.writePng("editnormal.png", 60, 40);
    const std::string focused = images.writePng("editfocus.png", 64, 44);
    ui::Scale9Sprite* frame = ui::Scale9Sprite::create(Rect(20, 20, 10, 10), normal);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getContentSize(), Size(60, 40));
    // Differs from both image sizes, so a reset to the size of either file would be noticed below.
    frame->setContentSize(Size(300, 50));

    ASSERT_TRUE(frame->initWithFile(focused));
    EXPECT_EQ(frame->getFile(), focused);
    EXPECT_EQ(frame->getCapInsets(), Rect(20, 20, 10, 10));
    EXPECT_EQ(frame->getContentSize(), Size(300, 50));
    // Only the original size follows the new image.
    EXPECT_EQ(frame->getOriginalSize(), Size(64, 44));

    // Starts capturing just before the failing load, whose message has to name the file.
    LogCapture logs;
    EXPECT_FALSE(frame->initWithFile(images.folder() + "/missing.png"));
    EXPECT_EQ(frame->getFile(), focused) << "a file that cannot be loaded leaves the sprite as it was";
    EXPECT_TRUE(logs.contains("missing.png"));
}

} // namespace
