// Opening a 300-slice 512 x 512 CT series through the cache reader: time to
// the first slice and to every slice, once decoding the DICOM files in the
// background (on 1 to 4 workers) and once from the cache's pixel file (the
// middle slice first),
// beside the baselines: plain DCMTK loading and decoding every file into one
// buffer (one allocated once, and one allocated anew each time, as the
// reader's slices are), and a plain read of the pixel file into one buffer
// (what "cat" does; again into a warm and into a fresh buffer). The reader
// must pay the first touch of its new slices; a warm buffer does not.
//
// The series and its cache header are generated once at start into a
// temporary writable folder (tools/make_ct_series.py, then the scanner).
// build_ms: the part of a load from the DICOM files that runs on the
// caller's thread before any worker starts (header read, slice storage).
#include "dcmLoadingThread.h"
#include "isBinReader.h"
#include "isDcmScan.h"
#include "isImageData.h"

#include "NSNotificationCenter.h"

#include "base/Director.h"
#include "platform/FileUtils.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlices = 300;
constexpr int kSize = 512;

struct Fixture
{
    std::string root;
    std::string folder;
    std::string header;
    std::string raw;
    std::vector<std::string> files;
    bool ok = false;

    Fixture()
    {
        char pattern[] = "/tmp/glenarch-binreader-bench-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        cocos2d::FileUtils::getInstance()->setWritablePath(root);
        cocos2d::Director::getInstance();
        NSUI::NSNotificationCenter::getInstance();
        folder = root + "series/ct/";
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 " + tool + " " + folder + " " + std::to_string(kSlices) + " " +
                                    std::to_string(kSize) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        isImageSDK::isDcmScan scan;
        scan.createBuffer(folder);
        header = isImageSDK::isDcmScan::getBufferPath(folder);
        raw = isImageSDK::isDcmScan::getPixelPath(folder);
        ok = files.size() == size_t(kSlices) && isImageSDK::isDcmScan::isValidBuffer(header);
    }
    ~Fixture() { std::filesystem::remove_all(root); }

    // A full background load, so that the pixel file exists.
    bool ensureRawFile()
    {
        if (std::filesystem::exists(raw)) {
            return true;
        }
        isImageSDK::isBinReader* reader = isImageSDK::isBinReader::create();
        reader->setFile(folder, header);
        reader->update();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!reader->isRawFileExist() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reader->release();
        return std::filesystem::exists(raw);
    }
};

// A reader whose loader decodes on the given number of workers.
class WorkersReader : public isImageSDK::isBinReader
{
public:
    static WorkersReader* create(int workers)
    {
        auto* reader = new WorkersReader();
        reader->_workers = workers;
        reader->init();
        return reader;
    }

protected:
    ~WorkersReader() override { cleanup(); }
    isImageSDK::dcmLoadingThread* makeLoader() override { return new isImageSDK::dcmLoadingThread(_workers); }

private:
    int _workers = 1;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void waitFor(const std::function<bool()>& done)
{
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// From the DICOM files: the header is read, the loader decodes in the
// background; the clock stops at the first slice's arrival or at the last.
void openFromDicom(benchmark::State& state, bool untilComplete, int workers)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture generation failed");
    }
    double buildMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(f.raw);
        isImageSDK::isBinReader* reader = WorkersReader::create(workers);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        reader->setFile(f.folder, f.header);
        reader->update();
        buildMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (untilComplete) {
            waitFor([reader]() { return reader->isLoadingComplete(); });
        } else {
            waitFor([reader]() { return reader->isSliceLoaded(0); });
        }
        state.PauseTiming();
        reader->release(); // waits for the worker, pixel file write included
        state.ResumeTiming();
    }
    if (untilComplete) {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSlices) * kSize * kSize * 2);
    }
    // The part before any worker starts: the header read and the slices'
    // storage, on the caller's thread.
    state.counters["build_ms"] = buildMs / double(state.iterations());
}

// Argument: the loader's workers.
void BM_FirstSliceFromDicomFiles(benchmark::State& state)
{
    openFromDicom(state, false, int(state.range(0)));
}
void BM_FullLoadFromDicomFiles(benchmark::State& state)
{
    openFromDicom(state, true, int(state.range(0)));
}

// From the pixel file, read in the background from the middle slice (the
// one a pane shows first) outwards; the clock stops at the middle slice's
// arrival or at the last.
void openFromPixelFile(benchmark::State& state, bool untilComplete)
{
    Fixture& f = fixture();
    if (!f.ok || !f.ensureRawFile()) {
        return state.SkipWithError("fixture generation failed");
    }
    for (auto _ : state) {
        isImageSDK::isBinReader* reader = isImageSDK::isBinReader::create();
        reader->setFile(f.folder, f.header);
        reader->update();
        if (reader->getLoader() == nullptr && !reader->isLoadingComplete()) {
            return state.SkipWithError("the pixel file was not used");
        }
        if (untilComplete) {
            waitFor([reader]() { return reader->isLoadingComplete(); });
        } else {
            waitFor([reader]() { return reader->isSliceLoaded(kSlices / 2); });
        }
        state.PauseTiming();
        reader->release();
        state.ResumeTiming();
    }
    if (untilComplete) {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSlices) * kSize * kSize * 2);
    }
}

void BM_FirstSliceFromPixelFile(benchmark::State& state)
{
    openFromPixelFile(state, false);
}
void BM_FullLoadFromPixelFile(benchmark::State& state)
{
    openFromPixelFile(state, true);
}

