/*
 * Writes one slice record as a DICOM file under a name no other save is using, then posts its
 * path. saveRequested takes the record out of a notification, saveInBackground carries it to a
 * detached thread, and save checks it, makes the folder, reserves a name, fills the converter's
 * struct and converts. The set of reserved names is shared by all saves and guarded by its mutex.
 * Record and reservation are released by destructors, so every early return in save cleans up
 * after itself.
 */
#include "favoriteFile.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "TimeUtil.h"

#include "dcmConvertor.h"
#include "dcmLibrary.h"
#include "isDcmFileInfo.h"
#include "isImageTypes.h"
#include "isOrientationLabels.h"
#include "isSliceInfo.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* kStudyId = "1";
constexpr const char* kSeriesNumber = "1";
constexpr const char* kInstanceNumber = "9000";
// Before any value is seen, as the range search starts.
constexpr float kRangeStart = 99999.0f;
// Below this magnitude the values are written unscaled.
constexpr float kSmallestRange = 0.01f;
constexpr const char* kThreadName = "favoriteFile";

std::mutex s_namesMutex; // guards s_names
// Paths handed to saves that have not finished writing.
std::set<std::string> s_names;

// Pixels and record come from different allocators, so each is freed its own way. The pointer is
// cleared before delete so that the record's destruction cannot reach the freed block.
struct RecordRelease
{
    void operator()(isImageSDK::isSliceInfo* record) const
    {
        std::free(record->pixels);
        record->pixels = nullptr;
        delete record;
    }
};
using RecordPtr = std::unique_ptr<isImageSDK::isSliceInfo, RecordRelease>;

// Holds a unique path from construction to destruction.
class ReservedPath
{
public:
    explicit ReservedPath(const std::string& folder)
    {
        const std::string stem = folder + NSUI::getTimestampString();
        // Search and insert sit under one lock, so two saves cannot settle on the same name. The
        // set covers names whose file is not on disk yet, the disk test those of finished saves.
        // An error in that test counts as "does not exist" and does not throw.
        std::lock_guard<std::mutex> lock(s_namesMutex);
        std::error_code ignored;
        _path = stem + ".dcm";
        for (int n = 1; s_names.count(_path) > 0 || std::filesystem::exists(_path, ignored); ++n) {
            _path = stem + "_" + std::to_string(n) + ".dcm";
        }
        s_names.insert(_path);
    }
    ~ReservedPath()
    {
        // After a successful save the file itself keeps the name taken, so the entry can go.
        std::lock_guard<std::mutex> lock(s_namesMutex);
        s_names.erase(_path);
    }
    ReservedPath(const ReservedPath&) = delete;
    ReservedPath& operator=(const ReservedPath&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Works on a copy, because applyPatientPosition changes its argument in place. Position and
// directions go through the same mapping, which suits both only while it adds no offset.
void toPatient(const isImageSDK::isSliceInfo& record, const cocos2d::Vec3& world, float out[3])
{
    cocos2d::Vec3 point = world;
    isImageSDK::applyPatientPosition(record.patientPosture, record.patientDirection, point);
    out[0] = point.x;
    out[1] = point.y;
    out[2] = point.z;
}

// Scales floats into 16 bits; the slope that gives the values back.
float scaleFloats(const float* values, size_t count, std::vector<int16_t>& out)
{
    // Once a finite value is seen, the seeds cannot decide the range: if every value is 200000,
    // low stays 99999 but high makes the range 200000.
    float low = kRangeStart;
    float high = -kRangeStart;
    bool seen = false;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) continue;
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
        seen = true;
    }
    float range = seen ? std::max(std::fabs(low), std::fabs(high)) : 0.0f;
    // An image with no finite value, or with nothing but tiny ones, gets scale 1 and slope 1,
    // which also avoids a division by zero.
    if (range < kSmallestRange) {
        range = favoriteFile::kFloatRange;
    }
    // With a largest magnitude of 8 the scale is 4000: -2.5 is stored as -10000, and the returned
    // slope 0.00025 turns it back into -2.5. The limit of 32000 stays inside the int16_t range.
    const float scale = favoriteFile::kFloatRange / range;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = std::isfinite(values[i]) ? static_cast<int16_t>(std::trunc(scale * values[i])) : 0;
    }
    return 1.0f / scale;
}

} // namespace

