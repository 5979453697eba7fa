// castRays on the CT and PET phantoms into a 512 x 512 image, against the
// reference caster of the tests (one thread, the literal "A < 1.0") run on
// the same frames. Each row: 2 warm-up frames, then 10 timed ones (the
// reference, 1 and 3: it is slow), timed from the start of castRays with the
// job building included, the resolution factor held at 1.0. At exit a table
// gives per row the median and best ms, rays/s and samples/s, and the
// speed-ups of 2 and 4 ranges over 1. The caller's CPU time is the whole
// frame's work only with 1 range.
//
//   bench_imaging_render_vrRayCasterBench [--benchmark_filter=...]
#include "../../../tests/imaging/render/ReferenceCaster.h"
#include "../../../tests/imaging/render/RenderPhantom.h"

#include "vrRayCaster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <time.h>

using namespace isImageSDK;
using renderPhantom::View;

namespace {

constexpr int kViewport = 512;
constexpr int kWarmUpFrames = 2;
constexpr int kTimedFrames = 10;
constexpr int kReferenceWarmUpFrames = 1;
constexpr int kReferenceTimedFrames = 3;

// The workload picks the phantom volumeOf builds; each Noisy value passes true as the last
// argument of makeCtPhantom, and Ct512Noisy is 512 x 512 x 400, not a cube.
enum class Workload
{
    Ct256,
    Ct256Noisy,
    Ct512Noisy,
    Pet256,
};

// Each phantom is a function-local static, built on the first request for its workload and kept
// until the program ends. A filtered run therefore builds just the volumes its rows need, several
// rows share one, and the reference returned here, whose address prepare hands to the caster,
// stays valid throughout.
const vrVolumeInfo& volumeOf(Workload workload)
{
    switch (workload) {
    case Workload::Ct256: {
        static const auto v = renderPhantom::makeCtPhantom(256, 256, 256, false);
        return v.info;
    }
    case Workload::Ct256Noisy: {
        static const auto v = renderPhantom::makeCtPhantom(256, 256, 256, true);
        return v.info;
    }
    case Workload::Ct512Noisy: {
        static const auto v = renderPhantom::makeCtPhantom(512, 512, 400, true);
        return v.info;
    }
    case Workload::Pet256: {
        static const auto v = renderPhantom::makePetPhantom(256);
        return v.info;
    }
    }
    // Reached just for a value outside the enumerators; the nested call ends in the Ct256 case, so
    // it recurses once.
    return volumeOf(Workload::Ct256);
}

struct Row
{
    std::string name;
    Workload workload;
    View view;
    int32_t mode; // 0 composite (trilinear), 3 MIP
    float width;
    float center;
    // Also selects the path in runRow: 0 times castReference, anything else times renderFrame.
    int32_t ranges; // 0: the reference caster
    vrStopRule rule;
    // The add lambda in Registrar leaves this out of its initializer, so a row is balanced unless
    // changed after it is added.
    bool balance = true; // false: each worker keeps its band of consecutive rows
};

struct Result
{
    double cpuMs = 0.0; // median CPU time of the calling thread (all of the work with 1 range)
    double buildMs = 0.0; // median time spent building the jobs
    double medianMs = 0.0;
    double bestMs = 0.0;
    // Rays and samples are the counts of the last frame run, not sums over the frames; the rates
    // divide them by the median time of one frame.
    double rays = 0.0;
    double samples = 0.0;
};

// The rows' results, printed as one table when the program ends.
class Summary
{
public:
    // Runs at static destruction, after the benchmark library's own output. The map orders the
    // rows by name, not by registration.
    ~Summary()
    {
        if (_results.empty()) {
            return;
        }
        std::printf("\n| row | median ms | best ms | caller CPU ms | jobs ms | Mrays/s | Msamples/s | x over 1 range |\n"
                    "|---|---|---|---|---|---|---|---|\n");
        for (const auto& [name, r] : _results) {
            std::string speedup = "";
            const auto one = name.find("/r");
            if (one != std::string::npos) {
                // The speed-up finds its one-range row by rewriting the name: ".../r4/early"
                // becomes ".../r1/early". The + 3 skips "/r" and one digit, so a range count of
                // two digits would break the match. A reference row also contains "/r", but turns
                // into "/r1ference", which matches no row and leaves the column blank.
                std::string single = name.substr(0, one) + "/r1" + name.substr(one + 3);
                const auto bands = single.find("/bands");
                if (bands != std::string::npos) {
                    // A bands row has no one-range partner of its own, so ".../r4/early/bands" is
                    // compared with ".../r1/early".
                    single.erase(bands);
                }
                const auto base = _results.find(single);
                // The column stays blank for the one-range row itself, and when a filter kept that
                // row from running.
                if (base != _results.end() && name != single) {
                    char text[32];
                    std::snprintf(text, sizeof(text), "%.2f", base->second.medianMs / r.medianMs);
                    speedup = text;
                }
            }
            std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %s |\n", name.c_str(), r.medianMs, r.bestMs,
                        r.cpuMs, r.buildMs,
                        r.rays / (r.medianMs * 1e3), r.samples / (r.medianMs * 1e3), speedup.c_str());
        }
    }
    // A name added twice keeps the later result, so row names must be unique.
    void add(const std::string& name, const Result& result) { _results[name] = result; }

private:
    std::map<std::string, Result> _results;
};

