// test-labels: threads
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "TestImageFiles.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using CocosDenshion::SimpleAudioEngine;
using testing_support::LogCapture;
using testing_support::ScopedEnvironment;
using testing_support::TestImageFiles;

namespace {

// Appends the low byte first whatever the host's byte order, as WAV requires: 22050 is 0x5622 and
// becomes 22 56 00 00.
void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The 16-bit counterpart of put32: 1000 is 0x03E8 and becomes E8 03.
void put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// A mono 16-bit 22050 Hz WAV holding one value for `seconds`.
std::string constantWav(int16_t value, double seconds)
{
    // For 0.2 seconds this is 4410 frames, or 8820 bytes of data.
    const uint32_t frames = static_cast<uint32_t>(22050 * seconds);
    std::string data;
    // The cast keeps the two's complement bits, so a negative value is stored correctly too.
    for (uint32_t i = 0; i < frames; ++i) put16(data, static_cast<uint16_t>(value));
    std::string wav = "RIFF";
    // The RIFF size counts what follows the field: 4 bytes of "WAVE", 24 of format chunk and 8 of
    // data header make 36, plus the samples. For 8820 bytes of data it is 8856.
    put32(wav, 36 + static_cast<uint32_t>(data.size()));
    wav += "WAVEfmt ";
    // Length of the format fields that follow, up to and including the bits per sample.
    put32(wav, 16);
    put16(wav, 1);     // PCM
    put16(wav, 1);     // mono
    put32(wav, 22050); // rate
    // Bytes per second, then bytes per frame (2) and bits per sample (16). The three must agree
    // with the rate and the single channel above.
    put32(wav, 22050 * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, static_cast<uint32_t>(data.size()));
    return wav + data;
}

// Reads headerless 16-bit samples in the host's byte order. A file that cannot be opened gives an
// empty vector, which then fails the callers' minimum counts.
std::vector<int16_t> samplesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof(s))) samples.push_back(s);
    return samples;
}

// The tolerance is inclusive and allows for rounding on the way through the mixer. The subtraction
// is done in int, so it cannot overflow.
size_t countNear(const std::vector<int16_t>& samples, int value, int tolerance)
{
    size_t n = 0;
    for (int16_t s : samples) {
        if (std::abs(s - value) <= tolerance) ++n;
    }
    return n;
}

class SimpleAudioEngineTest : public ::testing::Test
{
protected:
    // The engine is shared by the whole process, so it is ended even when a test stops early. This
    // runs before the fixture's members are destroyed, so the sound files still exist at that
    // point.
    void TearDown() override { SimpleAudioEngine::end(); }

    // Plays what `play` starts into a disk file and returns its samples.
    std::vector<int16_t> recordPlayback(const std::function<void()>& play)
    {
        const std::string out = files.folder() + "/out.raw";
        ScopedEnvironment environment;
        // Set before play() touches the engine, because SDL looks at these variables when audio is
        // opened. SDL's disk driver writes the raw output to the named file instead of a sound
        // card.
        environment.set("SDL_AUDIODRIVER", "disk");
        environment.set("SDL_DISKAUDIOFILE", out.c_str());
        play();
        // Bounded: the effects last 0.2 s and the disk driver runs in real time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (SimpleAudioEngine::getInstance()->getPlayingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. The
        // engine is still ended below.
        EXPECT_EQ(SimpleAudioEngine::getInstance()->getPlayingCount(), 0u) << "the effects never finished";
        // The engine is ended before the file is read, so the output is no longer being written.
        SimpleAudioEngine::end();
        return samplesOf(out);
    }

    TestImageFiles files;
};

} // namespace

// The WAV holds 4410 mono samples, so a count above 10000 relies on conversion to the device's
// format. At 44100 Hz in stereo, for example, 0.2 seconds are 17640 samples.
TEST_F(SimpleAudioEngineTest, APlayedEffectWritesItsSamples)
{
    const std::string ding = files.writeBytes("ding.wav", constantWav(1000, 0.2));
    const std::vector<int16_t> samples = recordPlayback([&] {
        SimpleAudioEngine::getInstance()->preloadEffect(ding.c_str());
        EXPECT_TRUE(SimpleAudioEngine::getInstance()->hasDevice());
        EXPECT_NE(SimpleAudioEngine::getInstance()->playEffect(ding.c_str(), false, 1.0f, 0.0f, 1.0f), 0u);
    });
    // 0.2 s at the device's rate and channels, all at the effect's value.
    EXPECT_GT(countNear(samples, 1000, 4), 10000u);
}

