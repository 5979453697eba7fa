// Packing and unpacking a shared study: 500 synthetic 512 x 512 CT slices
// (tools/make_ct_series.py), files in the page cache. Ours at level 9 (what
// sharing uses) beside Info-ZIP's zip -9 and zip -1 of the same folder, and
// our extraction beside Info-ZIP's unzip of the same archive. MB/s counts the
// uncompressed bytes.
#include "ZipArchive.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Times packing and unpacking of one generated study folder, in process through NSUI::zipFiles and
// NSUI::unzipFile, and as shell commands through zip and unzip. The static Fixture makes the
// folder, adds up its size and packs reference.zip once, before any timed loop; both unpacking
// benchmarks read that archive. Each benchmark stops with an error when ok is false, and otherwise
// reports iterations times the folder's size, so the rates compare directly.
constexpr int kSlices = 500;
constexpr int kSize = 512;

struct Fixture
{
    std::string root;
    std::string series; // root/study
    int64_t bytes = 0;
    bool ok = false;

    Fixture()
    {
        char pattern[] = "/tmp/zip-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            return;
        }
        root = made;
        series = root + "/study";
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 '" + tool + "' '" + series + "' " + std::to_string(kSlices) +
                                    " " + std::to_string(kSize) + " >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(series)) {
            if (entry.is_regular_file()) {
                bytes += static_cast<int64_t>(entry.file_size());
            }
        }
        // An empty folder counts as a failure, since the rates are derived from bytes.
        // reference.zip lies beside study and not in it, so the measured folder does not change.
        ok = ok && bytes > 0 && NSUI::zipFiles(root + "/reference.zip", series, "");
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

void BM_ZipFilesLevel9(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture failed");
    }
    for (auto _ : state) {
        if (!NSUI::zipFiles(f.root + "/ours.zip", f.series, "")) {
            return state.SkipWithError("zipFiles failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_ZipFilesLevel9)->Unit(benchmark::kMillisecond)->UseRealTime();

void infoZip(benchmark::State& state, const char* level)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture failed");
    }
    // zip updates an archive that already exists, so the old one is removed first to make each
    // iteration pack from nothing. The cd keeps the stored paths relative, starting at study.
    const std::string command = "cd '" + f.root + "' && rm -f infozip.zip && zip -q -r " + level + " infozip.zip study";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            return state.SkipWithError("zip failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
void BM_InfoZipLevel9(benchmark::State& state) { infoZip(state, "-9"); }
void BM_InfoZipLevel1(benchmark::State& state) { infoZip(state, "-1"); }
// Wall-clock time is needed because zip runs in a child process, whose CPU time is not part of
// this process's own.
BENCHMARK(BM_InfoZipLevel9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InfoZipLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipFile(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture failed");
    }
    for (auto _ : state) {
        if (!NSUI::unzipFile(f.root + "/reference.zip", f.root + "/ours-out", "")) {
            return state.SkipWithError("unzipFile failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_UnzipFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfoUnzip(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        return state.SkipWithError("fixture failed");
    }
    // -o overwrites without asking: from the second iteration on the files are already there, and
    // a prompt would stall the run.
    const std::string command = "unzip -q -o '" + f.root + "/reference.zip' -d '" + f.root + "/infozip-out'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            return state.SkipWithError("unzip failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_InfoUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
