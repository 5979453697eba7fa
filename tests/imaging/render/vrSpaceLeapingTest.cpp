// test-labels: threads
#include "vrSpaceLeaping.h"
#include "vrSpaceLeapingFloat.h"

#include "isImageTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace isImageSDK;

namespace {

using Box = std::array<float, 6>;

Box boxOf(const vrSpaceLeapingBase& leaping)
{
    Box box;
    leaping.copyBox(box.data());
    return box;
}

// The block maxima of a 16-bit grid, in grid order.
std::vector<int16_t> blockMaxima(const vrSpaceLeaping& leaping)
{
    const size_t blocks = static_cast<size_t>(leaping.getSliceStride()) * leaping.getBlocksZ();
    return std::vector<int16_t>(leaping.getGrid(), leaping.getGrid() + blocks);
}

template <typename Voxel>
struct Grid
{
    Grid(int n, int pixelType, Voxel fill) : voxels(static_cast<size_t>(n) * n * n, fill)
    {
        info.voxels = voxels.data();
        info.dimensions[0] = info.dimensions[1] = info.dimensions[2] = n;
        info.pixelType = pixelType;
    }
    Voxel& at(int x, int y, int z)
    {
        const int n = info.dimensions[0];
        return voxels[(static_cast<size_t>(z) * n + y) * n + x];
    }
    std::vector<Voxel> voxels;
    vrVolumeInfo info;
};

// count voxels of a side^3 grid picked by a linear congruential generator
// from seed, each handed to put(x, y, z, state) with the generator's state
// (the same seed picks the same voxels).
template <typename Put>
void scatter(int side, uint32_t seed, int count, Put put)
{
    uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        put(static_cast<int>(state % side), static_cast<int>((state >> 8) % side),
            static_cast<int>((state >> 16) % side), state);
    }
}

TEST(vrSpaceLeapingTest, ATenVoxelVolumeHasThreeBlocksAndTheWholeBox)
{
    Grid<int16_t> grid(10, IS_PIXEL_INT16, 0);
    vrSpaceLeaping leaping;
    leaping.setVolume(&grid.info);
    EXPECT_EQ(leaping.getBlocksX(), 3);
    EXPECT_EQ(leaping.getSliceStride(), 9);
    EXPECT_EQ(boxOf(leaping), (Box{0, 9, 0, 9, 0, 9}));
    EXPECT_FALSE(leaping.isBuilt());
}