TEST_F(SimpleAudioEngineTest, TwoOverlappingEffectsBothPlay)
{
    const std::string low = files.writeBytes("low.wav", constantWav(1000, 0.2));
    const std::string high = files.writeBytes("high.wav", constantWav(2000, 0.2));
    const std::vector<int16_t> samples = recordPlayback([&] {
        SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
        audio->preloadEffect(low.c_str());
        audio->preloadEffect(high.c_str());
        audio->playEffect(low.c_str(), false, 1.0f, 0.0f, 1.0f);
        audio->playEffect(high.c_str(), false, 1.0f, 0.0f, 1.0f);
    });
    // 3000 is the sum of 1000 and 2000, so it appears where both effects sound at once. Played one
    // after the other they would give 1000 and 2000, neither within 8 of 3000.
    EXPECT_GT(countNear(samples, 3000, 8), 10000u) << "both voices mixed";
}

// The driver name is one SDL does not have, so opening audio fails. The calls must still return,
// with 0 as the id of an effect that did not start, and the log line must not be repeated for each
// call.
TEST_F(SimpleAudioEngineTest, WithoutADeviceEveryCallReturnsAfterOneLogLine)
{
    const std::string ding = files.writeBytes("ding.wav", constantWav(1000, 0.2));
    const std::string out = files.folder() + "/never.raw";
    ScopedEnvironment environment;
    environment.set("SDL_AUDIODRIVER", "no-such-driver");
    environment.set("SDL_DISKAUDIOFILE", out.c_str());
    LogCapture log;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    audio->preloadEffect(ding.c_str());
    EXPECT_EQ(audio->playEffect(ding.c_str()), 0u);
    audio->stopAllEffects();
    EXPECT_FALSE(audio->hasDevice());
    size_t lines = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("SimpleAudioEngine: no sound") != std::string::npos) ++lines;
    }
    EXPECT_EQ(lines, 1u);
    SimpleAudioEngine::end();
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The dummy driver needs no hardware, so the 0 ids come from the files and not from an absent
// device. The second file starts like a WAV but has no valid content, which takes the failure past
// opening the file.
TEST_F(SimpleAudioEngineTest, AMissingOrBrokenEffectFileIsLoggedAndNotPlayed)
{
    ScopedEnvironment environment;
    environment.set("SDL_AUDIODRIVER", "dummy");
    const std::string broken = files.writeBytes("broken.wav", "RIFF but no wave at all");
    LogCapture log;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    EXPECT_EQ(audio->playEffect((files.folder() + "/absent.wav").c_str()), 0u);
    EXPECT_EQ(audio->playEffect(broken.c_str()), 0u);
    EXPECT_TRUE(log.contains("absent.wav"));
    EXPECT_TRUE(log.contains("broken.wav"));
}

TEST_F(SimpleAudioEngineTest, TheLaunchPreloadsAwayFromTheMainThreadAndItsFirstEffectStillPlays)
{
    // As the launch does: two effects preloaded in turn, then the first one
    // asked for. The device is opened by the preload worker, not the caller.
    const std::string ding = files.writeBytes("dingdong.wav", constantWav(1500, 0.2));
    const std::string fall = files.writeBytes("waterfall.wav", constantWav(500, 0.2));
    // The hook may run on the preload worker while the test thread is busy, so the list is
    // guarded.
    std::mutex mutex;
    std::vector<std::thread::id> openedOn;
    // The "no sound" line is logged where opening the device fails, so the id of the logging
    // thread shows which thread tried to open it.
    const cocos2d::LogHook previous = cocos2d::setLogHook([&](const std::string& line) {
        if (line.find("SimpleAudioEngine: no sound") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex);
            openedOn.push_back(std::this_thread::get_id());
        }
    });
    {
        ScopedEnvironment environment;
        environment.set("SDL_AUDIODRIVER", "no-such-driver");
        SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
        audio->preloadEffect(ding.c_str());
        audio->preloadEffect(fall.c_str());
        EXPECT_EQ(audio->playEffect(ding.c_str()), 0u) << "no device: nothing plays, nothing fails";
        // Ended while the hook and the environment are still in place, so a late report is still
        // recorded and the list can be read afterwards without the lock.
        SimpleAudioEngine::end();
    }
    // Restored before the ASSERT below, which may return early: the hook refers to locals of this
    // test.
    cocos2d::setLogHook(previous);
    ASSERT_EQ(openedOn.size(), 1u) << "the missing device is reported once";
    EXPECT_NE(openedOn[0], std::this_thread::get_id()) << "the device was opened on the launching thread";

    // The same sequence with a working device. The silent effect has its own level, 500, so
    // hearing it would show in the count.
    const std::vector<int16_t> samples = recordPlayback([&] {
        SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
        audio->preloadEffect(ding.c_str());
        audio->preloadEffect(fall.c_str());
        EXPECT_NE(audio->playEffect(ding.c_str()), 0u);
    });
    EXPECT_GT(countNear(samples, 1500, 4), 10000u) << "the first effect asked for after the launch plays";
    EXPECT_EQ(countNear(samples, 500, 4), 0u) << "a preloaded effect plays only when asked";
}
