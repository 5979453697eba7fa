/*
 * Reads a fixed set of DICOM tags from one file and assembles them into a flat JSON text for an
 * image pane's corners. read opens the file, fetches values through readTag and readFirst,
 * reformats date and time, and hands the result over at the end. A tag that cannot be read is left
 * out and does not make the call fail.
 */
#include "isCornerTagReader.h"

#include "dcmReader.h"

#include "UIJson.h"

#include <algorithm>
#include <cstdlib>

namespace isImageSDK {

namespace {

constexpr int kTagBytes = 256;
constexpr size_t kDateLength = 8;
constexpr size_t kTimeLength = 6;
constexpr const char* kNoSex = "0000";

struct Tag
{
    unsigned short group;
    unsigned short element;
};

constexpr Tag kStudyId{0x0020, 0x0010};
constexpr Tag kSeriesNumber{0x0020, 0x0011};
constexpr Tag kInstitution{0x0008, 0x0080};
// Order of preference: series, study, then acquisition. kTimes lists its tags in the same order,
// but date and time are looked up separately and may come from different levels.
constexpr Tag kDates[] = {{0x0008, 0x0021}, {0x0008, 0x0020}, {0x0008, 0x0022}};
constexpr Tag kTimes[] = {{0x0008, 0x0031}, {0x0008, 0x0030}, {0x0008, 0x0032}};
constexpr Tag kPatientName{0x0010, 0x0010};
constexpr Tag kSex{0x0010, 0x0040};
constexpr Tag kAge{0x0010, 0x1010};
constexpr Tag kBirthDate{0x0010, 0x0030};
constexpr Tag kWeight{0x0010, 0x1030};
// Protocol name first, then the series and the study description.
constexpr Tag kDescriptions[] = {{0x0018, 0x1030}, {0x0008, 0x103E}, {0x0008, 0x1030}};

bool readTag(dcmSDK::dcmReader& reader, const Tag& tag, std::string& value)
{
    char buffer[kTagBytes] = {};
    if (!reader.readDicomTagString(tag.group, tag.element, buffer, kTagBytes)) {
        return false;
    }
    // Assigned only after a successful read, so on failure value still holds the previous tag's
    // text and callers must test the result.
    value = buffer;
    return true;
}

template <size_t N>
bool readFirst(dcmSDK::dcmReader& reader, const Tag (&tags)[N], std::string& value)
{
    for (const Tag& tag : tags) {
        if (readTag(reader, tag, value)) {
            return true;
        }
    }
    return false;
}

std::string formatDate(const std::string& date)
{
    if (date.size() < kDateLength) {
        return date;
    }
    // "20240131" becomes "2024.01.31"; characters past the eighth are dropped.
    return date.substr(0, 4) + "." + date.substr(4, 2) + "." + date.substr(6, 2);
}

std::string formatTime(const std::string& time)
{
    if (time.size() < kTimeLength) {
        return time;
    }
    // "143005.250" becomes "14:30:05"; the fraction is dropped.
    return time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
}

} // namespace

bool isCornerTagReader::read(const std::string& path, bool fullInformation, std::string& json)
{
    dcmSDK::dcmReader reader;
    if (path.empty() || !reader.setFile(path.c_str())) {
        return false;
    }
    std::string out;
    std::string value;
    if (fullInformation) {
        if (readTag(reader, kStudyId, value)) {
            NSUI::UIJson::setString(out, "studyID", value);
        }
        if (readTag(reader, kSeriesNumber, value)) {
            NSUI::UIJson::setString(out, "seriesID", value);
        }
        if (readTag(reader, kInstitution, value)) {
            std::replace(value.begin(), value.end(), ',', '_');
            NSUI::UIJson::setString(out, "hospital", value);
        }
    }
    std::string date;
    // The result is ignored: without a date the string stays empty and the time is still shown,
    // after the separating space.
    readFirst(reader, kDates, date);
    std::string time;
    if (readFirst(reader, kTimes, time)) {
        NSUI::UIJson::setString(out, "seriesTime", formatDate(date) + " " + formatTime(time));
    }
    if (fullInformation && readTag(reader, kPatientName, value)) {
        NSUI::UIJson::setString(out, "patient", value);
    }
    std::string info;
    if (readTag(reader, kSex, value) && value != kNoSex) {
        info = value;
    }
    // The birth date is read only when the age is not, so at most one of them appears. Sex "M",
    // age "045Y" and weight "70" give "M 045Y W=70".
    if (readTag(reader, kAge, value) || readTag(reader, kBirthDate, value)) {
        info += " " + value;
    }
    // The number decides: files store a missing weight as "0", "0.0" or "0.000000".
    if (readTag(reader, kWeight, value) && std::atof(value.c_str()) != 0.0) {
        info += " W=" + value;
    }
    NSUI::UIJson::setString(out, "patientInfo", info);
    if (fullInformation && readFirst(reader, kDescriptions, value)) {
        NSUI::UIJson::setString(out, "imageDesc", value);
    }
    json = out;
    return true;
}

} // namespace isImageSDK
