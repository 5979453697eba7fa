// The cache reader's test fixture: a writable folder, a headless main loop,
// header files written from records, and readers released at the end.
// Shared by the header tests and the background-load tests.
#pragma once

#include "LoaderFixture.h"

#include "isDcmFileInfo.h"
#include "isSeriesCacheFormat.h"
#include "loadingRequest.h"

#include "NotificationIds.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unordered_map>

using namespace loadertest;
using isImageSDK::isBinReader;
using isImageSDK::isDcmFileInfo;
using isImageSDK::isDcmScan;
using isImageSDK::isImageData;
using isImageSDK::isSeriesCacheFormat;
using isImageSDK::isSliceInfo;

namespace {

// Two records whose every field differs, so a field read from the wrong
// offset or the wrong record shows.
inline isDcmFileInfo makeRecord(int i, const std::string& name)
{
    // The numbers are a base plus a step in i, so expected values can be worked out by hand:
    // record 0 has 6 columns and 4 rows, record 1 has 7 and 6.
    isDcmFileInfo r;
    r.columns = 6 + i;
    r.rows = 4 + 2 * i;
    r.spacingX = 0.5f + 0.25f * float(i);
    r.spacingY = 0.7f + 0.5f * float(i);
    r.frameCount = int16_t(1 + i);
    r.patientPosture = 1 + i;
    r.patientDirection = i;
    for (int k = 0; k < 16; ++k) {
        // Elements step by 1.5 and records by 0.5: m[0] and m[1] are 0.5 and 2.0 in record 0, 1.0
        // and 2.5 in record 1, so a shifted or transposed matrix does not compare equal.
        r.sliceToWorld.m[k] = float(k * 3 + i + 1) * 0.5f;
    }
    r.geometryValid = true;
    r.modality = isImageSDK::IS_MODALITY_PT;
    r.patientName = i == 0 ? "Doe^Jane" : "Roe^Rita";
    r.patientId = "P" + std::to_string(i);
    r.sex = i == 0 ? 'F' : 'M';
    r.patientWeight = 61.5f + float(i);
    r.patientSize = 1.62f + float(i);
    r.studyId = "7";
    r.seriesNumber = "11";
    r.instanceNumber = int16_t(5 + i);
    r.pixelType = i == 0 ? isImageSDK::IS_PIXEL_FLOAT32 : isImageSDK::IS_PIXEL_RGB24;
    r.bitsAllocated = 16;
    r.rescaleIntercept = -3.5f - float(i);
    r.rescaleSlope = 0.25f + float(i);
    r.greyCode = 2 + i;
    r.windowWidth = 400.0f + float(i);
    r.windowCenter = 40.0f + float(i);
    r.reserved = 77 + i;
    r.petAcquisition = {2023, 4, 5, 6, 7, 8 + i};
    r.petInjection = {2023, 4, 5, 5, 6, 7 + i};
    r.petTimingValid = true;
    r.halfLife = 6586.2f + float(i);
    r.decayCorrection = 1 + i;
    r.decayFactor = 1.25f + float(i);
    r.totalDose = 3.7e8f + float(i);
    r.petUnits = 1 + i;
    r.suvScaleFactor = 0.003f + float(i);
    r.scanOptions = i == 0 ? "HELIX" : "AXIAL";
    r.triggerValue = uint16_t(900 + i);
    r.relativePath = name;
    return r;
}

// A volume's records: same geometry, frame fields differ.
inline std::vector<isDcmFileInfo> volumeRecords(int count)
{
    std::vector<isDcmFileInfo> records;
    for (int i = 0; i < count; ++i) {
        // Starting from record 0 each time keeps size, spacing and matrix equal; the lines below
        // set what varies. Frame 2 gets slope 3, intercept -1022 and instance number 3.
        isDcmFileInfo r = makeRecord(0, "sub/V" + std::to_string(i) + ".dcm");
        r.pixelType = isImageSDK::IS_PIXEL_INT16;
        r.rescaleSlope = 1.0f + float(i);
        r.rescaleIntercept = -1024.0f + float(i);
        r.greyCode = i % 2;
        r.instanceNumber = int16_t(i + 1);
        r.halfLife = 100.0f + float(i);
        records.push_back(r);
    }
    return records;
}

inline bool writeSeries(const std::string& path, const std::vector<isDcmFileInfo>& records)
{
    std::vector<const isDcmFileInfo*> pointers;
    for (const auto& r : records) {
        // The pointers reach into the caller's vector, so the loop must take each record by
        // reference: a copy would be gone before the write.
        pointers.push_back(&r);
    }
    std::string why;
    return isSeriesCacheFormat::writeSeriesFile(path, pointers, why);
}

inline bool writeVolume(const std::string& path, const std::vector<isDcmFileInfo>& records, float spacingZ)
{
    std::vector<const isDcmFileInfo*> pointers;
    for (const auto& r : records) {
        pointers.push_back(&r);
    }
    std::string why;
    return isSeriesCacheFormat::writeVolumeFile(path, pointers, spacingZ, why);
}

inline void putInt32(std::vector<unsigned char>& bytes, size_t offset, int32_t value)
{
    // memcpy takes any offset, aligned or not, and keeps the machine's byte order. The range is
    // not checked: offset + 4 must not exceed bytes.size().
    std::memcpy(bytes.data() + offset, &value, 4);
}

class isBinReaderTest : public ::testing::Test
{
protected:
    isBinReaderTest() : loop(cocos2d::Size(640, 480)), listener(new Listener())
    {
        folder = writable.sub("series/one/");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(isDcmScan::getBufferFolder());
        header = isDcmScan::getHeaderPath(folder);
        // Fetched before the steps, so that the centre exists while the 40 frames run.
        NSUI::NSNotificationCenter::getInstance();
        loop.step(40); // past the centre's first-delivery delay
    }
    ~isBinReaderTest() override
    {
        // Readers and listener are released while the centre still exists. The loop and the
        // writable folder are members, so they outlast this body.
        for (isBinReader* reader : readers) {
            reader->release();
        }
        listener->release();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    template <typename Reader = isBinReader>
    Reader* open(const std::string& seriesFolder, const std::string& headerPath, Reader* made = nullptr)
    {
        // A derived Reader has to be passed in as made: the cast of what isBinReader::create()
        // returns suits only the default type.
        Reader* reader = made != nullptr ? made : static_cast<Reader*>(isBinReader::create());
        // The fixture takes over the caller's reference here and releases it in the destructor, so
        // a test must not release the reader itself.
        readers.push_back(reader);
        EXPECT_TRUE(reader->setFile(seriesFolder, headerPath));
        reader->update();
        return reader;
    }

    void listenToLoading()
    {
        // Recording starts with this call, so a test makes it before the open whose loading it
        // wants to hear.
        listener->listen(NSUI::CMD_VOLUME_LOADING, nullptr);
        listener->listen(NSUI::CMD_VOLUME_LOADED, nullptr);
    }

    // Declared first, so the writable path is set before the loop is built and the folder is
    // deleted after the loop is gone.
    WritableFolder writable;
    testing_support::HeadlessDirector loop;
    Listener* listener;
    std::string folder;
    std::string header;
    std::vector<isBinReader*> readers;
};

} // namespace
