// dcmReader speed beside plain DCMTK on the same files: the series scanner's
// header pass (setFile plus its tag reads, per file) and full pixel decoding
// per transfer syntax (MB/s of decoded pixels). Fixtures are generated at
// start into a temporary folder with tools/make_ct_series.py and DCMTK's tools.
#include "dcmSDK.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times header scanning and pixel decoding, each once through dcmReader and once through plain
// DCMTK, on files made once per process. The static Fixture behind fixture() builds its folder on
// first use: a 64-file series for the scan pair, and one slice converted into several transfer
// syntaxes for the decode pair. The benchmarks check ok before timing, so a failed setup shows as
// a skipped run with a message. The scan pair shares the tag tables; the decode pair shares
// syntaxOf, which turns the run's argument into an entry of syntaxes. The folder is removed when
// the static is destroyed at exit.
struct Fixture
{
    std::string root;
    std::vector<std::string> series;
    std::vector<std::pair<std::string, std::string>> syntaxes; // name, file
    bool ok = false;

    Fixture()
    {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/dcmsdk-bench-XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (folder == nullptr)
            return;
        root = folder;
        const std::string tools = benchPaths::sourceDir() + "/tools/";
        const auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; };
        ok = run("/usr/bin/python3 " + tools + "make_ct_series.py " + root + "/series 64 256") &&
             run("/usr/bin/python3 " + tools + "make_ct_series.py " + root + "/big 1 512");
        if (!ok)
            return;
        // Directory order is unspecified, but both scan benchmarks walk this one vector and so
        // read the files in the same order.
        for (const auto& entry : std::filesystem::directory_iterator(root + "/series"))
            series.push_back(entry.path().string());
        const std::string slice = root + "/big/CT0001.dcm";
        // The order fixes what a decode benchmark's argument means: 0 is explicit_le, a plain copy
        // of the slice, and 7 is rle. jpeg2000 comes last, at 8, so its absence shifts no other
        // index.
        const std::pair<std::string, std::string> made[] = {
            {"explicit_le", "cp"},       {"implicit_le", "dcmconv +ti"}, {"explicit_be", "dcmconv +tb"},
            {"deflated", "dcmconv +td"}, {"jpeg_lossless", "dcmcjpeg +e1"}, {"jpeg_extended", "dcmcjpeg +ee"},
            {"jpeg_ls", "dcmcjpls"},     {"rle", "dcmcrle"},
        };
        for (const auto& m : made) {
            const std::string file = root + "/" + m.first + ".dcm";
            // After one failed conversion ok stays false and the later commands are not run, so a
            // single missing tool skips all the benchmarks here, the header scans too.
            ok = ok && run(m.second + " " + slice + " " + file);
            syntaxes.emplace_back(m.first, file);
        }
        const std::string j2k = "/usr/lib/python3/dist-packages/pydicom/data/test_files/693_J2KI.dcm";
        if (std::filesystem::exists(j2k))
            syntaxes.emplace_back("jpeg2000", j2k);
    }
    ~Fixture()
    {
        // The error_code overload reports a failed removal instead of throwing; an exception that
        // escaped a destructor would end the process.
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The tags the series scanner reads from every file.
constexpr unsigned short scanTags[][2] = {
    {0x0008, 0x0060}, {0x0018, 0x5100}, {0x0020, 0x0032}, {0x0020, 0x0037}, {0x0028, 0x0008}, {0x0028, 0x0030},
    {0x0010, 0x0040}, {0x0010, 0x1030}, {0x0010, 0x1020}, {0x0028, 0x1052}, {0x0028, 0x1053}, {0x0028, 0x0004},
    {0x0028, 0x1050}, {0x0028, 0x1051}, {0x0008, 0x0080}, {0x0008, 0x103E}, {0x0008, 0x0021}, {0x0008, 0x0031},
    {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x1010}, {0x0020, 0x0010}, {0x0020, 0x0011}, {0x0020, 0x0013},
    {0x0018, 0x0022},
};
constexpr unsigned short scanNumbers[][2] = {{0x0028, 0x0010}, {0x0028, 0x0011}, {0x0028, 0x0100}, {0x0028, 0x0103}};

void BM_ScanHeaders_dcmSDK(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
        return state.SkipWithError("fixture generation failed");
    char buffer[1024];
    for (auto _ : state) {
        for (const std::string& file : f.series) {
            dcmSDK::dcmReader reader;
            if (!reader.setFile(file.c_str()))
                return state.SkipWithError("setFile failed");
            // A tag missing from a file does not stop the run: the result goes to DoNotOptimize
            // only to keep the call from being optimised away.
            for (const auto& tag : scanTags)
                benchmark::DoNotOptimize(reader.readDicomTagString(tag[0], tag[1], buffer, sizeof(buffer)));
            unsigned short value = 0;
            for (const auto& tag : scanNumbers)
                benchmark::DoNotOptimize(reader.readDicomTagUint16(tag[0], tag[1], value));
            dcmSDK::dcmReader::PixelType type;
            benchmark::DoNotOptimize(reader.readDicomPixelType(type));
        }
    }
    // Items are files: 10 iterations over 64 files count as 640, so the rate reads as files per
    // second.
    state.SetItemsProcessed(state.iterations() * int64_t(f.series.size()));
}
BENCHMARK(BM_ScanHeaders_dcmSDK)->Unit(benchmark::kMillisecond);

void BM_ScanHeaders_DCMTK(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
        return state.SkipWithError("fixture generation failed");
    for (auto _ : state) {
        for (const std::string& file : f.series) {
            DcmFileFormat format;
            // With 4096 as the read limit, DCMTK leaves longer element values, such as the pixel
            // data, in the file until they are asked for, so this times header parsing and not a
            // full load.
            if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, 4096).bad())
                return state.SkipWithError("loadFile failed");
            DcmDataset* dataset = format.getDataset();
            OFString text;
            for (const auto& tag : scanTags)
                benchmark::DoNotOptimize(dataset->findAndGetOFStringArray(DcmTagKey(tag[0], tag[1]), text));
            Uint16 value = 0;
            for (const auto& tag : scanNumbers)
                benchmark::DoNotOptimize(dataset->findAndGetUint16(DcmTagKey(tag[0], tag[1]), value));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.series.size()));
}
BENCHMARK(BM_ScanHeaders_DCMTK)->Unit(benchmark::kMillisecond);

