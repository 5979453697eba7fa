/*
 * Checks how the renderer's stack of scissor rectangles ends up on queued commands. Each test
 * pushes and pops rectangles around addCommand(), then calls render() and reads the recorded
 * commands in the order they were queued. A command keeps the clip that was in force when it was
 * added, whatever is popped before rendering.
 */
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace {

struct Queued
{
    CustomCommand command;
    explicit Queued(const void* owner) { command.setOwner(owner); }
};

} // namespace

TEST(RendererScissor, CommandsCarryTheRectangleInForceWhenQueuedAndNestedClipsIntersect)
{
    Renderer renderer;
    // Only the addresses matter: they serve as four distinct owners.
    int a = 0, b = 0, c = 0, d = 0;
    Queued outside(&a), outer(&b), inner(&c), afterPop(&d);

    renderer.addCommand(&outside.command);
    renderer.pushScissorRect(Rect(10, 20, 100, 50));
    renderer.addCommand(&outer.command);
    // Intersected with the outer clip, x runs from max(10, 60) = 60 to min(110, 160) = 110 and y
    // from max(20, 0) = 20 to min(70, 40) = 40, which gives (60, 20, 50, 20).
    renderer.pushScissorRect(Rect(60, 0, 100, 40));
    renderer.addCommand(&inner.command);
    renderer.popScissorRect();
    renderer.addCommand(&afterPop.command);
    renderer.popScissorRect();
    EXPECT_FALSE(renderer.isScissorActive());
    renderer.render();

    const auto& recorded = renderer.getRecordedCommands();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_FALSE(recorded[0].hasScissor);
    ASSERT_TRUE(recorded[1].hasScissor);
    EXPECT_TRUE(recorded[1].scissorRect.equals(Rect(10, 20, 100, 50)));
    ASSERT_TRUE(recorded[2].hasScissor);
    EXPECT_TRUE(recorded[2].scissorRect.equals(Rect(60, 20, 50, 20)));
    ASSERT_TRUE(recorded[3].hasScissor);
    EXPECT_TRUE(recorded[3].scissorRect.equals(Rect(10, 20, 100, 50)));
}

TEST(RendererScissor, DisjointNestedClipsLeaveAnEmptyRectangle)
{
    Renderer renderer;
    int owner = 0;
    Queued q(&owner);
    renderer.pushScissorRect(Rect(0, 0, 10, 10));
    renderer.pushScissorRect(Rect(50, 50, 10, 10));
    renderer.addCommand(&q.command);
    renderer.popScissorRect();
    renderer.popScissorRect();
    renderer.render();
    ASSERT_EQ(renderer.getRecordedCommands().size(), 1u);
    // An empty clip is still a clip: without the flag the command would count as unclipped.
    EXPECT_TRUE(renderer.getRecordedCommands()[0].hasScissor);
    EXPECT_EQ(renderer.getRecordedCommands()[0].scissorRect.size.width, 0.0f);
    EXPECT_EQ(renderer.getRecordedCommands()[0].scissorRect.size.height, 0.0f);
}
