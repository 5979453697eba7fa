/*
 * Reads the tags of one DICOM file into plain fields and derives what image code needs from them:
 * checked geometry, a slice-to-world matrix, rescale and window values with defaults, PET timing
 * and a pixel type. readTags makes the whole pass through one shared text buffer, so each value
 * must be parsed or copied before the next read overwrites it. The modality is read first because
 * later defaults and branches depend on it. choosePixelType works on the stored fields and so
 * gives a meaningful answer only after readTags. The parsing, matrix and code-table helpers work
 * on their arguments alone.
 */
#include "isDcmFileInfo.h"

#include "dcmReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace isImageSDK {

namespace {

constexpr isDateTime kZeroDateTime{0, 0, 0, 0, 0, 0};

// The reader is told the buffer holds kTagBufferBytes, so every buffer passed in must be at least
// that large.
bool readText(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element, char* buffer)
{
    return reader.readDicomTagString(group, element, buffer, isDcmFileInfo::kTagBufferBytes);
}

// The first value of a multi-valued number; false when the element is absent
// or its first value is empty (an empty window is no window).
bool readFirstNumber(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element, char* buffer,
                     double& value)
{
    if (!readText(reader, group, element, buffer)) {
        return false;
    }
    const char* end = std::strchr(buffer, '\\');
    const size_t length = end != nullptr ? size_t(end - buffer) : std::strlen(buffer);
    // atof turns an empty text into 0, which would look like a real value, so a first value with
    // nothing but spaces is refused and the caller's default stands. For "40\80" only the "40" is
    // examined, and atof stops at the backslash.
    bool blank = true;
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] != ' ') {
            blank = false;
        }
    }
    if (blank) {
        return false;
    }
    value = std::atof(buffer);
    return true;
}

