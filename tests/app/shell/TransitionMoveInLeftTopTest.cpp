/*
 * Steps a director without a window through a pushed transition, checking the incoming scene's
 * place at the start, on the way and at the end, and that no transition is made without a scene.
 */
#include "TransitionMoveInLeftTop.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"

#include "2d/Scene.h"

#include <gtest/gtest.h>

namespace {

TEST(TransitionMoveInLeftTopTest, IncomingSceneSlidesFromLeftTopToTheOrigin)
{
    testing_support::HeadlessDirector frames(cocos2d::Size(800, 600));
    cocos2d::Director* director = frames.director();
    cocos2d::Scene* first = cocos2d::Scene::create();
    director->runWithScene(first);
    frames.step();

    cocos2d::Scene* incoming = cocos2d::Scene::create();
    TransitionMoveInLeftTop* transition = TransitionMoveInLeftTop::create(0.5f, incoming);
    ASSERT_NE(transition, nullptr);
    director->pushScene(transition);
    frames.step();
    EXPECT_EQ(director->getRunningScene(), transition);
    // One window width to the left and one height up: 800 by 600 gives (-800, 600).
    EXPECT_EQ(incoming->getPosition(), cocos2d::Vec2(-800.0f, 600.0f));

    // Few enough frames to stay within the half second, so the scene is still on its way.
    frames.step(10);
    EXPECT_GT(incoming->getPositionX(), -800.0f);
    EXPECT_LT(incoming->getPositionY(), 600.0f);
    EXPECT_GT(incoming->getPositionY(), 0.0f) << "moves down while it moves right";

    ASSERT_TRUE(frames.runUntil([&] { return director->getRunningScene() == incoming; }, 120,
                                "the incoming scene to take the stage"));
    EXPECT_EQ(incoming->getPosition(), cocos2d::Vec2::ZERO);
    // The first scene stays below, and the incoming one has taken the transition's place on the
    // stack.
    EXPECT_EQ(director->getSceneCount(), 2);
}

TEST(TransitionMoveInLeftTopTest, NoSceneNoTransition)
{
    testing_support::HeadlessDirector frames;
    testing_support::LogCapture log;
    EXPECT_EQ(TransitionMoveInLeftTop::create(0.5f, nullptr), nullptr);
}

} // namespace
