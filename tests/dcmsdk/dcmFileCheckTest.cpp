// The pass over the tag stream before DCMTK parses a file: each malformed
// fixture (tools/make_malformed_dicom.py) is refused with its reason through
// both readers of the layer, and no real file that DCMTK reads is refused.
#include "detail/dcmFileCheck.h"

#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using dcmSDK::dcmFileCheck;
using dcmtest::LogCollector;

namespace {

class dcmFileCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fixtures = new dcmtest::TempDir();
        made = dcmtest::run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                            fixtures->path()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }

    static inline dcmtest::TempDir* fixtures = nullptr;
    static inline bool made = false;
};

TEST_F(dcmFileCheckTest, EachMalformedFileIsUnreadableWithItsReasonAndThePath)
{
    ASSERT_TRUE(made);
    LogCollector log;
    const struct
    {
        const char* name;
        const char* imageReason; // what the pixel reader logs
        const char* tagReason;   // what the tag reader logs
    } cases[] = {
        {"DICOMDIR", "holds no image", "a Directory Record Type of 64 bytes, more than 16"},
        {"rle_empty_fragment.dcm", "less than its codec's header", "less than its codec's header"},
        {"deep_nesting.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"huge_fragment.dcm", "a pixel fragment declares 4294967280 bytes", "a pixel fragment declares"},
        {"deflate_bomb.dcm", "inflates to more than", "inflates to more than"},
        {"implicit_as_explicit.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"unknown_syntax.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"jpeg_tem.dcm", "a TEM marker before its frame header", "a TEM marker before its frame header"},
    };
    for (const auto& c : cases) {
        const std::string path = fixtures->file(c.name);
        LogCollector::clear();
        dcmSDK::dcmReader reader;
        EXPECT_FALSE(reader.setFile(path.c_str())) << c.name;
        EXPECT_TRUE(LogCollector::contains(path + ": this file is unreadable"))
            << c.name << ": " << ::testing::PrintToString(LogCollector::lines());
        EXPECT_TRUE(LogCollector::contains(c.imageReason)) << c.name;

        LogCollector::clear();
        dcmSDK::dcmReadTag tags;
        EXPECT_FALSE(tags.setFile(path.c_str())) << c.name;
        EXPECT_TRUE(LogCollector::contains(path + ": this file is unreadable"))
            << c.name << ": " << ::testing::PrintToString(LogCollector::lines());
        EXPECT_TRUE(LogCollector::contains(c.tagReason)) << c.name;
    }
}

// Every real file shipped with pydicom that DCMTK opens is let through, for
// either purpose (but the DICOMDIRs for images).
TEST_F(dcmFileCheckTest, RealFilesAreNeverRefused)
{
    int checked = 0;
    for (const std::string folder : {"test_files", "charset_files"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dcmtest::pydicomData() + folder)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".py" || entry.path().extension() == ".gz" ||
                entry.path().extension() == ".bz2" || entry.path().extension() == ".json") {
                continue;
            }
            const std::string path = entry.path().string();
            std::string reason;
            const bool anyObject = dcmFileCheck::check(path, dcmFileCheck::Purpose::anyObject, reason);
            EXPECT_TRUE(anyObject) << path << ": " << reason;
            const bool directory = entry.path().filename().string().rfind("DICOMDIR", 0) == 0;
            reason.clear();
            EXPECT_EQ(dcmFileCheck::check(path, dcmFileCheck::Purpose::images, reason), !directory)
                << path << ": " << reason;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
