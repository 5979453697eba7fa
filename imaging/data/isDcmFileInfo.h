// isDcmFileInfo: what the header of one DICOM file says about its image, as
// the single-file reader and the series scanner both read it: size, spacing,
// frames, the slice's place in patient space, the display codes, the patient
// and series texts and the PET inputs. Its stored fields are exactly those of
// one file record of the series cache (isSeriesCacheFormat writes them); the
// flags below them say which elements were present and live in memory only.
//
// Owner: a plain value, held by its user (the scanner keeps one per file).
// Threads: any thread; readTags uses the caller's dcmSDK::dcmReader, which
// must not be used by another thread meanwhile.
//
// Patient space: sliceToWorld is built by makeSliceToWorld, which maps the
// file's row and column cosines and position through a signed permutation of
// x, y and z chosen by the patient's posture and direction. The cache
// matrices, the slice order and the orientation letters of the viewers all
// rest on that mapping, so it must not be "corrected" to the identity.
#pragma once

#include "isImageTypes.h"

#include "math/Mat4.h"

#include <cstdint>
#include <string>

namespace dcmSDK {
class dcmReader;
}

namespace isImageSDK {

class isDcmFileInfo
{
public:
    // Every tag is read into the caller's buffer of this size.
    static constexpr int kTagBufferBytes = 1024;
    // Longest texts kept (bytes, cut on a character boundary).
    static constexpr size_t kInstitutionBytes = 99;
    static constexpr size_t kDescriptionBytes = 255;
    static constexpr size_t kShortTextBytes = 19; // patient name and ID, study ID, series number
    static constexpr size_t kAgeBytes = 9;
    static constexpr size_t kScanOptionsBytes = 9;
    // No pixel type for the file's bits and decoded type.
    static constexpr int32_t kNoPixelType = -1;

    enum class DateTimeMode : int32_t { DATE = 1, TIME = 2, DATE_TIME = 3 };

    isDcmFileInfo();

    // Fills every field from the file that reader has open. buffer must hold
    // kTagBufferBytes. Never fails: what is absent keeps the record's value
    // and clears the matching flag.
    void readTags(dcmSDK::dcmReader& reader, char* buffer);

    // The pixel type of the image from Bits Allocated, the decoded type of
    // the library (0 one byte, 1 two bytes, 2 RGB), the modality, the rescale
    // and the grey code; kNoPixelType for a combination that is not shown.
    int32_t choosePixelType(int libraryType) const;

    // PET acquisition and injection date-times of the open file. valid is set
    // and then cleared when either cannot be found; acquisition's year
    // becomes 1900 when no date applies. Fields not found keep their values.
    static void readPetTiming(dcmSDK::dcmReader& reader, char* buffer, isDateTime& acquisition,
                              isDateTime& injection, bool& valid);

    // Splits at "\" and converts each piece with atof; writes at most
    // capacity values and answers the number of pieces.
    static int parseValues(const char* text, double* values, int capacity);
    // Fixed slices of "YYYYMMDD", "HHMMSS" or "YYYYMMDDHHMMSS"; fields the
    // mode does not cover keep their values.
    static void parseDateTime(const char* text, DateTimeMode mode, isDateTime& out);
    // Columns r', c', r' x c' and p', where each of the row cosines r, the
    // column cosines c and the position p is permuted and signed by the
    // patient's direction and posture.
    static cocos2d::Mat4 makeSliceToWorld(const double row[3], const double column[3], const double position[3],
                                          int posture, int direction);
    // The first maxBytes bytes of text, shortened further so that no UTF-8
    // character is cut in two.
    static std::string cutUtf8(const std::string& text, size_t maxBytes);

    // Modality (0008,0060) to its code, IS_MODALITY_OTHER for any other text;
    // and a code back to a text ("DX" for DR and DX, "OT" when unknown).
    static constexpr const char* kOtherModality = "OT";
    static int32_t modalityCode(const std::string& text);
    static const char* modalityText(int32_t code);
    // False for a text that is not one of the eight codes.
    static bool patientPositionCodes(const std::string& text, int32_t& posture, int32_t& direction);

    // --- Stored in the cache's file record ---
    int32_t columns = 0;
    int32_t rows = 0;
    float spacingX = 1.0f; // second value of Pixel Spacing
    float spacingY = 1.0f; // first value of Pixel Spacing
    int16_t frameCount = 1;
    int32_t patientPosture = IS_POSTURE_SUPINE;
    int32_t patientDirection = IS_DIRECTION_HEAD_FIRST;
    cocos2d::Mat4 sliceToWorld;
    bool geometryValid = false; // position and orientation both had their value counts
    int32_t modality = IS_MODALITY_OTHER;
    std::string institutionName;
    std::string seriesDescription;
    isDateTime seriesDateTime;
    std::string patientName;
    std::string patientId;
    char sex = 0;               // 'M', 'F', 'U' for any other text, 0 when absent
    std::string patientAge;
    float patientWeight = 0.0f; // kg
    float patientSize = 0.0f;   // m
    std::string studyId;
    std::string seriesNumber;
    int16_t instanceNumber = 0;
    int32_t pixelType = IS_PIXEL_UINT8;
    int32_t bitsAllocated = 8;
    float rescaleIntercept = 0.0f;
    float rescaleSlope = 1.0f;
    int32_t greyCode = 0;
    float windowWidth = 255.0f;
    float windowCenter = 128.0f;
    int32_t reserved = 0;
    // PET only; zero for other modalities.
    isDateTime petAcquisition;
    isDateTime petInjection;
    bool petTimingValid = false;
    float halfLife = 0.0f;
    int32_t decayCorrection = 0;
    float decayFactor = 0.0f;
    float totalDose = 0.0f;
    int32_t petUnits = 0;
    float suvScaleFactor = 0.0f;
    std::string scanOptions;     // CT only
    uint16_t triggerValue = 0;   // PET only

    // --- In memory only ---
    std::string relativePath; // below the series folder
    std::string folder;       // the series folder, ending with "/"
    bool hasColumns = false;
    bool hasRows = false;
    bool positionValid = false;     // Image Position had 3 values
    bool orientationValid = false;  // Image Orientation had 6 values
    // Patient Position was one of the codes, or absent where the modality
    // makes head first supine a safe guess (CT, PET, MR).
    bool patientPositionUsable = false;
    bool hasPixelSpacing = false;
    bool hasInstanceNumber = false;
    bool hasWeight = false;
    bool hasSize = false;
};

} // namespace isImageSDK
