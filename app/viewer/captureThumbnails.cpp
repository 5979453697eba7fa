/*
 * Makes PNG thumbnails of DICOM files and keeps a process-wide record of which conversions are
 * running or have failed. A caller claims a path with begin, runs convert, then reports through
 * finish; each begin that returned true needs its finish, or the path stays claimed. convert
 * touches neither set and takes no lock, so the slow work holds up no query.
 */
#include "captureThumbnails.h"

#include "DebugLog.h"

#include "dcmReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

captureThumbnails& captureThumbnails::getInstance()
{
    static captureThumbnails instance;
    return instance;
}

std::string captureThumbnails::thumbnailPathFor(const std::string& file)
{
    // The dot is kept: "a/x.dcm" is cut to "a/x." and becomes "a/x.png". A path of three
    // characters or fewer gives plain "png".
    constexpr size_t kExtensionLength = 3;
    const size_t kept = file.size() > kExtensionLength ? file.size() - kExtensionLength : 0;
    return file.substr(0, kept) + "png";
}

bool captureThumbnails::begin(const std::string& file)
{
    // Test and insert share one lock, so two threads asking for the same file cannot both get
    // true.
    std::lock_guard<std::mutex> guard(_lock);
    if (_running.count(file) != 0 || _failed.count(file) != 0) {
        return false;
    }
    _running.insert(file);
    return true;
}

void captureThumbnails::finish(const std::string& file, bool converted)
{
    std::lock_guard<std::mutex> guard(_lock);
    _running.erase(file);
    if (!converted) {
        _failed.insert(file);
    }
}

bool captureThumbnails::isRunning(const std::string& file) const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _running.count(file) != 0;
}

bool captureThumbnails::hasFailed(const std::string& file) const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _failed.count(file) != 0;
}

bool captureThumbnails::convert(const std::string& file)
{
    const std::string thumbnail = thumbnailPathFor(file);
    const std::string partial = thumbnail + kPartialSuffix;
    dcmSDK::dcmReader reader;
    if (!reader.setFile(file.c_str())) {
        NSUI::debugLog("capture thumbnail of %s: the DICOM library cannot open it", file.c_str());
        return false;
    }
    if (!reader.convertToPngFile(partial.c_str(), true)) {
        NSUI::debugLog("capture thumbnail of %s: converting to %s failed", file.c_str(), partial.c_str());
        std::remove(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), thumbnail.c_str()) != 0) {
        // Logged before the cleanup, since std::remove may overwrite errno.
        NSUI::debugLog("capture thumbnail of %s: renaming %s to %s failed: %s", file.c_str(), partial.c_str(),
                       thumbnail.c_str(), std::strerror(errno));
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