// Baseline: DCMTK alone, every file loaded and its pixels copied into one
// buffer (the files are uncompressed, so decoding is the copy); the buffer
// allocated once, or anew each time (page faults included).
void dcmtkLoadAndCopy(benchmark::State& state, bool freshBuffer)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture generation failed");
    }
    const size_t sliceBytes = size_t(kSize) * kSize * 2;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[sliceBytes * f.files.size()]);
    for (auto _ : state) {
        if (freshBuffer) {
            buffer.reset(new unsigned char[sliceBytes * f.files.size()]);
        }
        for (size_t i = 0; i < f.files.size(); ++i) {
            DcmFileFormat file;
            if (file.loadFile(f.files[i].c_str()).bad()) {
                return state.SkipWithError("DCMTK could not load a file");
            }
            const Uint16* pixels = nullptr;
            if (file.getDataset()->findAndGetUint16Array(DCM_PixelData, pixels).bad() || pixels == nullptr) {
                return state.SkipWithError("DCMTK found no pixels");
            }
            std::memcpy(buffer.get() + i * sliceBytes, pixels, sliceBytes);
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sliceBytes * f.files.size()));
}

void BM_BaselineDcmtkLoadAndDecode(benchmark::State& state)
{
    dcmtkLoadAndCopy(state, false);
}
void BM_BaselineDcmtkLoadAndDecodeIntoNewBuffer(benchmark::State& state)
{
    dcmtkLoadAndCopy(state, true);
}

// Baseline: the pixel file read into one buffer, allocated once (what "cat"
// does) or, as the reader must, anew each time (page faults included).
void readPixelFile(benchmark::State& state, bool freshBuffer)
{
    Fixture& f = fixture();
    if (!f.ok || !f.ensureRawFile()) {
        return state.SkipWithError("fixture generation failed");
    }
    const size_t bytes = size_t(std::filesystem::file_size(f.raw));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
    for (auto _ : state) {
        if (freshBuffer) {
            buffer.reset(new unsigned char[bytes]);
        }
        std::FILE* file = std::fopen(f.raw.c_str(), "rb");
        const size_t read = std::fread(buffer.get(), 1, bytes, file);
        std::fclose(file);
        if (read != bytes) {
            return state.SkipWithError("short read of the pixel file");
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_BaselineReadPixelFile(benchmark::State& state)
{
    readPixelFile(state, false);
}
void BM_BaselineReadPixelFileIntoNewBuffer(benchmark::State& state)
{
    readPixelFile(state, true);
}

// The first load in a fresh process: a process that has never loaded a
// series pays the first touch of pages the kernel has not handed it before,
// which a benchmark looping in one process never sees again. The program
// starts itself once per repetition (this case alone, told what to do by
// kFreshLoadVariable); the child times one full load from the DICOM files
// and prints it. Arguments: the loader's workers; huge-page advice 1 or 0.
constexpr const char* kFreshLoadVariable = "GLENARCH_BENCH_FRESH_LOAD";
constexpr const char* kFreshLoadMark = "fresh-load-ms ";

void BM_FreshLoadChild(benchmark::State& state)
{
    const char* spec = std::getenv(kFreshLoadVariable);
    int workers = 0;
    int advise = 0;
    char folder[4096] = {};
    char header[4096] = {};
    if (spec == nullptr || std::sscanf(spec, "%d %d %4095s %4095s", &workers, &advise, folder, header) != 4) {
        return state.SkipWithError("run by BM_FirstLoadInFreshProcess only");
    }
    cocos2d::Director::getInstance();
    NSUI::NSNotificationCenter::getInstance();
    isImageSDK::isImageData::setHugePageAdvice(advise != 0);
    for (auto _ : state) {
        isImageSDK::isBinReader* reader = WorkersReader::create(workers);
        const auto start = std::chrono::steady_clock::now();
        reader->setFile(folder, header);
        reader->update();
        waitFor([reader]() { return reader->isLoadingComplete(); });
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s%.3f\n", kFreshLoadMark, ms);
        std::fflush(stdout);
        reader->release();
    }
}

void BM_FirstLoadInFreshProcess(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture generation failed");
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        std::filesystem::remove(f.raw);
        const std::string command = std::string(kFreshLoadVariable) + "='" + std::to_string(state.range(0)) + " " +
                                    std::to_string(state.range(1)) + " " + f.folder + " " + f.header + "' " + self +
                                    " --benchmark_filter=BM_FreshLoadChild 2>/dev/null";
        std::FILE* child = ::popen(command.c_str(), "r");
        double ms = -1.0;
        char line[512];
        while (child != nullptr && std::fgets(line, sizeof(line), child) != nullptr) {
            const char* mark = std::strstr(line, kFreshLoadMark);
            if (mark != nullptr) {
                ms = std::atof(mark + std::strlen(kFreshLoadMark));
            }
        }
        if (child == nullptr || ::pclose(child) != 0 || ms < 0.0) {
            return state.SkipWithError("the fresh process did not report a load");
        }
        state.SetIterationTime(ms / 1e3);
    }
}

BENCHMARK(BM_FreshLoadChild)->Iterations(1);
BENCHMARK(BM_FirstLoadInFreshProcess)
    ->ArgNames({"workers", "advice"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSliceFromDicomFiles)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FullLoadFromDicomFiles)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BaselineDcmtkLoadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BaselineDcmtkLoadAndDecodeIntoNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstSliceFromPixelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FullLoadFromPixelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BaselineReadPixelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BaselineReadPixelFileIntoNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
