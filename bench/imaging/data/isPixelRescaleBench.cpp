// The stored-value rescale of one 512 x 512 slice of decoded 16-bit values,
// for each path: an integral slope of 1 (nearly every CT), another integral
// slope, a fractional slope, and float output; beside the plain loop the
// loader used before (value x slope + intercept in double, truncated,
// saturated, one value at a time), which gives the same bytes.
// bench/callgrind_kernels.py prints the instructions of one slice of each.
#include "isPixelRescale.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using isImageSDK::isPixelRescale;

constexpr size_t kValues = 512 * 512;

struct Case
{
    const char* label;
    double slope;
    double intercept;
    bool toFloat;
};

const Case kCases[] = {
    {"int16, slope 1, intercept -1024", 1.0, -1024.0, false},
    {"int16, slope 2, intercept -1024", 2.0, -1024.0, false},
    {"int16, slope 0.5, intercept -1024", 0.5, -1024.0, false},
    {"float, slope 0.25", 0.25, 0.0, true},
};

std::vector<unsigned char> decodedValues()
{
    std::vector<unsigned char> bytes(kValues * 2);
    for (size_t i = 0; i < kValues; ++i) {
        const auto value = static_cast<uint16_t>((i * 2654435761u) >> 20); // 12 bits, scattered
        std::memcpy(bytes.data() + 2 * i, &value, 2);
    }
    return bytes;
}

// One slice through rescale(source, case, out) per iteration.
template <typename Rescale>
void rescaleSlices(benchmark::State& state, const Rescale& rescale)
{
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.label);
    const std::vector<unsigned char> source = decodedValues();
    std::vector<unsigned char> out(kValues * 4);
    for (auto _ : state) {
        rescale(source.data(), c, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kValues));
}

void BM_Rescale(benchmark::State& state)
{
    rescaleSlices(state, [](const unsigned char* source, const Case& c, unsigned char* out) {
        if (c.toFloat) {
            isPixelRescale::toFloat32(source, kValues, isPixelRescale::Source::unsignedValues, c.slope, c.intercept,
                                      out);
        } else {
            isPixelRescale::toInt16(source, kValues, isPixelRescale::Source::unsignedValues, c.slope, c.intercept,
                                    out);
        }
    });
}

int16_t saturated(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated >= -32768.0)) {
        return std::numeric_limits<int16_t>::min();
    }
    if (truncated > 32767.0) {
        return std::numeric_limits<int16_t>::max();
    }
    return static_cast<int16_t>(truncated);
}

// Baseline: the plain loop, one value at a time.
__attribute__((noinline)) void rescaleNaive(const unsigned char* source, const Case& c, unsigned char* out)
{
    for (size_t i = 0; i < kValues; ++i) {
        uint16_t word = 0;
        std::memcpy(&word, source + 2 * i, 2);
        const double rescaled = double(word) * c.slope + c.intercept;
        if (c.toFloat) {
            const auto stored = static_cast<float>(rescaled);
            std::memcpy(out + 4 * i, &stored, 4);
        } else {
            const int16_t stored = saturated(rescaled);
            std::memcpy(out + 2 * i, &stored, 2);
        }
    }
}

void BM_RescaleNaive(benchmark::State& state)
{
    rescaleSlices(state, rescaleNaive);
}

BENCHMARK(BM_Rescale)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RescaleNaive)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
