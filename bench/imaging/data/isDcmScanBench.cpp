// Series scan speed per file on a 500-slice synthetic CT series of 512 x 512
// images, with the files already in the page cache: building the series
// cache (isDcmScan::createBuffer), reopening a valid cache (getBufferPath and
// isValidBuffer), and, as the baseline, a plain DCMTK read of the same
// headers and tags. The series is generated once into a temporary folder
// with tools/make_ct_series.py. Wall time is noisy on a shared machine:
// bench/callgrind_scan.py counts the instructions per file of both.
#include "isDcmScan.h"

#include "dcmSDK.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcfilefo.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSlices = 500;
constexpr int kSize = 512;

struct Fixture
{
    std::string root;
    std::string series;
    std::vector<std::string> files;
    bool ok = false;

    Fixture()
    {
        char pattern[] = "/tmp/isdcmscan-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            return;
        }
        root = made;
        // The cache goes below the temporary folder, not into the user's data.
        setenv("GLENARCH_WRITABLE_PATH", (root + "/writable").c_str(), 1);
        series = root + "/writable/lh/dicom/series";
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 '" + tool + "' '" + series + "' " + std::to_string(kSlices) +
                                    " " + std::to_string(kSize) + " >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
        if (ok) {
            for (const auto& entry : std::filesystem::directory_iterator(series)) {
                files.push_back(entry.path().string());
            }
            ok = files.size() == size_t(kSlices);
        }
        if (ok) {
            // DCMTK's dictionary loads on first use: outside every measured call.
            dcmSDK::dcmReader reader;
            ok = reader.setFile(files.front().c_str());
        }
    }
    ~Fixture()
    {
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The elements the scan reads from every file.
constexpr unsigned short kScanTags[][2] = {
    {0x0008, 0x0060}, {0x0018, 0x5100}, {0x0020, 0x0032}, {0x0020, 0x0037}, {0x0028, 0x0008}, {0x0028, 0x0030},
    {0x0010, 0x0040}, {0x0010, 0x1030}, {0x0010, 0x1020}, {0x0018, 0x0022}, {0x0028, 0x1052}, {0x0028, 0x1053},
    {0x0028, 0x0004}, {0x0028, 0x1050}, {0x0028, 0x1051}, {0x0008, 0x0080}, {0x0008, 0x103E}, {0x0008, 0x0021},
    {0x0008, 0x0031}, {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x1010}, {0x0020, 0x0010}, {0x0020, 0x0011},
    {0x0020, 0x0013},
};
constexpr unsigned short kScanNumbers[][2] = {{0x0028, 0x0011}, {0x0028, 0x0010}, {0x0028, 0x0100},
                                              {0x0028, 0x0103}};

void BM_CreateBuffer(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("tools/make_ct_series.py failed");
    }
    isImageSDK::isDcmScan warmUp;
    warmUp.createBuffer(f.series); // brings every file into the page cache
    for (auto _ : state) {
        isImageSDK::isDcmScan scan;
        scan.createBuffer(f.series);
    }
    if (!isImageSDK::isDcmScan::isValidBuffer(isImageSDK::isDcmScan::getHeaderPath(f.series))) {
        return state.SkipWithError("no valid cache was written");
    }
    state.SetItemsProcessed(state.iterations() * kSlices);
}
BENCHMARK(BM_CreateBuffer)->Unit(benchmark::kMillisecond);

void BM_OpenValidCache(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("tools/make_ct_series.py failed");
    }
    isImageSDK::isDcmScan scan;
    scan.createBuffer(f.series);
    for (auto _ : state) {
        const std::string path = isImageSDK::isDcmScan::getBufferPath(f.series);
        if (path.empty() || !isImageSDK::isDcmScan::isValidBuffer(path)) {
            return state.SkipWithError("the cache is not valid");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSlices);
}
BENCHMARK(BM_OpenValidCache)->Unit(benchmark::kMicrosecond);

// Baseline, one file: DCMTK loads the header (pixel data left on disk) and
// reads the same elements as text and numbers. Not inlined, so that
// callgrind can count it per call.
__attribute__((noinline)) bool headerReadDcmtk(const std::string& file)
{
    DcmFileFormat format;
    if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, 4096).bad()) {
        return false;
    }
    DcmDataset* dataset = format.getDataset();
    OFString text;
    for (const auto& tag : kScanTags) {
        benchmark::DoNotOptimize(dataset->findAndGetOFStringArray(DcmTagKey(tag[0], tag[1]), text));
    }
    Uint16 value = 0;
    for (const auto& tag : kScanNumbers) {
        benchmark::DoNotOptimize(dataset->findAndGetUint16(DcmTagKey(tag[0], tag[1]), value));
    }
    return true;
}

void BM_HeaderRead_DCMTK(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("tools/make_ct_series.py failed");
    }
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            if (!headerReadDcmtk(file)) {
                return state.SkipWithError("DCMTK could not load a file");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSlices);
}
BENCHMARK(BM_HeaderRead_DCMTK)->Unit(benchmark::kMillisecond);

} // namespace
