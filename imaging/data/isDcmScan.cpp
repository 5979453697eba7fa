/*
 * Scans a folder of DICOM files and writes a cache header that describes them either as a regular
 * volume or as a plain series. createBuffer drops the old cache files, lists the folder and hands
 * the names to scan, which reads the tags of each file and then tests size, orientation and
 * spacing to choose between the two forms. The header and pixel files of a folder share a name
 * made from a hash of its path, and the functions that find, check and delete them rely on that
 * name. The object has one tag buffer, used for file after file, so it must not run two scans at
 * once.
 */
#include "isDcmScan.h"

#include "isDcmFileInfo.h"
#include "isGeometry.h"
#include "isSeriesCacheFormat.h"

#include "FileUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "StartStep.h"

#include "dcmReader.h"
#include "dcmThumbnailName.h"

#include "base/Console.h"
#include "base/PathText.h"
#include "platform/FileUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace isImageSDK {

namespace {

// Tolerances of the regularity test, in mm and direction-cosine units.
constexpr float kSpacingTolerance = 0.001f;
constexpr float kDirectionTolerance = 0.0001f;
constexpr double kPositionTolerance = 0.01;
// Above this angle (radians) between the slice normal and the direction
// from the first to the last slice the stack is stored the other way round.
constexpr double kReverseAngle = 1.0;

void postProgress(int value)
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_ACTIVITY_PROGRESS, value,
                                                                    nullptr, NSUI::kBatchQueue);
}

// trunc(i x range / n + base), in float as the progress texts always were.
int progressValue(size_t i, size_t n, float range, float base)
{
    // File 50 of 200 with range 80 and base 12 gives 50 x 80 / 200 + 12 = 32. n must not be 0; the
    // callers ask from inside loops over n items.
    return static_cast<int>(static_cast<float>(i) * range / static_cast<float>(n) + base);
}

bool fileExists(const std::string& path)
{
    // A folder of that name, or a path whose stat fails, counts as absent.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void removeIfExists(const std::string& path)
{
    // A missing file is no error, so callers can ask for removal without checking first.
    if (fileExists(path) && std::remove(path.c_str()) != 0) {
        cocos2d::log("isDcmScan: cannot remove %s: %s", path.c_str(), std::strerror(errno));
    }
}

cocos2d::Vec3 position(const isDcmFileInfo& info)
{
    // Elements 12 to 14 are the fourth column of the column-major matrix: the slice position after
    // the patient mapping.
    return cocos2d::Vec3(info.sliceToWorld.m[12], info.sliceToWorld.m[13], info.sliceToWorld.m[14]);
}

cocos2d::Vec3 normal(const isDcmFileInfo& info)
{
    // The third column, row cosines x column cosines, is the slice normal.
    return cocos2d::Vec3(info.sliceToWorld.m[8], info.sliceToWorld.m[9], info.sliceToWorld.m[10]);
}

// Whether every record has the first one's size, spacing, codes, pixel type
// and orientation, with its position on the line through the first position
// along the first normal.
bool sameStack(const std::vector<isDcmFileInfo>& records)
{
    // Needs at least one record. Records are compared with the first, not with their neighbour, so
    // small differences cannot add up unnoticed along the stack.
    const isDcmFileInfo& first = records.front();
    const cocos2d::Vec3 origin = position(first);
    const cocos2d::Vec3 axis = normal(first);
    for (const isDcmFileInfo& record : records) {
        if (record.columns != first.columns || record.rows != first.rows ||
            std::fabs(record.spacingX - first.spacingX) > kSpacingTolerance ||
            std::fabs(record.spacingY - first.spacingY) > kSpacingTolerance ||
            record.patientPosture != first.patientPosture || record.patientDirection != first.patientDirection ||
            record.modality != first.modality || record.pixelType != first.pixelType) {
            return false;
        }
        for (int column = 0; column < 3; ++column) {
            for (int i = 0; i < 3; ++i) {
                // Visits elements 0-2, 4-6 and 8-10, the three direction columns. The position
                // column is left out because it differs from slice to slice.
                const int k = column * 4 + i;
                if (std::fabs(record.sliceToWorld.m[k] - first.sliceToWorld.m[k]) > kDirectionTolerance) {
                    return false;
                }
            }
        }
        const cocos2d::Vec3 p = position(record);
        // Slices that shift sideways as they advance fail here: with 5 mm steps and 0.02 mm of
        // shift a slice, the second is already 0.02 mm off the line, beyond the 0.01 allowed.
        if (pointToLineDistance(p.x, p.y, p.z, origin.x, origin.y, origin.z, axis.x, axis.y, axis.z) >
            kPositionTolerance) {
            return false;
        }
    }
    return true;
}

// Equal steps between consecutive positions, in one direction along the
// normal, and not zero: slices that all lie at one place (a dynamic or
// multi-phase series) or that step back would make a volume with a zero or
// false slice spacing. sumOfDistances gets the sum of the step lengths.
bool equallySpaced(const std::vector<isDcmFileInfo>& records, double& sumOfDistances)
{
    const cocos2d::Vec3 axis = normal(records.front());
    sumOfDistances = 0.0;
    double reference = 0.0;
    for (size_t i = 1; i < records.size(); ++i) {
        const cocos2d::Vec3 step = position(records[i]) - position(records[i - 1]);
        // The sign says whether the step runs along the normal or against it, and the size is the
        // full distance.
        const double signedStep = step.dot(axis) >= 0.0f ? step.length() : -step.length();
        if (i == 1) {
            // The first step sets size and direction for the rest. Positions 0, 5, 10, 15 pass
            // with a sum of 15; 0, 5, 10, 5 fail because the last step is -5 against a reference
            // of 5. Steps of -5 throughout pass too, and scan then reverses the order.
            reference = signedStep;
            if (std::fabs(reference) <= kPositionTolerance) {
                return false;
            }
        } else if (std::fabs(signedStep - reference) > kPositionTolerance) {
            return false;
        }
        sumOfDistances += std::fabs(signedStep);
    }
    return true;
}

} // namespace