TEST(vrSpaceLeapingTest, TheBoxHoldsTheBlocksReachingTheThreshold)
{
    struct Case
    {
        int x, y, z;
        Box box;
    };
    const Case cases[] = {
        {5, 5, 5, {4, 7, 4, 7, 4, 7}},
        // The last block of a 10-voxel axis ends at 11, kept to 8 for the +1 neighbour.
        {9, 0, 5, {8, 8, 0, 3, 4, 7}},
    };
    for (const Case& c : cases) {
        Grid<int16_t> grid(10, IS_PIXEL_INT16, 0);
        grid.at(c.x, c.y, c.z) = 500;
        vrSpaceLeaping leaping;
        leaping.setVolume(&grid.info);
        leaping.build();
        EXPECT_EQ(boxOf(leaping), c.box) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST(vrSpaceLeapingTest, NoBlockReachingLeavesAnInvertedBox)
{
    Grid<int16_t> grid(10, IS_PIXEL_INT16, 0);
    vrSpaceLeaping leaping;
    leaping.setVolume(&grid.info);
    leaping.build();
    EXPECT_EQ(boxOf(leaping), (Box{39996, -39993, 39996, -39993, 39996, -39993}));
    const float inside[3] = {5.0f, 5.0f, 5.0f};
    EXPECT_TRUE(leaping.isEmpty(inside));
}

TEST(vrSpaceLeapingTest, TheThresholdRecomputesTheBoxOnlyWhenItChanges)
{
    Grid<int16_t> grid(10, IS_PIXEL_INT16, 0);
    grid.at(5, 5, 5) = 100;
    vrSpaceLeaping leaping;
    leaping.setVolume(&grid.info);
    leaping.build();
    leaping.setThreshold(50);
    EXPECT_EQ(boxOf(leaping), (Box{4, 7, 4, 7, 4, 7}));
    const float bright[3] = {5.0f, 5.0f, 5.0f};
    const float dark[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(leaping.isEmpty(bright));
    EXPECT_TRUE(leaping.isEmpty(dark));
    // The same threshold again leaves the box alone even if the grid changed.
    grid.at(0, 0, 0) = 100;
    vrSpaceLeaping rebuilt;
    rebuilt.setVolume(&grid.info);
    rebuilt.build();
    rebuilt.setThreshold(50);
    const Box before = boxOf(rebuilt);
    rebuilt.setThreshold(50);
    EXPECT_EQ(boxOf(rebuilt), before);
}

TEST(vrSpaceLeapingTest, EachIntegerTypeIsReadInItsOwnWidth)
{
    // An 8-bit volume read as 16-bit would pair its voxels (and read past
    // its end); an unsigned 16-bit voxel above 32767 must not turn negative.
    Grid<uint8_t> bytes(8, IS_PIXEL_UINT8, 0);
    bytes.at(7, 7, 7) = 250;
    vrSpaceLeaping byteGrid;
    byteGrid.setVolume(&bytes.info);
    byteGrid.build();
    EXPECT_EQ(boxOf(byteGrid), (Box{4, 6, 4, 6, 4, 6}));
    EXPECT_EQ(byteGrid.getGrid()[7], 250);

    Grid<uint16_t> words(8, IS_PIXEL_UINT16, 0);
    words.at(1, 1, 1) = 60000;
    vrSpaceLeaping wordGrid;
    wordGrid.setVolume(&words.info);
    wordGrid.build();
    EXPECT_EQ(wordGrid.getGrid()[0], 32767);
    EXPECT_EQ(boxOf(wordGrid), (Box{0, 3, 0, 3, 0, 3}));
}

TEST(vrSpaceLeapingTest, TheFloatGridTakesATruncatedThreshold)
{
    Grid<float> grid(8, IS_PIXEL_FLOAT32, 0.0f);
    grid.at(2, 2, 2) = 3.5f;
    vrSpaceLeapingFloat leaping;
    leaping.setVolume(&grid.info);
    leaping.build();
    // 200 at creation: a PET volume in SUV reaches nothing.
    EXPECT_EQ(boxOf(leaping)[0], 39996.0f);
    leaping.setThreshold(3.9f);
    EXPECT_EQ(leaping.getThreshold(), 3);
    EXPECT_EQ(boxOf(leaping), (Box{0, 3, 0, 3, 0, 3}));
    // The 16-bit operation means nothing to a float grid.
    leaping.setThreshold(static_cast<short>(-5));
    EXPECT_EQ(leaping.getThreshold(), 3);
}

TEST(vrSpaceLeapingTest, NeighbourhoodMaximaCoverTheNextBlocks)
{
    Grid<int16_t> grid(12, IS_PIXEL_INT16, 0);
    grid.at(4, 4, 4) = 900; // block (1, 1, 1)
    vrSpaceLeaping leaping;
    leaping.setVolume(&grid.info);
    leaping.build();
    const int16_t* n = leaping.getNeighbourhoodMaxima();
    EXPECT_EQ(n[0], 900);                  // block (0, 0, 0) reaches block (1, 1, 1)
    EXPECT_EQ(n[1 * 9 + 1 * 3 + 1], 900);  // the block itself
    EXPECT_EQ(n[2 * 9 + 2 * 3 + 2], 0);    // beyond it
}

TEST(vrSpaceLeapingTest, CubeMaximaHoldTheBlocksWithinTheirRadius)
{
    // 80 voxels a side: 20 x 20 x 20 blocks, one bright voxel in block
    // (5, 6, 7). A cube of radius r around a block holds it when every block
    // coordinate is within r; the grid's sides cut the cubes short.
    Grid<int16_t> grid(80, IS_PIXEL_INT16, 0);
    grid.at(21, 25, 30) = 900;
    vrSpaceLeaping leaping;
    leaping.setVolume(&grid.info);
    leaping.build();
    struct Case
    {
        int bx, by, bz;
        float radius1, radius2, radius4, radius8;
    };
    const Case cases[] = {
        {5, 6, 7, 900, 900, 900, 900},
        {6, 7, 8, 900, 900, 900, 900},   // a diagonal neighbour
        {7, 6, 7, 0, 900, 900, 900},     // two blocks along x
        {5, 6, 11, 0, 0, 900, 900},      // four along z
        {5, 6, 12, 0, 0, 0, 900},
        {13, 14, 15, 0, 0, 0, 900},      // eight on every axis
        {14, 6, 7, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 900},         // a corner of the grid
        {19, 19, 19, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int index = (c.bz * 20 + c.by) * 20 + c.bx;
        EXPECT_EQ(leaping.getCubeMaxima(index)[0], c.radius1) << c.bx << " " << c.by << " " << c.bz;
        EXPECT_EQ(leaping.getCubeMaxima(index)[1], c.radius2) << c.bx << " " << c.by << " " << c.bz;
        EXPECT_EQ(leaping.getCubeMaxima(index)[2], c.radius4) << c.bx << " " << c.by << " " << c.bz;
        EXPECT_EQ(leaping.getCubeMaxima(index)[3], c.radius8) << c.bx << " " << c.by << " " << c.bz;
    }
}

} // namespace

// A volume still loading: its grid starts empty, each announced slice raises
// it once, and when every slice is in it equals the grid built in one pass
// (the fault: a grid built over slices not loaded yet kept their zeros, or
// was reset and rebuilt for every slice).
TEST(vrSpaceLeapingTest, ALoadingVolumeJoinsTheGridSliceBySlice)
{
    Grid<int16_t> grid(10, IS_PIXEL_INT16, -1000);
    grid.at(5, 5, 1) = 700;
    grid.at(2, 6, 8) = 900;
    vrSpaceLeaping whole;
    whole.setVolume(&grid.info);
    whole.build();

    vrSpaceLeaping loading;
    loading.setVolume(&grid.info);
    loading.startEmpty();
    loading.build(); // nothing: the grid counts as built
    EXPECT_EQ(boxOf(loading), (Box{39996, -39993, 39996, -39993, 39996, -39993})) << "every ray misses";
    EXPECT_FALSE(loading.applyLoadedSlices()) << "nothing announced yet";

    loading.markSlicesLoaded(0, 3);
    loading.markSlicesLoaded(4, 4); // joins the range before it
    loading.markSlicesLoaded(9, 9);
    EXPECT_TRUE(loading.applyLoadedSlices());
    EXPECT_EQ(boxOf(loading), (Box{4, 7, 4, 7, 0, 3}));
    loading.markSlicesLoaded(5, 8);
    EXPECT_TRUE(loading.applyLoadedSlices());
    EXPECT_EQ(boxOf(loading), boxOf(whole));

    EXPECT_EQ(blockMaxima(loading), blockMaxima(whole));
    const size_t blocks = static_cast<size_t>(whole.getSliceStride()) * whole.getBlocksZ();
    EXPECT_EQ(std::vector<int16_t>(loading.getNeighbourhoodMaxima(), loading.getNeighbourhoodMaxima() + blocks),
              std::vector<int16_t>(whole.getNeighbourhoodMaxima(), whole.getNeighbourhoodMaxima() + blocks));
    EXPECT_EQ(loading.getBuildCount(), 1);
    EXPECT_EQ(loading.getRaisedSliceCount(), 10) << "each slice read once";
    EXPECT_EQ(loading.getRefreshCount(), 2);
    EXPECT_EQ(whole.getBuildCount(), 1);
    EXPECT_EQ(whole.getRaisedSliceCount(), 0);

    // A new volume forgets what was announced for the old one.
    loading.markSlicesLoaded(0, 9);
    loading.setVolume(&grid.info);
    loading.startEmpty();
    EXPECT_FALSE(loading.applyLoadedSlices());
}

// A volume deep enough for the build to share its slices among threads: the
// grid equals the one its slices give one by one (blocks at the threads'
// borders included).
TEST(vrSpaceLeapingTest, AThreadedBuildEqualsTheSlicesRaisedOneByOne)
{
    Grid<int16_t> grid(160, IS_PIXEL_INT16, -1000);
    for (int z : {0, 39, 40, 41, 79, 80, 119, 120, 159}) {
        grid.at(z % 7, (z * 3) % 160, z) = static_cast<int16_t>(300 + z);
    }
    vrSpaceLeaping whole;
    whole.setVolume(&grid.info);
    whole.build();
    vrSpaceLeaping bySlice;
    bySlice.setVolume(&grid.info);
    bySlice.startEmpty();
    for (int z = 0; z < 160; ++z) {
        bySlice.markSlicesLoaded(z, z);
        bySlice.applyLoadedSlices();
    }
    EXPECT_EQ(blockMaxima(whole), blockMaxima(bySlice));
    EXPECT_EQ(boxOf(whole), boxOf(bySlice));
}

namespace {

// Everything a grid derives from its block maxima, flattened for comparison:
// the coarse levels, the cube maxima, the neighbourhood maxima and the box.
struct Derived
{
    std::vector<float> levels;
    std::vector<float> cubes;
    std::vector<int16_t> neighbourhood;
    Box box;
    bool operator==(const Derived& other) const
    {
        return levels == other.levels && cubes == other.cubes && neighbourhood == other.neighbourhood &&
               box == other.box;
    }
};

Derived derivedOf(const vrSpaceLeaping& leaping)
{
    Derived d;
    for (int level = 0; level < vrSpaceLeapingBase::kCoarseLevels; ++level) {
        const int32_t* cells = leaping.getLevelCells(level);
        const auto* maxima = leaping.getLevelMaxima(level);
        d.levels.insert(d.levels.end(), maxima, maxima + static_cast<size_t>(cells[0]) * cells[1] * cells[2]);
    }
    const size_t blocks = static_cast<size_t>(leaping.getSliceStride()) * leaping.getBlocksZ();
    d.cubes.assign(leaping.getCubeMaxima(0), leaping.getCubeMaxima(0) + blocks * vrSpaceLeapingBase::kCubeRadii);
    d.neighbourhood.assign(leaping.getNeighbourhoodMaxima(), leaping.getNeighbourhoodMaxima() + blocks);
    d.box = boxOf(leaping);
    return d;
}

} // namespace

// A grid whose derived tables are shared among the build threads (each
// pass by runs of block slabs), built at once or filled by
// batches of slices that end inside blocks, with each batch deriving only
// what its slabs change: every way gives the tables one thread derives from
// the whole grid at once (cells, cubes and neighbours across the runs' and
// batches' borders included).
TEST(vrSpaceLeapingTest, TablesDerivedByThreadsOrByBatchesEqualThoseOfTheWholeGrid)
{
    constexpr int kSide = 256;
    Grid<int16_t> grid(kSide, IS_PIXEL_INT16, -1000);
    scatter(kSide, 12345u, 4000, [&grid](int x, int y, int z, uint32_t state) {
        grid.at(x, y, z) = static_cast<int16_t>((state >> 4) % 3000);
    });
    const auto fill = [&grid](vrSpaceLeaping& leaping, int threads, int batch) {
        // Threads for runs of a few slabs, which a grid this small needs.
        leaping.setBuildThreads(threads, 1 << 12);
        leaping.setVolume(&grid.info);
        if (batch == 0) {
            leaping.build();
            return;
        }
        leaping.startEmpty();
        for (int z = 0; z < kSide; z += batch) {
            leaping.markSlicesLoaded(z, std::min(z + batch - 1, kSide - 1));
            leaping.applyLoadedSlices();
        }
    };
    vrSpaceLeaping whole;
    fill(whole, 1, 0);
    const Derived expected = derivedOf(whole);
    EXPECT_GT(expected.box[1], expected.box[0]) << "something reaches the threshold";
    const struct
    {
        const char* name;
        int threads;
        int batch; // slices per batch; 0: built at once
    } ways[] = {{"at once on 4 threads", 4, 0}, {"37 slices at a time", 1, 37},
                {"37 slices at a time on 4 threads", 4, 37}, {"slice by slice", 1, 1}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        vrSpaceLeaping other;
        fill(other, way.threads, way.batch);
        EXPECT_EQ(blockMaxima(other), blockMaxima(whole));
        EXPECT_TRUE(derivedOf(other) == expected);
    }
}

// The float grid derives its tables in its own type: on voxels that are whole
// numbers it holds, level by level and cube by cube, the 16-bit grid's
// values (the two kinds share the derivation, each in its own cell type).
TEST(vrSpaceLeapingTest, AFloatGridDerivesTheTablesOfTheSameWholeNumberGrid)
{
    constexpr int kSide = 72;
    Grid<int16_t> shorts(kSide, IS_PIXEL_INT16, -1000);
    Grid<float> floats(kSide, IS_PIXEL_FLOAT32, -1000.0f);
    scatter(kSide, 777u, 300, [&shorts, &floats](int x, int y, int z, uint32_t state) {
        const int16_t v = static_cast<int16_t>(static_cast<int>((state >> 4) % 3000) - 1000);
        shorts.at(x, y, z) = v;
        floats.at(x, y, z) = static_cast<float>(v);
    });
    vrSpaceLeaping integer;
    integer.setBuildThreads(4, 1 << 8);
    integer.setVolume(&shorts.info);
    integer.build();
    vrSpaceLeapingFloat real;
    real.setBuildThreads(4, 1 << 8);
    real.setVolume(&floats.info);
    real.build();

    for (int level = 0; level < vrSpaceLeapingBase::kCoarseLevels; ++level) {
        const int32_t* cells = real.getLevelCells(level);
        const size_t count = static_cast<size_t>(cells[0]) * cells[1] * cells[2];
        EXPECT_EQ(std::vector<float>(integer.getLevelMaxima(level), integer.getLevelMaxima(level) + count),
                  std::vector<float>(real.getLevelMaxima(level), real.getLevelMaxima(level) + count))
            << "level " << level;
    }
    const size_t cubes = static_cast<size_t>(real.getSliceStride()) * real.getBlocksZ() * vrSpaceLeapingBase::kCubeRadii;
    EXPECT_EQ(std::vector<float>(integer.getCubeMaxima(0), integer.getCubeMaxima(0) + cubes),
              std::vector<float>(real.getCubeMaxima(0), real.getCubeMaxima(0) + cubes));
}
