// test-labels: threads
// Planes pulled from a volume while the background loader fills it.
#include "isImagePlane.h"

#include "SyntheticVolume.h"
#include "isImageData.h"
#include "isImageSlice.h"
#include "isSliceInfo.h"

#include "LoaderFixture.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using isImageSDK::isImageData;
using isImageSDK::isImagePlane;
using isImageSDK::isImageSlice;
using isImageSDK::isSliceInfo;
using synthetic::Owned;

namespace {

// The background loader fills a 150-slice volume while the main loop pulls
// planes of it in every orientation, and the slice filter: each pull sees a
// slice whole or not at all (never half written), and ThreadSanitizer sees
// no read of a slice while the loader writes it.
TEST(PlaneDuringLoading, EveryOrientationPulledWhileASeriesLoadsShowsOnlyWholeSlices)
{
    loadertest::WritableFolder writable;
    testing_support::HeadlessDirector loop(cocos2d::Size(640, 480));
    NSUI::NSNotificationCenter::getInstance();
    loop.step(40);
    const std::string folder = writable.sub("series/ct/");
    constexpr int kSlices = 150;
    ASSERT_TRUE(loadertest::makeCtSeries(folder, kSlices, 24));
    const std::string header = loadertest::findOrBuildCache(folder);
    ASSERT_FALSE(header.empty());

    loadertest::Gate gate;
    auto* reader = loadertest::TestReader::create(&gate);
    ASSERT_TRUE(reader->setFile(folder, header));
    reader->update();
    isImageData* volume = reader->getOutputData();
    ASSERT_TRUE(volume->isVolume());
    int dims[3];
    volume->getDimensions(dims);
    ASSERT_EQ(dims[2], kSlices);

    Owned<isImagePlane> planes[3] = {Owned<isImagePlane>(isImagePlane::create()),
                                     Owned<isImagePlane>(isImagePlane::create()),
                                     Owned<isImagePlane>(isImagePlane::create())};
    for (int o = 0; o < 3; ++o) {
        planes[o]->setInputData(volume);
        planes[o]->setOrientation(o);
        planes[o]->setIndex(o == 0 ? kSlices / 2 : dims[o == 1 ? 0 : 1] / 2);
    }
    Owned<isImageSlice> first(isImageSlice::create());
    first->setInputData(volume);

    // Plane pixels as short, one snapshot per pull while loading.
    using Snapshot = std::vector<short>;
    std::vector<Snapshot> seen[3];
    const auto pullAll = [&](bool keep) {
        for (int o = 0; o < 3; ++o) {
            planes[o]->setModified();
            planes[o]->update();
            const isSliceInfo* plane = planes[o]->getOutputData()->peekSlice(0);
            ASSERT_NE(plane, nullptr) << "orientation " << o;
            if (keep) {
                const auto* p = reinterpret_cast<const short*>(plane->pixels);
                seen[o].emplace_back(p, p + size_t(plane->width) * size_t(plane->height));
            }
        }
        first->setModified();
        first->update();
    };
    gate.open();
    int pulls = 0;
    while (reader->getLoadedCount() < kSlices && pulls < 100000) {
        pullAll(pulls % 8 == 0);
        ++pulls;
    }
    ASSERT_TRUE(loop.waitUntil([&]() { return reader->isLoadingComplete(); }, loadertest::kWaitMs,
                               "every slice loaded"));
    pullAll(false);

    // Across z a plane is one slice: all of it or zeros. Across x and y each
    // output column is one slice: all of it or a column of zeros.
    for (int o = 0; o < 3; ++o) {
        const isSliceInfo* done = planes[o]->getOutputData()->peekSlice(0);
        const auto* final = reinterpret_cast<const short*>(done->pixels);
        const int width = done->width;
        const int height = done->height;
        for (const Snapshot& snapshot : seen[o]) {
            const int groups = o == 0 ? 1 : width;
            for (int g = 0; g < groups; ++g) {
                bool whole = true;
                bool empty = true;
                for (int i = 0; i < (o == 0 ? width * height : height); ++i) {
                    const size_t at = o == 0 ? size_t(i) : size_t(i) * width + g;
                    whole = whole && snapshot[at] == final[at];
                    empty = empty && snapshot[at] == 0;
                }
                ASSERT_TRUE(whole || empty) << "orientation " << o << " column " << g << " was half written";
            }
        }
    }
    // Every file arrived once: the plane through row 0 holds each file's
    // marker (stored value k at pixel (0, 0) of file k, -1024 + k in HU).
    planes[2]->setIndex(0);
    planes[2]->update();
    const isSliceInfo* rowZero = planes[2]->getOutputData()->peekSlice(0);
    std::vector<short> markers(reinterpret_cast<const short*>(rowZero->pixels),
                               reinterpret_cast<const short*>(rowZero->pixels) + kSlices);
    std::sort(markers.begin(), markers.end());
    for (int k = 0; k < kSlices; ++k) {
        ASSERT_EQ(markers[size_t(k)], -1024 + k) << "marker of file " << k;
    }
    EXPECT_TRUE(first->getOutputData()->peekSlice(0)->pixelsLoaded);
    reader->release();
    NSUI::NSNotificationCenter::destroyInstance();
}

} // namespace
