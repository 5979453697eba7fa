// test-labels: threads
// dcmReader objects on several threads at once: each thread decodes every
// transfer syntax and reads tags; results equal a single-threaded run. The
// first use (codec registration) happens on the worker threads themselves.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using dcmSDK::dcmReader;
using namespace dcmtest;

namespace {

// Boils down what a reader gets from one DICOM file to a 64-bit number, so that many decodes
// compare cheaply. The test runs it over a file list on four threads, each filling its own result
// list, then on the main thread for the reference values. A file that setFile refuses yields 1, so
// failures are compared too.
uint64_t fingerprint(const std::string& path)
{
    dcmReader reader;
    if (!reader.setFile(path.c_str()))
        return 1;
    char name[1024] = "";
    reader.readDicomTagString(0x0010, 0x0010, name, sizeof(name));
    unsigned short rows = 0;
    reader.readDicomTagUint16(0x0028, 0x0010, rows);
    dcmReader::PixelType type;
    int count = 0;
    const char* pixels = reader.readDicomPixelPointer(type, count);
    uint64_t hash = 0xcbf29ce484222325ULL ^ rows;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const char* c = name; *c != '\0'; ++c)
        mix(static_cast<unsigned char>(*c));
    if (pixels != nullptr) {
        // count is in pixels, not bytes: 100 gives 300 bytes for PIXEL_RGB24, 200 for PIXEL_INT16
        // and 100 otherwise.
        const size_t bytes = size_t(count) * (type == dcmReader::PIXEL_RGB24 ? 3 : type == dcmReader::PIXEL_INT16 ? 2 : 1);
        for (size_t i = 0; i < bytes; ++i)
            mix(static_cast<unsigned char>(pixels[i]));
    }
    return hash;
}

TEST(dcmReaderThreadTest, severalReadersOnFourThreadsAgreeWithOneThread)
{
    const std::vector<std::string> files = {
        pydicomFile("CT_small.dcm"),         pydicomFile("MR_small_implicit.dcm"),
        pydicomFile("MR_small_bigendian.dcm"), pydicomFile("MR_small_RLE.dcm"),
        pydicomFile("MR_small_jpeg_ls_lossless.dcm"), pydicomFile("MR_small_jp2klossless.dcm"),
        pydicomFile("JPGExtended.dcm"),      pydicomFile("SC_rgb_jpeg_gdcm.dcm"),
        pydicomFile("SC_rgb_dcmtk_+eb+cy+np.dcm"), pydicomFile("image_dfl.dcm"),
        pydicomFile("GDCMJ2K_TextGBR.dcm"),  charsetFile("chrX2.dcm"),
        pydicomFile("MR_truncated.dcm"),
    };
    for (const std::string& file : files)
        DCMTEST_REQUIRE_FILE(file);

    constexpr int threadCount = 4;
    constexpr int rounds = 3;
    // Sized before the threads start, so the outer vector never moves and thread t touches only
    // results[t], which needs no lock.
    std::vector<std::vector<uint64_t>> results(threadCount);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Spins until all four have started, so that their first decodes can overlap.
            while (ready.load() < threadCount)
                std::this_thread::yield();
            // Each thread walks the list from its own starting point.
            for (int round = 0; round < rounds; ++round)
                for (size_t i = 0; i < files.size(); ++i)
                    results[size_t(t)].push_back(fingerprint(files[(i + size_t(t) * 3) % files.size()]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Computed after the join: done earlier, it would register the codecs before the workers
    // could.
    std::vector<uint64_t> expected;
    for (const std::string& file : files)
        expected.push_back(fingerprint(file));
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(results[size_t(t)].size(), files.size() * rounds);
        for (size_t k = 0; k < results[size_t(t)].size(); ++k) {
            // Undoes the worker's shifted start: for thread 2, k = 15 is position 2 of the second
            // round, and 2 + 6 gives index 8 of the 13 files.
            const size_t file = (k % files.size() + size_t(t) * 3) % files.size();
            EXPECT_EQ(results[size_t(t)][k], expected[file]) << "thread " << t << " on " << files[file];
        }
    }
    // Relies on the truncated file staying last in the list.
    EXPECT_EQ(expected.back(), 1u) << "the truncated file fails on every thread";
}

} // namespace