std::string favoriteFile::save(isImageSDK::isSliceInfo* recordIn, const std::string& folder)
{
    // Declared first and so destroyed last: the library stays in use until converter, reservation
    // and record are gone.
    dcmSDK::dcmLibraryUser libraryUser;
    // Ownership is taken before the checks, so a refused record is freed too.
    RecordPtr record(recordIn);
    if (!record || record->pixels == nullptr || record->width <= 0 || record->height <= 0) {
        cocos2d::log("favoriteFile: no favourite written into %s: the record has no pixels", folder.c_str());
        return std::string();
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        cocos2d::log("favoriteFile: cannot create the favourites folder %s: %s", folder.c_str(),
                     error ? error.message().c_str() : "not a folder");
        return std::string();
    }
    const ReservedPath reserved(folder);

    dcmSDK::dcmConvertor::PIXEL_Mem_ConvertorData data;
    // Whatever is not set below reaches the converter as zero; isSigned relies on this for the
    // 8-bit, RGB and unsigned 16-bit cases.
    std::memset(&data, 0, sizeof(data));
    std::snprintf(data.outputPath, sizeof(data.outputPath), "%s", reserved.path().c_str());
    std::snprintf(data.patientName, sizeof(data.patientName), "%s", record->patientName.c_str());
    std::snprintf(data.studyID, sizeof(data.studyID), "%s", kStudyId);
    std::snprintf(data.seriesNumber, sizeof(data.seriesNumber), "%s", kSeriesNumber);
    std::snprintf(data.instanceNumber, sizeof(data.instanceNumber), "%s", kInstanceNumber);
    // The source's modality, so that the favourite offers its presets.
    std::snprintf(data.modality, sizeof(data.modality), "%s",
                  isImageSDK::isDcmFileInfo::modalityText(record->modality));
    data.rows = record->height;
    data.columns = record->width;
    data.spacingX = record->spacingX;
    data.spacingY = record->spacingY;
    data.windowWidth = record->windowWidth;
    data.windowLevel = record->windowCenter;
    // sliceToWorld's columns: row direction, column direction, normal, position.
    const float* m = record->sliceToWorld.m;
    toPatient(*record, cocos2d::Vec3(m[12], m[13], m[14]), data.imagePosition);
    toPatient(*record, cocos2d::Vec3(m[0], m[1], m[2]), data.rowDirection);
    toPatient(*record, cocos2d::Vec3(m[4], m[5], m[6]), data.columnDirection);
    // Defaults for one unsigned 16-bit sample per pixel; the switch changes only what differs.
    data.slope = 1.0f;
    data.samplesPerPixel = 1;
    data.bitsAllocated = 16;
    data.pixels = record->pixels;

    const size_t count = static_cast<size_t>(record->width) * static_cast<size_t>(record->height);
    // Both buffers are declared outside the switch because data.pixels may point into them until
    // convert returns.
    std::vector<uint16_t> widened;
    std::vector<int16_t> scaled;
    switch (record->pixelType) {
    case isImageSDK::IS_PIXEL_UINT8:
        widened.assign(record->pixels, record->pixels + count);
        data.pixels = widened.data();
        break;
    case isImageSDK::IS_PIXEL_INT16:
        data.isSigned = 1;
        break;
    case isImageSDK::IS_PIXEL_FLOAT32:
        data.isSigned = 1;
        data.slope = scaleFloats(reinterpret_cast<const float*>(record->pixels), count, scaled);
        data.pixels = scaled.data();
        break;
    case isImageSDK::IS_PIXEL_RGB24:
        data.samplesPerPixel = 3;
        data.bitsAllocated = 8;
        break;
    default: // unsigned 16-bit
        break;
    }

    dcmSDK::dcmConvertor convertor;
    if (!convertor.convert(data)) {
        cocos2d::log("favoriteFile: the favourite %s was not written (see the converter's log)",
                     reserved.path().c_str());
        return std::string();
    }
    auto* saved = new NSUI::NSNotificationData();
    saved->setStringValue(reserved.path());
    saved->setIntValue(kScaleFromFile);
    // The physical aspect ratio: 512 by 256 pixels at spacing 0.5 both ways is 256 / 128 = 2.
    saved->setFloatValue(static_cast<float>(record->width) * record->spacingX /
                         (static_cast<float>(record->height) * record->spacingY));
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, saved, nullptr,
                                                                NSUI::kFrameQueue);
    saved->release();
    return reserved.path();
}

void favoriteFile::saveInBackground(isImageSDK::isSliceInfo* record, const std::string& folder)
{
    auto libraryUser = std::make_shared<dcmSDK::dcmLibraryUser>();
    // The lambda holds its own copy of folder, since the caller's string may be gone when the
    // thread runs. Its guard outlives the one inside save, so the library is held without a gap.
    std::thread([record, folder, libraryUser]() {
        pthread_setname_np(pthread_self(), kThreadName);
        save(record, folder);
    }).detach();
}

bool favoriteFile::saveRequested(NSUI::NSNotificationData* data)
{
    auto* record = data != nullptr ? static_cast<isImageSDK::isSliceInfo*>(data->getUserData()) : nullptr;
    if (record == nullptr) {
        return false;
    }
    // Cleared before the thread starts, because the writer may free the record at any moment after
    // that.
    data->setUserData(nullptr);
    saveInBackground(record, cocos2d::FileUtils::getInstance()->getWritablePath() + kFolderBelowWritablePath);
    return true;
}
