// Test data for the dcmSDK tests: pydicom's real files from Debian, fixtures
// generated at run time into a temporary folder (our synthetic series and
// reader cases, compressed copies made with DCMTK's tools), and a collector
// for the library's log hook.
#pragma once

#include "dcmSDK.h"

#include "TempDir.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace dcmtest {

inline std::string pydicomData()
{
    return "/usr/lib/python3/dist-packages/pydicom/data/";
}

inline std::string pydicomFile(const std::string& name)
{
    return pydicomData() + "test_files/" + name;
}

inline std::string charsetFile(const std::string& name)
{
    return pydicomData() + "charset_files/" + name;
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Skips the current test when a file that Debian ships is missing.
#define DCMTEST_REQUIRE_FILE(path)                                                                     \
    do {                                                                                               \
        if (!dcmtest::exists(path))                                                                    \
            GTEST_SKIP() << "Debian's data file " << (path) << " is missing (install python3-pydicom)"; \
    } while (0)

inline int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

using testing_support::TempDir;

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Generates the reader cases (tools/make_reader_cases.py) into dir.
inline bool makeReaderCases(const std::string& dir)
{
    return run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_reader_cases.py " + dir) == 0;
}

inline bool makeCtSeries(const std::string& dir, int slices, int size)
{
    return run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py " + dir + " " +
               std::to_string(slices) + " " + std::to_string(size)) == 0;
}

inline bool makeMultiframe(const std::string& path, int frames, int size)
{
    return run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_multiframe.py " + path + " " +
               std::to_string(frames) + " " + std::to_string(size)) == 0;
}

struct Pixels
{
    bool ok = false;
    dcmSDK::dcmReader::PixelType type = dcmSDK::dcmReader::PIXEL_UINT8;
    int count = 0;
    std::vector<unsigned char> bytes;

    int bytesPerPixel() const { return type == dcmSDK::dcmReader::PIXEL_RGB24 ? 3 : type == dcmSDK::dcmReader::PIXEL_INT16 ? 2 : 1; }
    int16_t word(int i) const
    {
        int16_t value;
        std::memcpy(&value, bytes.data() + 2 * i, sizeof(value));
        return value;
    }
};

inline Pixels readPixels(const std::string& path)
{
    Pixels pixels;
    dcmSDK::dcmReader reader;
    if (!reader.setFile(path.c_str()))
        return pixels;
    const char* data = reader.readDicomPixelPointer(pixels.type, pixels.count);
    if (data == nullptr || pixels.count <= 0)
        return pixels;
    pixels.bytes.assign(data, data + size_t(pixels.count) * size_t(pixels.bytesPerPixel()));
    pixels.ok = true;
    return pixels;
}

// A tag's text as the callers' 1024-byte buffer receives it; "<absent>" on false.
inline std::string tagText(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element)
{
    char buffer[1024];
    return reader.readDicomTagString(group, element, buffer, sizeof(buffer)) ? buffer : "<absent>";
}

// Collects what the library logs while it is alive.
class LogCollector
{
public:
    LogCollector() { dcmSDK::setLogCallback(&LogCollector::hook); }
    ~LogCollector() { dcmSDK::setLogCallback(nullptr); }

    static std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return store();
    }
    static bool contains(const std::string& text)
    {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        store().clear();
    }

private:
    static void hook(const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        store().push_back(text);
    }
    static std::mutex& mutex()
    {
        static std::mutex m; // guards store()
        return m;
    }
    static std::vector<std::string>& store()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// A suite whose tests read the reader cases: generated once per suite into a
// temporary folder that goes with the suite's last test.
class ReaderCasesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cases = new TempDir();
        casesMade = makeReaderCases(cases->path());
    }
    static void TearDownTestSuite()
    {
        delete cases;
        cases = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(casesMade) << "tools/make_reader_cases.py failed in " << cases->path(); }

    static inline TempDir* cases = nullptr;
    static inline bool casesMade = false;
    LogCollector log;
};

// A binary PGM (P5) or PPM (P6) file as written by dcmj2pnm, expanded to RGB.
inline bool readPnm(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maxValue != 255)
        return false;
    const int channels = magic == "P6" ? 3 : 1;
    std::vector<unsigned char> raw(size_t(width) * height * channels);
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
    if (!in)
        return false;
    rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = raw[i * channels + (channels == 3 ? c : 0)];
    return true;
}

} // namespace dcmtest