// 64-bit FNV-1a over the bytes, with the upper half XORed into the lower. Cache file names are
// built from the result, so any change here makes existing cache files impossible to find.
uint32_t foldedKey(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Through unsigned char, so that bytes above 127 are not sign-extended; otherwise the key
        // of a non-ASCII path would depend on whether the platform's char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<uint32_t>(hash) ^ static_cast<uint32_t>(hash >> 32);
}

isDcmScan::isDcmScan()
    : _tagBuffer(new char[isDcmFileInfo::kTagBufferBytes])
{
}

isDcmScan::~isDcmScan() = default;

std::string isDcmScan::getBufferFolder()
{
    return cocos2d::FileUtils::getInstance()->getWritablePath() + kBufferFolder;
}

uint32_t isDcmScan::getFolderKey(const std::string& folder)
{
    // The slash is settled before hashing, so that a folder gets the same key whether or not the
    // caller ended it with one.
    std::string path = cocos2d::PathText::withSlash(folder);
    // Keys of folders below the writable path survive a move of that path;
    // any other folder is hashed whole, so that two such folders never
    // share a key by losing the same number of leading characters.
    const std::string writable = cocos2d::FileUtils::getInstance()->getWritablePath();
    if (!writable.empty() && path.size() >= writable.size() && path.compare(0, writable.size(), writable) == 0) {
        path.erase(0, writable.size());
    }
    return foldedKey(path);
}

std::string isDcmScan::getHeaderPath(const std::string& folder)
{
    // Nothing is put between folder and number, so kBufferFolder must end with a slash.
    return getBufferFolder() + std::to_string(getFolderKey(folder)) + kHeaderExtension;
}

std::string isDcmScan::getPixelPath(const std::string& folder)
{
    // Same key as the header, differing in the extension only; removeBuffer relies on this when it
    // derives one path from the other.
    return getBufferFolder() + std::to_string(getFolderKey(folder)) + kPixelExtension;
}

