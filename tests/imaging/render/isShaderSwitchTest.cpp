#include "isShaderSwitch.h"
#include "isNodeImageByShader.h"

#include "HeadlessDirector.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

using isImageSDK::isShaderSwitch;

TEST(isShaderSwitchTest, TheFirstSlowFrameTurnsItOffForGood)
{
    isShaderSwitch* s = isShaderSwitch::getInstance();
    s->reset(isShaderSwitch::Mode::AUTOMATIC);
    EXPECT_FALSE(s->reportFrameTime(0.3f)) << "0.3 s is not slower than 0.3 s";
    EXPECT_TRUE(s->isOn());
    EXPECT_TRUE(s->reportFrameTime(0.31f));
    EXPECT_FALSE(s->isOn());
    EXPECT_FALSE(s->reportFrameTime(1.0f)) << "only the frame that turned it off reports";
    EXPECT_FALSE(s->isOn());
    s->reset();
}

TEST(isShaderSwitchTest, APinnedModeIgnoresSlowFramesAndTheEnvironmentCanPinEither)
{
    isShaderSwitch* s = isShaderSwitch::getInstance();
    testing_support::ScopedEnvironment env;
    env.set(isShaderSwitch::kEnvironmentKey, "gpu");
    s->reset();
    EXPECT_EQ(s->getMode(), isShaderSwitch::Mode::PINNED_GPU);
    EXPECT_FALSE(s->reportFrameTime(5.0f));
    EXPECT_TRUE(s->isOn());
    env.set(isShaderSwitch::kEnvironmentKey, "cpu");
    s->reset();
    EXPECT_FALSE(s->isOn());
    env.set(isShaderSwitch::kEnvironmentKey, nullptr);
    s->reset();
    EXPECT_EQ(s->getMode(), isShaderSwitch::Mode::AUTOMATIC);
}

TEST(isShaderSwitchTest, WithoutAGlContextTheShaderNodeCannotBeMadeAndTheActorTakesTheProcessorNode)
{
    testing_support::HeadlessDirector frames;
    isShaderSwitch::getInstance()->reset(isShaderSwitch::Mode::AUTOMATIC);
    EXPECT_FALSE(isImageSDK::isNodeImageByShader::isShaderSupported());
    EXPECT_EQ(isImageSDK::isNodeImageByShader::create(), nullptr);
    // With the switch off the node is made, on the processor.
    isShaderSwitch::getInstance()->reset(isShaderSwitch::Mode::PINNED_CPU);
    isImageSDK::isNodeImageByShader* node = isImageSDK::isNodeImageByShader::create();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isCpuMode());
    EXPECT_EQ(node->getLutTexture(), 0u);
    isShaderSwitch::getInstance()->reset();
}