// The (name, file) of this run's transfer syntax, set as its label; null,
// with the run skipped, when the fixture or the file is missing.
const std::pair<std::string, std::string>* syntaxOf(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("fixture generation failed");
        return nullptr;
    }
    // Without the JPEG 2000 sample, syntaxes has 8 entries, so argument 8 ends here while 0 to 7
    // still run.
    if (size_t(state.range(0)) >= f.syntaxes.size()) {
        state.SkipWithError("no file for this transfer syntax (pydicom's JPEG 2000 sample is missing)");
        return nullptr;
    }
    const auto& syntax = f.syntaxes[size_t(state.range(0))];
    state.SetLabel(syntax.first);
    return &syntax;
}

void BM_Decode_dcmSDK(benchmark::State& state)
{
    const auto* found = syntaxOf(state);
    if (found == nullptr)
        return;
    const auto& syntax = *found;
    int64_t bytes = 0;
    for (auto _ : state) {
        dcmSDK::dcmReader reader;
        dcmSDK::dcmReader::PixelType type;
        int count = 0;
        if (!reader.setFile(syntax.second.c_str()) || reader.readDicomPixelPointer(type, count) == nullptr)
            return state.SkipWithError("decode failed");
        // count is scaled by the bytes per pixel: 262144 pixels of PIXEL_INT16 add 524288 bytes,
        // and as many of PIXEL_RGB24 add 786432. Any other type counts as one byte.
        bytes += int64_t(count) * (type == dcmSDK::dcmReader::PIXEL_RGB24 ? 3 : type == dcmSDK::dcmReader::PIXEL_INT16 ? 2 : 1);
    }
    // bytes is already summed over the iterations, so it is not multiplied by their number.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Decode_dcmSDK)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// Baseline: a plain DCMTK load and frame decode into a caller buffer, with the
// decoders the library registered (JPEG 2000 goes through our codec either way).
void BM_Decode_DCMTK(benchmark::State& state)
{
    const auto* found = syntaxOf(state);
    if (found == nullptr)
        return;
    const auto& syntax = *found;
    dcmSDK::dcmReader warmUp; // registers the decoders
    warmUp.setFile(syntax.second.c_str());
    int64_t bytes = 0;
    std::vector<Uint8> buffer;
    for (auto _ : state) {
        DcmFileFormat format;
        if (format.loadFile(syntax.second.c_str()).bad())
            return state.SkipWithError("loadFile failed");
        DcmDataset* dataset = format.getDataset();
        DcmElement* pixels = nullptr;
        Uint32 frameSize = 0;
        if (dataset->findAndGetElement(DCM_PixelData, pixels).bad() ||
            pixels->getUncompressedFrameSize(dataset, frameSize).bad())
            return state.SkipWithError("no pixel data");
        // One spare byte leaves room to round an odd frame up to an even size: a frame of 5 bytes
        // gives a buffer of 6 and passes 6, one of 4 gives 5 and passes 4. The vector lives
        // outside the loop so that later iterations reuse its memory.
        buffer.resize(frameSize + 1);
        Uint32 fragment = 0;
        OFString colourModel;
        // Decodes frame 0 only, and bytes counts just that frame.
        if (pixels->getUncompressedFrame(dataset, 0, fragment, buffer.data(), frameSize + (frameSize & 1), colourModel).bad())
            return state.SkipWithError("decode failed");
        bytes += frameSize;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Decode_DCMTK)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

} // namespace