void isDcmScan::clearOldBuffers()
{
    NSUI::StartStep step("clearOld", getBufferFolder());
    if (!step.begin()) {
        return;
    }
    std::vector<std::string> files;
    NSUI::getFilesInDirectory(getBufferFolder(), files, true, true);
    const std::time_t now = std::time(nullptr);
    for (const std::string& path : files) {
        // Only pixel files are removed by age; the headers stay.
        if (!cocos2d::PathText::endsWith(path, kPixelExtension)) {
            continue;
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            cocos2d::log("isDcmScan::clearOldBuffers: cannot read the time of %s: %s", path.c_str(),
                         std::strerror(errno));
            continue;
        }
        // Signed 64-bit subtraction: a file dated in the future has a negative age and is kept.
        if (int64_t(now) - int64_t(info.st_mtime) < kMaxPixelFileAgeSeconds) {
            continue;
        }
        if (std::remove(path.c_str()) != 0) {
            cocos2d::log("isDcmScan::clearOldBuffers: cannot remove %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        cocos2d::log("Clear Buffer:%s", path.c_str());
    }
}

// Works without a header, so it also removes a pixel file left on its own, which removeBuffer does
// not.
void isDcmScan::deleteFolderBuffer(const std::string& folder)
{
    removeIfExists(getHeaderPath(folder));
    removeIfExists(getPixelPath(folder));
}

void isDcmScan::removeBuffer(const std::string& folder)
{
    // An empty path means that there is no header, and then a pixel file is left alone as well.
    const std::string headerPath = getBufferPath(folder);
    if (headerPath.empty()) {
        return;
    }
    removeIfExists(headerPath);
    // Swaps the extension at the end of the header path, which gives what getPixelPath would.
    removeIfExists(headerPath.substr(0, headerPath.size() - std::strlen(kHeaderExtension)) + kPixelExtension);
}

// Also creates the buffer folder, which createBuffer depends on. A failure to create it is just
// logged; the answer is the header's path if that file exists, else an empty text.
std::string isDcmScan::getBufferPath(const std::string& folder)
{
    const std::string bufferFolder = getBufferFolder();
    if (!cocos2d::FileUtils::getInstance()->createDirectory(bufferFolder)) {
        cocos2d::log("isDcmScan: cannot create the buffer folder %s: %s", bufferFolder.c_str(),
                     std::strerror(errno));
    }
    const std::string headerPath = getHeaderPath(folder);
    return fileExists(headerPath) ? headerPath : std::string();
}

// Reads the whole cache and compares its version. It does not look at the image files the cache
// describes, so it cannot tell whether they have changed since.
bool isDcmScan::isValidBuffer(const std::string& headerPath)
{
    isSeriesCache cache;
    std::string why;
    if (!isSeriesCacheFormat::readFile(headerPath, cache, why)) {
        cocos2d::log("isDcmScan: the cache %s is not usable: %s", headerPath.c_str(), why.c_str());
        return false;
    }
    if (cache.header.version != isSeriesCacheFormat::kVersion) {
        cocos2d::log("isDcmScan: the cache %s is of version '%s', not '%s'", headerPath.c_str(),
                     cache.header.version.c_str(), isSeriesCacheFormat::kVersion);
        return false;
    }
    return true;
}

// Answers true on every path, also for an empty folder or a failed scan; whether a cache came out
// of it shows in getBufferPath, which is then empty.
bool isDcmScan::createBuffer(const std::string& folderPath)
{
    const std::string folder = cocos2d::PathText::withSlash(folderPath);
    const std::string headerPath = getHeaderPath(folder);
    cocos2d::log("create buffer:%s", headerPath.c_str());
    // Called for its side effect of creating the folder; the path it answers is not needed.
    getBufferPath(folder);
    // A new scan supersedes the old header, and a pixel file made for
    // another header might hold the slices in another order.
    removeIfExists(headerPath);
    removeIfExists(getPixelPath(folder));

    std::vector<std::string> files;
    NSUI::getFilesInDirectory(folder, files, true, true);
    // Thumbnails lie among the images and would otherwise be scanned as files of the series.
    files.erase(std::remove_if(files.begin(), files.end(), dcmSDK::dcmThumbnailName::matches), files.end());
    if (files.empty()) {
        return true;
    }

    postProgress(2);
    std::vector<std::string> relativePaths;
    relativePaths.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        postProgress(progressValue(i, files.size(), 10.0f, 2.0f));
        // Cuts the folder off the front: "/data/s1/a.dcm" below "/data/s1/" becomes "a.dcm". The
        // min keeps substr from throwing should a path be shorter than the folder.
        std::string relative = files[i].substr(std::min(files[i].size(), folder.size()));
        if (relative.find(isSeriesCacheFormat::kNameSeparator) != std::string::npos) {
            cocos2d::log("create buffer: left out %s: a ',' in its path cannot be stored in the cache's list of "
                         "names",
                         files[i].c_str());
            continue;
        }
        relativePaths.push_back(std::move(relative));
    }
    // Whatever a failed write left of the header is removed, so that it is not taken for a cache
    // later.
    if (!scan(folder, relativePaths, headerPath)) {
        removeIfExists(headerPath);
    }
    return true;
}

bool isDcmScan::readFile(const std::string& folder, const std::string& relativePath, isDcmFileInfo& info,
                         bool& irregular)
{
    // Plain joining: folder must already end with a slash, as createBuffer sees to.
    const std::string path = folder + relativePath;
    dcmSDK::dcmReader reader;
    dcmSDK::dcmReader::PixelType libraryType = dcmSDK::dcmReader::PIXEL_UINT8;
    if (!reader.setFile(path.c_str()) || !reader.readDicomPixelType(libraryType)) {
        return false;
    }
    info.readTags(reader, _tagBuffer.get());
    info.relativePath = relativePath;
    info.folder = folder;
    // irregular is shared by the whole scan and is raised here but not lowered. The test stands
    // before the size and pixel type checks, so a file that is then left out still counts. Such
    // series have no dependable place or order for their slices and are not tried as a volume.
    if (!info.positionValid || !info.orientationValid || info.frameCount > 1 || !info.hasInstanceNumber) {
        irregular = true;
    }
    if (!info.hasColumns || !info.hasRows || info.columns < 1 || info.rows < 1) {
        return false;
    }
    // Chosen from the tags, so readTags must have run; false leaves the file out of the series.
    info.pixelType = info.choosePixelType(libraryType);
    return info.pixelType != isDcmFileInfo::kNoPixelType;
}

bool isDcmScan::scan(const std::string& folder, const std::vector<std::string>& relativePaths,
                     const std::string& headerPath)
{
    const size_t n = relativePaths.size();
    std::vector<isDcmFileInfo> records;
    bool irregular = false;
    for (size_t i = 0; i < n; ++i) {
        postProgress(progressValue(i, n, 80.0f, 12.0f));
        isDcmFileInfo info;
        if (readFile(folder, relativePaths[i], info, irregular)) {
            records.push_back(std::move(info));
        }
    }
    if (records.empty()) {
        cocos2d::log("create buffer: no image to show among the %zu files of %s", n, folder.c_str());
        return false;
    }
    if (records.size() > size_t(isSeriesCacheFormat::kMaxRecords)) {
        cocos2d::log("create buffer: %s holds %zu images, more than the %d one series can hold", folder.c_str(),
                     records.size(), isSeriesCacheFormat::kMaxRecords);
        return false;
    }

    std::vector<const isDcmFileInfo*> order;
    std::string why;
    // order holds pointers into records, so it is rebuilt at the time of writing; sorting,
    // reversing or growing records afterwards would make it stale.
    const auto writeSeries = [&]() {
        order.clear();
        for (const isDcmFileInfo& record : records) {
            order.push_back(&record);
        }
        if (!isSeriesCacheFormat::writeSeriesFile(headerPath, order, why)) {
            cocos2d::log("create buffer: cannot write %s for %s: %s", headerPath.c_str(), folder.c_str(),
                         why.c_str());
            return false;
        }
        return true;
    };
    // A single record has no step to measure, and the spacing below would divide by 0. Irregular
    // records are written in the order the files were listed, without sorting.
    if (records.size() == 1 || irregular) {
        return writeSeries();
    }

    postProgress(94);
    irregular = !sameStack(records);
    postProgress(97);
    // Stable, so records with equal instance numbers keep their listing order. It runs even when
    // sameStack has failed, so that a plain series is also written by instance number.
    std::stable_sort(records.begin(), records.end(), [](const isDcmFileInfo& a, const isDcmFileInfo& b) {
        return a.instanceNumber < b.instanceNumber;
    });
    double sumOfDistances = 0.0;
    // Must follow the sort, since the steps are taken between neighbours.
    if (!irregular) {
        irregular = !equallySpaced(records, sumOfDistances);
    }
    postProgress(99);
    if (irregular) {
        return writeSeries();
    }

    // Cannot be zero: equallySpaced has shown that the steps all run one way and that the first is
    // longer than 0.01 mm, which keeps the division below sound.
    const cocos2d::Vec3 firstToLast = position(records.back()) - position(records.front());
    const cocos2d::Vec3 lastNormal = normal(records.back());
    const double cosine = double(firstToLast.dot(lastNormal)) / (double(firstToLast.length()) * lastNormal.length());
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. Slices at
    // 0, -5, -10 along the normal give cosine -1 and an angle of about 3.14, above the limit of 1,
    // so they are turned round to advance along the normal.
    if (std::acos(std::max(-1.0, std::min(1.0, cosine))) > kReverseAngle) {
        std::reverse(records.begin(), records.end());
    }
    // Filled after the possible reversal, so that the pointers follow the final order.
    for (const isDcmFileInfo& record : records) {
        order.push_back(&record);
    }
    // The mean step: four slices whose steps sum to 15 mm have three gaps and a spacing of 5 mm.
    // There are at least two records here, so the divisor is not 0.
    const float spacingZ = static_cast<float>(sumOfDistances / double(records.size() - 1));
    if (!isSeriesCacheFormat::writeVolumeFile(headerPath, order, spacingZ, why)) {
        cocos2d::log("create buffer: cannot write %s for %s: %s", headerPath.c_str(), folder.c_str(), why.c_str());
        return false;
    }
    return true;
}

} // namespace isImageSDK
