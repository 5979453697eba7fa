// test-labels: threads
// The workers of a frame: any split of the rays gives the same image, and a
// cancel stops every worker and leaves the pixels not yet cast untouched.
#include "RenderPhantom.h"

#include "vrRayCaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace isImageSDK;
using renderPhantom::View;

namespace {

const renderPhantom::Volume<int16_t>& noisyPhantom()
{
    static const auto volume = renderPhantom::makeCtPhantom(64, 64, 64, true);
    return volume;
}

struct ModeAndView
{
    int32_t mode;
    View view;
};

std::vector<unsigned char> renderWith(vrRayCaster& caster, int32_t ranges, bool balance)
{
    caster.setRangeCount(ranges);
    caster.setWorkBalance(balance);
    caster.setResolutionFactor(1.0f);
    caster.renderFrame();
    const unsigned char* image = caster.getImage();
    return std::vector<unsigned char>(image, image + caster.getWidth() * caster.getHeight() * 3);
}

void prepare(vrRayCaster& caster, int32_t mode, View view, int viewport, const std::vector<unsigned char>& colours,
             float windowWidth = 400.0f)
{
    const vrVolumeInfo& info = noisyPhantom().info;
    ASSERT_TRUE(caster.setVolume(&info));
    caster.setColorTable(colours.data());
    caster.setWindow(windowWidth, 40.0f);
    caster.setRenderMode(mode);
    caster.setCamera(renderPhantom::makeViewerCamera(info, view, viewport), true);
}

TEST(CRayCastingThreadTest, FourRangesGiveTheImageOfOne)
{
    const ModeAndView setups[] = {{0, View::Front}, {0, View::Close}, {2, View::Oblique}, {3, View::Front}};
    for (const ModeAndView& setup : setups) {
        SCOPED_TRACE("mode " + std::to_string(setup.mode));
        vrRayCaster caster;
        prepare(caster, setup.mode, setup.view, 64, renderPhantom::warmTable());
        const auto one = renderWith(caster, 1, false);
        EXPECT_EQ(caster.getLastFrameStats().ranges, 1);
        for (const bool balance : {false, true}) {
            for (const int32_t ranges : {2, 4}) {
                EXPECT_EQ(renderWith(caster, ranges, balance), one) << ranges << " ranges, balance " << balance;
                EXPECT_EQ(caster.getLastFrameStats().ranges, ranges);
            }
        }
    }
}

TEST(CRayCastingThreadTest, ACancelStopsEveryWorkerAndKeepsThePixelsNotYetCast)
{
    // The pre-integrated mode in exact mode: a frame long enough to be
    // cancelled half-way. The wide window gives air some opacity, so every ray into the
    // volume's box shows which colour table it was cast with.
    const auto grey = renderPhantom::greyTable();
    const auto warm = renderPhantom::warmTable();
    vrRayCaster finished;
    prepare(finished, 1, View::Front, 160, warm, 4000.0f);
    finished.setStopRule(vrStopRule::Exact);
    const auto warmFrame = renderWith(finished, 4, true);

    vrRayCaster caster;
    prepare(caster, 1, View::Front, 160, grey, 4000.0f);
    caster.setStopRule(vrStopRule::Exact);
    const auto started = std::chrono::steady_clock::now();
    const auto greyFrame = renderWith(caster, 4, true);
    // A third of a whole frame (measured here, so a slow build waits as long).
    auto partOfFrame = (std::chrono::steady_clock::now() - started) / 3;
    ASSERT_NE(greyFrame, warmFrame);

    // The cancel must land while the frame runs: on a loaded machine a sleep
    // can overshoot the whole frame, or wake before any ray was cast. Such an
    // attempt proves nothing either way, so it is repeated with the wait
    // adjusted; only a cancel that landed mid-frame is judged.
    size_t kept = 0;
    size_t cast = 0;
    bool landedMidFrame = false;
    for (int attempt = 0; attempt < 8 && !landedMidFrame; ++attempt) {
        caster.setColorTable(grey.data());
        ASSERT_EQ(renderWith(caster, 4, true), greyFrame);
        caster.setColorTable(warm.data());
        caster.setResolutionFactor(1.0f);
        auto frame = std::async(std::launch::async, [&caster]() { caster.renderFrame(); });
        std::this_thread::sleep_for(partOfFrame);
        caster.setCancelRequested(true);
        ASSERT_EQ(frame.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the cancelled frame did not end within 20 s";

        const vrFrameStats& stats = caster.getLastFrameStats();
        if (!stats.cancelled) {
            // A frame's start clears a cancel that came before it, so a cancel
            // still set came after the frame ended: wait less; else wait more.
            if (caster.isCancelRequested()) {
                partOfFrame /= 2;
            } else {
                partOfFrame = partOfFrame * 3 / 2;
            }
            caster.setCancelRequested(false);
            continue;
        }
        // A cancelled frame keeps the factor it started with.
        EXPECT_EQ(caster.getResolutionFactor(), 1.0f);
        const unsigned char* image = caster.getImage();
        kept = 0;
        cast = 0;
        for (size_t i = 0; i < greyFrame.size(); i += 3) {
            const bool wasGrey = std::equal(image + i, image + i + 3, greyFrame.begin() + i);
            const bool isWarm = std::equal(image + i, image + i + 3, warmFrame.begin() + i);
            ASSERT_TRUE(wasGrey || isWarm) << "pixel " << i / 3 << " is neither the old nor the new frame's";
            if (!isWarm) {
                ++kept;
            } else if (!wasGrey) {
                ++cast;
            }
        }
        if (cast == 0) {
            partOfFrame = partOfFrame * 3 / 2; // cancelled before any ray was cast
            continue;
        }
        if (kept == 0) {
            partOfFrame /= 2; // cancelled after the last ray
            continue;
        }
        landedMidFrame = true;
    }
    ASSERT_TRUE(landedMidFrame) << "no cancel landed while the frame ran in 8 attempts";
    EXPECT_GT(kept, 0u);
    EXPECT_GT(cast, 0u);
}

TEST(CRayCastingThreadTest, ColourAndWindowChangesDuringFramesTakeEffectWhole)
{
    // The main loop changes the colour table and the window while a render
    // thread renders: each frame reads a whole table and a whole window pair,
    // and the frame after the last change shows exactly the last settings.
    const auto grey = renderPhantom::greyTable();
    const auto warm = renderPhantom::warmTable();
    vrRayCaster caster;
    prepare(caster, 0, View::Front, 48, grey);
    std::atomic<bool> stop{false};
    std::thread renderer([&caster, &stop]() {
        while (!stop.load()) {
            caster.setResolutionFactor(1.0f);
            caster.renderFrame();
        }
    });
    for (int i = 0; i < 200; ++i) {
        caster.setColorTable(i % 2 == 0 ? warm.data() : grey.data());
        caster.setWindow(200.0f + i, 40.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    renderer.join();
    const auto last = renderWith(caster, 0, true);

    vrRayCaster fresh;
    prepare(fresh, 0, View::Front, 48, grey);
    fresh.setWindow(399.0f, 40.0f);
    EXPECT_EQ(renderWith(fresh, 0, true), last);
}

} // namespace