Summary& summary()
{
    // Created by the first finished row, so a run that measures nothing prints no table.
    static Summary instance;
    return instance;
}

// The calling thread's CPU time: on a shared machine the wall time of a
// single-range frame also holds the time other programs had the core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void prepare(vrRayCaster& caster, const Row& row)
{
    const vrVolumeInfo& info = volumeOf(row.workload);
    caster.setVolume(&info);
    const auto grey = renderPhantom::greyTable();
    caster.setColorTable(grey.data());
    caster.setWindow(row.width, row.center);
    caster.setRenderMode(row.mode);
    caster.setInterpolation(vrInterpolation::Trilinear);
    caster.setStopRule(row.rule);
    caster.setRangeCount(row.ranges);
    caster.setWorkBalance(row.balance);
    caster.setCamera(renderPhantom::makeViewerCamera(info, row.view, kViewport), true);
}

// All warm-up and timed frames of a row run inside one benchmark iteration; the volume and the
// caster are set up before it and stay out of the times.
void runRow(benchmark::State& state, const Row& row)
{
    vrRayCaster caster;
    prepare(caster, row);
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<double> buildMs;
    Result result;
    const bool reference = row.ranges == 0;
    const int warmUps = reference ? kReferenceWarmUpFrames : kWarmUpFrames;
    const int frames = warmUps + (reference ? kReferenceTimedFrames : kTimedFrames);
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            // Set again before every frame, so none inherits a factor left by the one before.
            caster.setResolutionFactor(1.0f);
            double frameMs = 0.0;
            double cpuStart = threadCpuMs();
            if (reference) {
                // The caster's frame sets up the tables and the rectangle.
                caster.renderFrame();
                // Restarted here so that the caster's preparatory frame is not charged to the
                // reference's CPU time.
                cpuStart = threadCpuMs();
                const auto start = std::chrono::steady_clock::now();
                const referenceCaster::Image image = referenceCaster::castReference(caster);
                frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                result.rays = static_cast<double>(image.rays);
                result.samples = static_cast<double>(image.samples);
            } else {
                caster.renderFrame();
                const vrFrameStats& stats = caster.getLastFrameStats();
                // The wall time is the caster's own castMs, while the CPU time spans the whole
                // renderFrame call.
                frameMs = stats.castMs;
                buildMs.push_back(stats.buildMs);
                result.rays = static_cast<double>(stats.rays);
                result.samples = static_cast<double>(stats.samples);
            }
            // With 2 warm-ups and 12 frames in all, indices 0 and 1 are dropped and 2 to 11 give
            // the ten timings.
            if (frame >= warmUps) {
                ms.push_back(frameMs);
                cpuMs.push_back(threadCpuMs() - cpuStart);
            }
        }
        // Manual timing needs one time in seconds per iteration. It gets the last frame's, so the
        // library's time column can differ from the median_ms counter.
        state.SetIterationTime(ms.empty() ? 0.0 : ms.back() / 1e3);
    }
    std::sort(cpuMs.begin(), cpuMs.end());
    std::sort(buildMs.begin(), buildMs.end());
    // Empty for the reference, which has no job building to report.
    result.buildMs = buildMs.empty() ? 0.0 : buildMs[buildMs.size() / 2];
    result.cpuMs = cpuMs[cpuMs.size() / 2];
    std::sort(ms.begin(), ms.end());
    result.bestMs = ms.front();
    // An even count averages the two middle values, ms[4] and ms[5] of ten; the reference's three
    // frames take ms[1].
    result.medianMs = ms.size() % 2 == 1 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2.0;
    state.counters["median_ms"] = result.medianMs;
    state.counters["best_ms"] = result.bestMs;
    state.counters["Mrays_per_s"] = result.rays / (result.medianMs * 1e3);
    state.counters["Msamples_per_s"] = result.samples / (result.medianMs * 1e3);
    summary().add(row.name, result);
}

