// The top-level index of an open file: every lookup through it finds what
// DCMTK's own search of the top level finds, over pydicom's real files, and
// a decoder that replaces an element (JPEG colour data becomes RGB) leaves
// no stale entry behind.
#include "detail/dcmDataset.h"
#include "detail/dcmPixelDecoder.h"

#include "dcmTestFiles.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

using dcmSDK::dcmDataset;
using dcmtest::pydicomData;
using dcmtest::pydicomFile;

namespace {

// Elements the series scan and the pixel reader ask for, present in some
// files and absent in others, and tags no file carries.
constexpr unsigned short kAskedFor[][2] = {
    {0x0008, 0x0005}, {0x0008, 0x0060}, {0x0018, 0x5100}, {0x0020, 0x0032}, {0x0020, 0x0037}, {0x0028, 0x0002},
    {0x0028, 0x0004}, {0x0028, 0x0008}, {0x0028, 0x0010}, {0x0028, 0x0011}, {0x0028, 0x0030}, {0x0028, 0x0100},
    {0x0028, 0x0101}, {0x0028, 0x0102}, {0x0028, 0x0103}, {0x0028, 0x1050}, {0x0028, 0x1051}, {0x0028, 0x1052},
    {0x0028, 0x1053}, {0x0010, 0x0010}, {0x0010, 0x1030}, {0x0020, 0x0013}, {0x7FE0, 0x0010}, {0x5200, 0x9229},
    {0x5200, 0x9230}, {0x0000, 0x0000}, {0x0009, 0x0010}, {0xFFFF, 0xFFFF}, {0xFFFE, 0xE000},
};

std::vector<std::string> pydicomFiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"test_files", "charset_files"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(pydicomData() + folder, error)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
    }
    return files;
}

DcmElement* dcmtkFinds(DcmDataset* dataset, unsigned short group, unsigned short element)
{
    DcmElement* found = nullptr;
    if (dataset->findAndGetElement(DcmTagKey(group, element), found, OFFalse).bad()) {
        return nullptr;
    }
    return found;
}

TEST(dcmDatasetIndexTest, FindsWhatDcmtksTopLevelSearchFindsInEveryRealFile)
{
    const std::vector<std::string> files = pydicomFiles();
    if (files.empty()) {
        GTEST_SKIP() << "pydicom's data files are missing (install python3-pydicom)";
    }
    int opened = 0;
    for (const std::string& path : files) {
        const auto file = dcmDataset::openFile(path.c_str(), dcmSDK::LanguageType::ENGLISH);
        if (!file) {
            continue;
        }
        ++opened;
        // Taken before the lookups: handing out the dataset drops the index.
        DcmDataset* dataset = file->getDataset();
        std::vector<std::pair<unsigned short, unsigned short>> tags;
        for (DcmObject* object = dataset->nextInContainer(nullptr); object != nullptr;
             object = dataset->nextInContainer(object)) {
            tags.emplace_back(object->getTag().getGroup(), object->getTag().getElement());
        }
        for (const auto& tag : kAskedFor) {
            tags.emplace_back(tag[0], tag[1]);
        }
        for (const auto& tag : tags) {
            EXPECT_EQ(file->findTopLevel(tag.first, tag.second), dcmtkFinds(dataset, tag.first, tag.second))
                << path << std::hex << " (" << tag.first << "," << tag.second << ")";
        }
    }
    EXPECT_GT(opened, 50) << "most of pydicom's files open";
}

TEST(dcmDatasetIndexTest, AnElementTheDecoderReplacesIsFoundAnew)
{
    // Decoding this colour JPEG 2000 image puts a new Planar Configuration
    // in place of the file's element, which DCMTK then deletes.
    const std::string path = pydicomFile("GDCMJ2K_TextGBR.dcm");
    DCMTEST_REQUIRE_FILE(path);
    const auto file = dcmDataset::openFile(path.c_str(), dcmSDK::LanguageType::ENGLISH);
    ASSERT_TRUE(file);
    const DcmElement* original = file->findTopLevel(0x0028, 0x0006);
    ASSERT_NE(original, nullptr);

    std::unique_ptr<char[]> pixels;
    size_t capacity = 0;
    int type = 0;
    int count = 0;
    ASSERT_TRUE(dcmSDK::dcmPixelDecoder::decode(*file, pixels, capacity, type, count));
    EXPECT_EQ(type, 2);

    const DcmElement* indexed = file->findTopLevel(0x0028, 0x0006);
    unsigned short planar = 99;
    EXPECT_TRUE(file->readUint16(0x0028, 0x0006, planar));
    DcmElement* current = dcmtkFinds(file->getDataset(), 0x0028, 0x0006);
    EXPECT_NE(current, original) << "the decoder replaced the element";
    EXPECT_EQ(indexed, current);
    EXPECT_EQ(planar, 0);
}

} // namespace