// Leaves value untouched on failure, so callers can set a default either before the call or after
// a false result.
bool readNumber(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element, char* buffer,
                float& value)
{
    double number = 0.0;
    if (!readFirstNumber(reader, group, element, buffer, number)) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t toInt16(long value)
{
    if (value > std::numeric_limits<int16_t>::max()) {
        return std::numeric_limits<int16_t>::max();
    }
    if (value < std::numeric_limits<int16_t>::min()) {
        return std::numeric_limits<int16_t>::min();
    }
    return static_cast<int16_t>(value);
}

// Pieces of a fixed-width date or time text, each read with atoi.
int32_t piece(const char* text, size_t from, size_t length)
{
    // The digits are copied out because atoi would otherwise run on into the next field: from
    // "134500" the hour must be 13. The length may be at most 7 to keep a terminating zero, and
    // the caller must have checked that the text is long enough.
    char part[8] = {0};
    std::memcpy(part, text + from, length);
    return std::atoi(part);
}

// A NaN also counts as having a fraction, because it compares unequal to itself.
bool hasFraction(float value)
{
    return std::trunc(value) != value;
}

bool allFinite(const double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// Row and column cosines that are neither zero nor parallel. Any others
// give a slice normal of zero length, hence a matrix without an inverse.
bool spansAPlane(const double cosines[6])
{
    const double* r = cosines;
    const double* c = cosines + 3;
    const double n[3] = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
    // For unit vectors this length is the sine of the angle between them, so the limit refuses
    // directions within about 0.06 degrees of parallel.
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-3;
}

} // namespace

isDcmFileInfo::isDcmFileInfo()
    : seriesDateTime(kZeroDateTime)
    , petAcquisition(kZeroDateTime)
    , petInjection(kZeroDateTime)
{
}

// Expects a fresh object. Weight, size, trigger value, series date and time and the PET fields are
// written only when their element or modality applies, so a reused object would keep those of the
// previous file.
void isDcmFileInfo::readTags(dcmSDK::dcmReader& reader, char* buffer)
{
    modality = readText(reader, 0x0008, 0x0060, buffer) ? modalityCode(buffer) : IS_MODALITY_OTHER;

    // The three fallbacks below differ in the direction and in this flag, but not in the matrix:
    // makeSliceToWorld treats an unknown direction as head first supine. CT, PT and MR without the
    // element stay usable with an unknown direction, while a text that is not recognised makes the
    // position unusable.
    patientPositionUsable = true;
    if (readText(reader, 0x0018, 0x5100, buffer)) {
        if (!patientPositionCodes(buffer, patientPosture, patientDirection)) {
            patientPosture = IS_POSTURE_SUPINE;
            patientDirection = IS_DIRECTION_UNKNOWN;
            patientPositionUsable = false;
        }
    } else if (modality == IS_MODALITY_CT || modality == IS_MODALITY_PT || modality == IS_MODALITY_MR) {
        patientPosture = IS_POSTURE_SUPINE;
        patientDirection = IS_DIRECTION_UNKNOWN;
    } else {
        patientPosture = IS_POSTURE_SUPINE;
        patientDirection = IS_DIRECTION_HEAD_FIRST;
        patientPositionUsable = false;
    }

    // A value that is not a finite number ("nan", "inf") or an orientation
    // that spans no plane counts as a wrong value count: it would give the
    // slice no place, and a stack of such slices a spacing of NaN.
    double position[3] = {0.0, 0.0, 0.0};
    positionValid = readText(reader, 0x0020, 0x0032, buffer) && parseValues(buffer, position, 3) == 3 &&
                    allFinite(position, 3);
    // parseValues writes into the array even when the count or a value is wrong, so the default
    // has to be put back; the same holds for the cosines below.
    if (!positionValid) {
        position[0] = position[1] = position[2] = 0.0;
    }
    double cosines[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    orientationValid = readText(reader, 0x0020, 0x0037, buffer) && parseValues(buffer, cosines, 6) == 6 &&
                       allFinite(cosines, 6) && spansAPlane(cosines);
    if (!orientationValid) {
        const double identity[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
        std::memcpy(cosines, identity, sizeof(cosines));
    }
    geometryValid = positionValid && orientationValid;

    unsigned short value = 0;
    hasColumns = reader.readDicomTagUint16(0x0028, 0x0011, value);
    columns = hasColumns ? value : 0;
    hasRows = reader.readDicomTagUint16(0x0028, 0x0010, value);
    rows = hasRows ? value : 0;

    frameCount = 1;
    if (readText(reader, 0x0028, 0x0008, buffer)) {
        frameCount = toInt16(std::atol(buffer));
        // Zero, a negative count or text without digits all become one frame.
        if (frameCount < 1) {
            frameCount = 1;
        }
    }

    // A spacing that is not a positive number would divide by zero in every
    // measurement and reslice: it counts as no spacing.
    double spacing[2] = {1.0, 1.0};
    const bool spacingPresent = readText(reader, 0x0028, 0x0030, buffer);
    const bool twoValues = spacingPresent && parseValues(buffer, spacing, 2) == 2;
    const bool positive = twoValues && std::isfinite(spacing[0]) && std::isfinite(spacing[1]) && spacing[0] > 0.0 &&
                          spacing[1] > 0.0;
    // Two values that are not both positive count as absent, while a text with another number of
    // values still counts as present. In both cases the spacings used are 1.
    hasPixelSpacing = spacingPresent && (positive || !twoValues);
    // DICOM gives the distance between rows first, which is the vertical step, so the two are
    // swapped here: "0.5\0.7" yields spacingX 0.7 and spacingY 0.5.
    spacingX = positive ? static_cast<float>(spacing[1]) : 1.0f;
    spacingY = positive ? static_cast<float>(spacing[0]) : 1.0f;

    // Has to follow the checks above, since it takes the position, cosines and patient position
    // with their fallbacks already applied.
    sliceToWorld = makeSliceToWorld(cosines, cosines + 3, position, patientPosture, patientDirection);

    // Zero means the element is absent; 'U' means it is present with something other than M or F.
    sex = 0;
    if (readText(reader, 0x0010, 0x0040, buffer)) {
        sex = std::strcmp(buffer, "M") == 0 ? 'M' : std::strcmp(buffer, "F") == 0 ? 'F' : 'U';
    }
    hasWeight = readNumber(reader, 0x0010, 0x1030, buffer, patientWeight);
    hasSize = readNumber(reader, 0x0010, 0x1020, buffer, patientSize);

    scanOptions.clear();
    if (modality == IS_MODALITY_CT && readText(reader, 0x0018, 0x0022, buffer)) {
        scanOptions = cutUtf8(buffer, kScanOptionsBytes);
    }
    if (modality == IS_MODALITY_PT) {
        if (reader.readDicomTagUint16(0x0018, 0x1060, value)) {
            triggerValue = value;
        }
    }

    bitsAllocated = reader.readDicomTagUint16(0x0028, 0x0100, value) ? value : 8;
    if (!readNumber(reader, 0x0028, 0x1052, buffer, rescaleIntercept)) {
        rescaleIntercept = 0.0f;
    }
    if (!readNumber(reader, 0x0028, 0x1053, buffer, rescaleSlope)) {
        rescaleSlope = 1.0f;
    }
    // Packs two facts into 0..3: the low bit says the stored values are signed, and 2 is added for
    // MONOCHROME1, where low values are shown bright. Signed MONOCHROME1 data therefore gives 3,
    // and choosePixelType tests 1 and 3 for signedness.
    greyCode = reader.readDicomTagUint16(0x0028, 0x0103, value) && value != 0 ? 1 : 0;
    if (readText(reader, 0x0028, 0x0004, buffer) && std::strcmp(buffer, "MONOCHROME1") == 0) {
        greyCode += 2;
    }
    const bool pet = modality == IS_MODALITY_PT;
    if (!readNumber(reader, 0x0028, 0x1050, buffer, windowCenter)) {
        // The fallback window covers 0..20000 for PET and about 0..255 for the rest.
        windowCenter = pet ? 10000.0f : 128.0f;
    }
    if (!readNumber(reader, 0x0028, 0x1051, buffer, windowWidth)) {
        windowWidth = pet ? 20000.0f : 255.0f;
    }

    if (pet) {
        decayFactor = 0.0f;
        readNumber(reader, 0x0054, 0x1321, buffer, decayFactor);
        // 4 stands for both an absent element and a text that is none of the three known ones;
        // petUnits uses 3 in the same way.
        decayCorrection = 4;
        if (readText(reader, 0x0054, 0x1102, buffer)) {
            decayCorrection = std::strcmp(buffer, "ADMIN") == 0   ? 1
                              : std::strcmp(buffer, "START") == 0 ? 2
                              : std::strcmp(buffer, "NONE") == 0  ? 3
                                                                  : 4;
        }
        // Dose, scale factor and half-life are zeroed first because readNumber leaves them alone
        // when the element is missing. Zero therefore means that no value was given, and code that
        // divides by one of them must test for it.
        totalDose = 0.0f;
        readNumber(reader, 0x0018, 0x1074, buffer, totalDose);
        suvScaleFactor = 0.0f;
        readNumber(reader, 0x7053, 0x1000, buffer, suvScaleFactor);
        halfLife = 0.0f;
        readNumber(reader, 0x0018, 0x1075, buffer, halfLife);
        petUnits = 3;
        if (readText(reader, 0x0054, 0x1001, buffer)) {
            petUnits = std::strcmp(buffer, "BQML") == 0 ? 1 : std::strcmp(buffer, "CNTS") == 0 ? 2 : 3;
        }
        readPetTiming(reader, buffer, petAcquisition, petInjection, petTimingValid);
    }

    institutionName = readText(reader, 0x0008, 0x0080, buffer) ? cutUtf8(buffer, kInstitutionBytes) : "";
    seriesDescription = readText(reader, 0x0008, 0x103E, buffer) ? cutUtf8(buffer, kDescriptionBytes) : "";
    // Date and time fill separate halves of the same struct. The date must have exactly 8
    // characters, while the time may be longer because a fraction of a second can follow its first
    // six digits.
    if (readText(reader, 0x0008, 0x0021, buffer) && std::strlen(buffer) == 8) {
        parseDateTime(buffer, DateTimeMode::DATE, seriesDateTime);
    }
    if (readText(reader, 0x0008, 0x0031, buffer) && std::strlen(buffer) >= 6) {
        parseDateTime(buffer, DateTimeMode::TIME, seriesDateTime);
    }
    patientName = readText(reader, 0x0010, 0x0010, buffer) ? cutUtf8(buffer, kShortTextBytes) : "";
    patientId = readText(reader, 0x0010, 0x0020, buffer) ? cutUtf8(buffer, kShortTextBytes) : "";
    patientAge = readText(reader, 0x0010, 0x1010, buffer) ? cutUtf8(buffer, kAgeBytes) : "";
    studyId = readText(reader, 0x0020, 0x0010, buffer) ? cutUtf8(buffer, kShortTextBytes) : "";
    seriesNumber = readText(reader, 0x0020, 0x0011, buffer) ? cutUtf8(buffer, kShortTextBytes) : "";
    hasInstanceNumber = readText(reader, 0x0020, 0x0013, buffer);
    // Numbers above 32767 are held at 32767, so in such a series this field alone does not tell
    // the instances apart.
    instanceNumber = hasInstanceNumber ? toInt16(std::atol(buffer)) : 0;
}

// Combines the allocated bits with the kind of pixels the decoder delivers; a pair that fits no
// case gives kNoPixelType, which the caller must handle.
int32_t isDcmFileInfo::choosePixelType(int libraryType) const
{
    if (bitsAllocated == 8) {
        if (libraryType == 0) {
            return IS_PIXEL_UINT8;
        }
        return libraryType == 2 ? IS_PIXEL_RGB24 : kNoPixelType;
    }
    if (bitsAllocated == 24) {
        return IS_PIXEL_RGB24;
    }
    // 16-bit colour (and 16-bit palette indices) comes out of the library as
    // 8-bit RGB, as DCMTK renders it.
    if (bitsAllocated == 16 && libraryType == 2) {
        return IS_PIXEL_RGB24;
    }
    if (bitsAllocated == 16 && libraryType == 1) {
        // PET is tested before the rescale values, so it becomes float whatever its slope is.
        if (modality == IS_MODALITY_PT) {
            return IS_PIXEL_FLOAT32;
        }
        // A fractional slope or intercept gives results that integers cannot hold, and a slope
        // above 1 can leave the 16-bit range: 40000 times 2 is 80000.
        if (hasFraction(rescaleSlope) || hasFraction(rescaleIntercept) || rescaleSlope > 1.0f) {
            return IS_PIXEL_FLOAT32;
        }
        // Unsigned data still needs a signed type when rescaling can go below zero: a stored 0
        // with intercept -1024 becomes -1024.
        if (greyCode == 1 || greyCode == 3 || rescaleIntercept < 0.0f || rescaleSlope < 0.0f) {
            return IS_PIXEL_INT16;
        }
        return IS_PIXEL_UINT16;
    }
    return kNoPixelType;
}

// Finds the acquisition time first, since the injection may borrow its date. valid starts true and
// is only ever lowered, so it stays true only when both times were found.
void isDcmFileInfo::readPetTiming(dcmSDK::dcmReader& reader, char* buffer, isDateTime& acquisition,
                                  isDateTime& injection, bool& valid)
{
    valid = true;
    char date[kTagBufferBytes];
    bool found = false;
    if (readText(reader, 0x0008, 0x002A, buffer) && std::strlen(buffer) >= 14) {
        parseDateTime(buffer, DateTimeMode::DATE_TIME, acquisition);
        found = true;
    }
    // Acquisition, then series, then study date with its time.
    const unsigned short pairs[3][2] = {{0x0022, 0x0032}, {0x0021, 0x0031}, {0x0020, 0x0030}};
    // Date and time must come from the same pair. A pair with either half missing or too short is
    // passed over whole, so one event's date is never joined to another's time.
    for (const auto& pair : pairs) {
        if (found) {
            break;
        }
        if (!readText(reader, 0x0008, pair[0], buffer) || std::strlen(buffer) != 8) {
            continue;
        }
        // The next read overwrites the shared buffer, so the date is kept aside and parsed only
        // once its time has proved usable.
        std::strcpy(date, buffer);
        if (readText(reader, 0x0008, pair[1], buffer) && std::strlen(buffer) >= 6) {
            parseDateTime(date, DateTimeMode::DATE, acquisition);
            parseDateTime(buffer, DateTimeMode::TIME, acquisition);
            found = true;
        }
    }
    if (!found) {
        // Marks the acquisition as not found. An injection that has only a time takes this year
        // over too, but valid is already false by then.
        acquisition.year = 1900;
        valid = false;
    }

    if (readText(reader, 0x0018, 0x1078, buffer) && std::strlen(buffer) >= 14) {
        parseDateTime(buffer, DateTimeMode::DATE_TIME, injection);
    } else if (readText(reader, 0x0018, 0x1072, buffer) && std::strlen(buffer) >= 6) {
        // This element holds a time without a date, so the injection is placed on the day of the
        // acquisition.
        injection.year = acquisition.year;
        injection.month = acquisition.month;
        injection.day = acquisition.day;
        parseDateTime(buffer, DateTimeMode::TIME, injection);
    } else {
        valid = false;
    }
}

// Returns how many values the text holds, even beyond capacity, though it stores no more than
// capacity. "1\2\3\4" with room for 3 returns 4, which lets callers refuse a wrong count with a
// single comparison. An empty text counts as one value of 0.
int isDcmFileInfo::parseValues(const char* text, double* values, int capacity)
{
    int pieces = 0;
    const char* start = text;
    while (true) {
        if (pieces < capacity) {
            values[pieces] = std::atof(start);
        }
        ++pieces;
        const char* next = std::strchr(start, '\\');
        if (next == nullptr) {
            break;
        }
        start = next + 1;
    }
    return pieces;
}

// Writes only the fields the mode names and leaves out untouched when the text is too short.
// Characters past the needed ones are ignored, so "134500.25" gives 13, 45 and 0. Ranges are not
// checked.
void isDcmFileInfo::parseDateTime(const char* text, DateTimeMode mode, isDateTime& out)
{
    const size_t length = std::strlen(text);
    switch (mode) {
    case DateTimeMode::DATE:
        if (length >= 8) {
            out.year = piece(text, 0, 4);
            out.month = piece(text, 4, 2);
            out.day = piece(text, 6, 2);
        }
        break;
    case DateTimeMode::TIME:
        if (length >= 6) {
            out.hour = piece(text, 0, 2);
            out.minute = piece(text, 2, 2);
            out.second = piece(text, 4, 2);
        }
        break;
    case DateTimeMode::DATE_TIME:
        if (length >= 14) {
            parseDateTime(text, DateTimeMode::DATE, out);
            parseDateTime(text + 8, DateTimeMode::TIME, out);
        }
        break;
    }
}

// Reorders and flips the axes of row, column and position alike, then takes the normal from the
// turned vectors. The pixel spacing is not part of the matrix, so offsets within the slice must be
// in the position's unit, not in pixels.
cocos2d::Mat4 isDcmFileInfo::makeSliceToWorld(const double row[3], const double column[3], const double position[3],
                                               int posture, int direction)
{
    // Which input axis feeds each output axis, and with which sign.
    struct Permutation
    {
        int axis[3];
        double sign[3];
    };
    // Rows are indexed by the posture code, so their order must match the IS_POSTURE constants.
    // Each of the eight entries is a pure rotation without mirroring; one changed sign would turn
    // it into a mirror, and the cross product below would then point against the turned slice
    // normal.
    static constexpr Permutation headFirst[4] = {
        {{0, 2, 1}, {1, 1, -1}},   // supine: (x, z, -y)
        {{0, 2, 1}, {-1, 1, 1}},   // prone: (-x, z, y)
        {{1, 2, 0}, {1, 1, 1}},    // decubitus right: (y, z, x)
        {{1, 2, 0}, {-1, 1, -1}},  // decubitus left: (-y, z, -x)
    };
    static constexpr Permutation feetFirst[4] = {
        {{0, 2, 1}, {-1, -1, -1}}, // supine: (-x, -z, -y)
        {{0, 2, 1}, {1, -1, 1}},   // prone: (x, -z, y)
        {{1, 2, 0}, {-1, -1, 1}},  // decubitus right: (-y, -z, x)
        {{1, 2, 0}, {1, -1, -1}},  // decubitus left: (y, -z, -x)
    };
    const bool knownPosture = posture >= 0 && posture <= 3;
    // The range check comes before any indexing, and every unknown combination falls back to head
    // first supine.
    const Permutation& p = direction == IS_DIRECTION_HEAD_FIRST && knownPosture   ? headFirst[posture]
                           : direction == IS_DIRECTION_FEET_FIRST && knownPosture ? feetFirst[posture]
                                                                                  : headFirst[0];
    double r[3], c[3], t[3];
    for (int i = 0; i < 3; ++i) {
        // Output axis i takes input axis p.axis[i] with its sign: head first supine turns position
        // (10, 20, 30) into (10, 30, -20).
        r[i] = p.sign[i] * row[p.axis[i]];
        c[i] = p.sign[i] * column[p.axis[i]];
        t[i] = p.sign[i] * position[p.axis[i]];
    }
    const double n[3] = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
    cocos2d::Mat4 m;
    for (int i = 0; i < 3; ++i) {
        // Mat4 stores its columns one after another, so row direction, column direction, normal
        // and position each fill three consecutive entries, with the fourth set below.
        m.m[0 + i] = static_cast<float>(r[i]);
        m.m[4 + i] = static_cast<float>(c[i]);
        m.m[8 + i] = static_cast<float>(n[i]);
        m.m[12 + i] = static_cast<float>(t[i]);
    }
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
    return m;
}

std::string isDcmFileInfo::cutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    // text[end] is the first byte to be dropped, and it exists because the text is longer than
    // maxBytes. If it is a continuation byte, the cut falls inside a character: a letter "a" plus
    // a two-byte character cut at 2 backs off to 1 and keeps only "a".
    size_t end = maxBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

namespace {

// DX first: a code written back names the modality still in use.
const struct
{
    const char* text;
    int32_t code;
} kModalities[] = {
    {"CT", IS_MODALITY_CT}, {"PT", IS_MODALITY_PT}, {"US", IS_MODALITY_US}, {"MR", IS_MODALITY_MR},
    {"DX", IS_MODALITY_DR}, {"DR", IS_MODALITY_DR}, {"NM", IS_MODALITY_NM}, {"XA", IS_MODALITY_XA},
};

} // namespace

int32_t isDcmFileInfo::modalityCode(const std::string& text)
{
    for (const auto& entry : kModalities) {
        if (text == entry.text) {
            return entry.code;
        }
    }
    return IS_MODALITY_OTHER;
}

// The first entry with the code wins, so a file read as "DR" is written back as "DX".
const char* isDcmFileInfo::modalityText(int32_t code)
{
    for (const auto& entry : kModalities) {
        if (code == entry.code) {
            return entry.text;
        }
    }
    return kOtherModality;
}

// The match is exact, and on false neither output is written, so the caller has to supply its own
// posture and direction.
bool isDcmFileInfo::patientPositionCodes(const std::string& text, int32_t& posture, int32_t& direction)
{
    static const struct
    {
        const char* text;
        int32_t posture;
        int32_t direction;
    } codes[] = {
        {"HFS", IS_POSTURE_SUPINE, IS_DIRECTION_HEAD_FIRST},
        {"HFP", IS_POSTURE_PRONE, IS_DIRECTION_HEAD_FIRST},
        {"HFDR", IS_POSTURE_DECUBITUS_RIGHT, IS_DIRECTION_HEAD_FIRST},
        {"HFDL", IS_POSTURE_DECUBITUS_LEFT, IS_DIRECTION_HEAD_FIRST},
        {"FFS", IS_POSTURE_SUPINE, IS_DIRECTION_FEET_FIRST},
        {"FFP", IS_POSTURE_PRONE, IS_DIRECTION_FEET_FIRST},
        {"FFDR", IS_POSTURE_DECUBITUS_RIGHT, IS_DIRECTION_FEET_FIRST},
        {"FFDL", IS_POSTURE_DECUBITUS_LEFT, IS_DIRECTION_FEET_FIRST},
    };
    for (const auto& entry : codes) {
        if (text == entry.text) {
            posture = entry.posture;
            direction = entry.direction;
            return true;
        }
    }
    return false;
}

} // namespace isImageSDK