// The name is also the key Summary searches, so the "/r" and digit must stay in step with its
// parsing, and no earlier part may contain "/r".
std::string rowName(const char* workload, const char* view, const char* kind, int32_t ranges, vrStopRule rule)
{
    std::string name = std::string(workload) + "/" + view + "/" + kind + "/";
    if (ranges == 0) {
        return name + "reference";
    }
    return name + "r" + std::to_string(ranges) + (rule == vrStopRule::Exact ? "/exact" : "/early");
}

// Builds the full list of rows first, then registers one benchmark for each.
struct Registrar
{
    Registrar()
    {
        struct Kind
        {
            const char* name;
            int32_t mode;
            float width;
            float center;
        };
        // The window is written twice, in the name and in the numbers: w400_c40 goes with 400 and
        // 40.
        const Kind composite{"composite_w400_c40", 0, 400.0f, 40.0f};
        const Kind mip{"mip_w1500_c400", 3, 1500.0f, 400.0f};
        const Kind petMip{"mip_w10_c4", 3, 10.0f, 4.0f};
        std::vector<Row> rows;
        const auto add = [&rows](Workload workload, const char* workloadName, View view, const char* viewName,
                                 const Kind& kind, int32_t ranges, vrStopRule rule) {
            rows.push_back(Row{rowName(workloadName, viewName, kind.name, ranges, rule), workload, view, kind.mode,
                               kind.width, kind.center, ranges, rule});
        };
        for (const int32_t ranges : {1, 2, 4}) {
            for (const vrStopRule rule : {vrStopRule::EarlyStop, vrStopRule::Exact}) {
                add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Front, "front", composite, ranges, rule);
            }
            add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Front, "front", mip, ranges, vrStopRule::Exact);
            add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Oblique, "oblique", composite, ranges,
                vrStopRule::EarlyStop);
            add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Oblique, "oblique", mip, ranges, vrStopRule::Exact);
            add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Close, "close", composite, ranges,
                vrStopRule::EarlyStop);
            add(Workload::Ct256, "ct256", View::Front, "front", composite, ranges, vrStopRule::EarlyStop);
            add(Workload::Ct256Noisy, "ct256_noisy", View::Front, "front", composite, ranges, vrStopRule::EarlyStop);
            add(Workload::Ct256Noisy, "ct256_noisy", View::Front, "front", mip, ranges, vrStopRule::Exact);
            add(Workload::Pet256, "pet256", View::Front, "front", petMip, ranges, vrStopRule::Exact);
        }
        // The fixed bands against chunks taken in turn.
        for (const Kind* kind : {&composite, &mip}) {
            const vrStopRule rule = kind == &mip ? vrStopRule::Exact : vrStopRule::EarlyStop;
            add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Front, "front", *kind, 4, rule);
            // The suffix keeps this row from overwriting the balanced four-range row of the same
            // name in the summary.
            rows.back().name += "/bands";
            rows.back().balance = false;
        }
        // The rule does not show in a reference row's name, as rowName returns before adding it.
        add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Front, "front", composite, 0, vrStopRule::Exact);
        add(Workload::Ct512Noisy, "ct512x512x400_noisy", View::Front, "front", mip, 0, vrStopRule::Exact);
        add(Workload::Ct256Noisy, "ct256_noisy", View::Front, "front", composite, 0, vrStopRule::Exact);
        add(Workload::Ct256Noisy, "ct256_noisy", View::Front, "front", mip, 0, vrStopRule::Exact);
        for (const Row& row : rows) {
            // The row is captured by value because the vector dies with this constructor, before
            // any benchmark runs. One iteration suffices, since runRow loops over the frames
            // itself.
            benchmark::RegisterBenchmark(row.name.c_str(), [row](benchmark::State& state) { runRow(state, row); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
};

// Constructing this object during static initialization registers the rows before main starts.
const Registrar registrar;

} // namespace
