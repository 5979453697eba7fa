/*
 * Turns one record of raw pixels and a few texts into a Secondary Capture file. convert() checks
 * the record first, then fills the dataset through DatasetWriter, which keeps the first failed
 * write so that a single check before saving covers them all. The helpers cut fixed-size texts out
 * of the record, shape floats as Decimal Strings and make UIDs. Nothing is kept between calls, and
 * the output path is not written to until the dataset is complete.
 */
#include "dcmConvertor.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/ofstd/ofdatime.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace dcmSDK {

namespace {

// A Decimal String holds at most 16 characters.
std::string decimal(double value)
{
    // Ten digits suit a value whose exponent has two digits: at worst sign, point, ten digits and
    // e-05 make 16 characters. With a longer exponent fewer digits are tried: -1.234567891e-100
    // has 17 characters, so nine digits give -1.23456789e-100 with 16.
    char text[32];
    for (int digits = 10; digits >= 1; --digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::string(text).size() <= 16)
            break;
    }
    return text;
}

std::string decimals(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "\\" : "") + decimal(values[i]);
    return text;
}

// strnlen stops at the end of the array, so a record text that fills it without a terminating zero
// is still read within bounds.
std::string field(const char* text, size_t size)
{
    return dcmUtf8::trim(std::string(text, strnlen(text, size)));
}

std::string newUid(const char* root)
{
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, root);
}

// Holds the dataset by plain pointer, so the DcmFileFormat that owns it must outlive the writer.
// Writes after a failure still run, but status() and failedTag() go on naming the first one.
class DatasetWriter
{
public:
    explicit DatasetWriter(DcmDataset* dataset)
        : _dataset(dataset)
    {
    }

    void text(const DcmTagKey& key, const std::string& value)
    {
        remember(_dataset->putAndInsertString(key, value.c_str()), key);
    }
    void number(const DcmTagKey& key, Uint16 value) { remember(_dataset->putAndInsertUint16(key, value), key); }
    void bytes(const DcmTagKey& key, const Uint8* data, unsigned long count)
    {
        remember(_dataset->putAndInsertUint8Array(key, data, count), key);
    }
    void words(const DcmTagKey& key, const Uint16* data, unsigned long count)
    {
        remember(_dataset->putAndInsertUint16Array(key, data, count), key);
    }
    const OFCondition& status() const { return _status; }
    const std::string& failedTag() const { return _failedTag; }

private:
    void remember(const OFCondition& status, const DcmTagKey& key)
    {
        if (status.bad() && _status.good()) {
            _status = status;
            _failedTag = key.toString().c_str();
        }
    }

    DcmDataset* _dataset;
    OFCondition _status = EC_Normal;
    std::string _failedTag;
};

} // namespace

bool dcmConvertor::convert(const PIXEL_Mem_ConvertorData& data)
{
    dcmLibrary::start();
    const std::string path = field(data.outputPath, sizeof(data.outputPath));
    const int samples = data.samplesPerPixel == 0 ? 1 : data.samplesPerPixel;
    const int bits = data.bitsAllocated != 0 ? data.bitsAllocated : (samples == 3 ? 8 : 16);
    const char* problem = nullptr;
    // The first failed test names the problem. 0xFFFF is the largest size that Rows and Columns
    // can hold as Uint16: 65536 would be stored as 0.
    if (path.empty())
        problem = "no output path";
    else if (data.pixels == nullptr)
        problem = "no pixels";
    else if (data.rows <= 0 || data.columns <= 0 || data.rows > 0xFFFF || data.columns > 0xFFFF)
        problem = "rows or columns out of range";
    else if (samples != 1 && samples != 3)
        problem = "samples per pixel must be 1 or 3";
    else if (bits != 8 && bits != 16)
        problem = "bits allocated must be 8 or 16";
    else if (samples == 3 && bits != 8)
        problem = "RGB pixels must be 8-bit";
    if (problem != nullptr) {
        dcmCallbacks::log("convert pixels to DICOM %s: %s", path.c_str(), problem);
        return false;
    }

    DcmFileFormat file;
    DcmDataset* dataset = file.getDataset();
    DatasetWriter write(dataset);
    const std::string patientName = field(data.patientName, sizeof(data.patientName));
    if (!dcmUtf8::isPlainAscii(patientName))
        write.text(DCM_SpecificCharacterSet, "ISO_IR 192");
    // A new instance UID per call makes two conversions of the same pixels two instances. With
    // empty study and series UIDs they also land in different studies.
    const std::string instanceUid = newUid(SITE_INSTANCE_UID_ROOT);
    std::string studyUid = field(data.studyInstanceUID, sizeof(data.studyInstanceUID));
    std::string seriesUid = field(data.seriesInstanceUID, sizeof(data.seriesInstanceUID));
    if (studyUid.empty())
        studyUid = newUid(SITE_STUDY_UID_ROOT);
    if (seriesUid.empty())
        seriesUid = newUid(SITE_SERIES_UID_ROOT);
    OFString date, time;
    // The clock is read once, so the study and content times agree. Without delimiters the texts
    // take the DICOM forms YYYYMMDD and HHMMSS.
    OFDateTime now = OFDateTime::getCurrentDateTime();
    now.getDate().getISOFormattedDate(date, OFFalse);
    now.getTime().getISOFormattedTime(time, OFTrue, OFFalse, OFFalse, OFFalse);

    write.text(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    write.text(DCM_SOPInstanceUID, instanceUid);
    write.text(DCM_StudyDate, date.c_str());
    write.text(DCM_StudyTime, time.c_str());
    write.text(DCM_ContentDate, date.c_str());
    write.text(DCM_ContentTime, time.c_str());
    // Accession number, referring physician and some patient fields are written empty, not left
    // out: DICOM wants such elements present even when their value is unknown.
    write.text(DCM_AccessionNumber, "");
    const std::string modality = field(data.modality, sizeof(data.modality));
    write.text(DCM_Modality, modality.empty() ? "OT" : modality);
    write.text(DCM_ConversionType, "WSD");
    write.text(DCM_ReferringPhysicianName, "");
    write.text(DCM_PatientName, patientName);
    write.text(DCM_PatientID, "");
    write.text(DCM_PatientBirthDate, "");
    write.text(DCM_PatientSex, "");
    write.text(DCM_StudyInstanceUID, studyUid);
    write.text(DCM_SeriesInstanceUID, seriesUid);
    write.text(DCM_StudyID, field(data.studyID, sizeof(data.studyID)));
    write.text(DCM_SeriesNumber, field(data.seriesNumber, sizeof(data.seriesNumber)));
    write.text(DCM_InstanceNumber, field(data.instanceNumber, sizeof(data.instanceNumber)));
    write.text(DCM_PatientOrientation, "");
    write.text(DCM_ImagePositionPatient, decimals(data.imagePosition, 3));
    // DICOM takes the row direction first, then the column direction. An image lying straight
    // along the x and y axes gives 1\0\0\0\1\0 here.
    const float orientation[6] = {data.rowDirection[0],    data.rowDirection[1],    data.rowDirection[2],
                                  data.columnDirection[0], data.columnDirection[1], data.columnDirection[2]};
    write.text(DCM_ImageOrientationPatient, decimals(orientation, 6));
    // A zeroed record has no spacing, and leaving the element out avoids claiming 0 mm. Both
    // values must be positive, since the element holds a pair.
    if (data.spacingX > 0.0f && data.spacingY > 0.0f) {
        // Pixel Spacing is "row spacing\column spacing".
        const float spacing[2] = {data.spacingY, data.spacingX};
        write.text(DCM_PixelSpacing, decimals(spacing, 2));
    }
    write.number(DCM_SamplesPerPixel, Uint16(samples));
    write.text(DCM_PhotometricInterpretation, samples == 3 ? "RGB" : "MONOCHROME2");
    if (samples == 3)
        write.number(DCM_PlanarConfiguration, 0);
    write.number(DCM_Rows, Uint16(data.rows));
    write.number(DCM_Columns, Uint16(data.columns));
    write.number(DCM_BitsAllocated, Uint16(bits));
    write.number(DCM_BitsStored, Uint16(bits));
    write.number(DCM_HighBit, Uint16(bits - 1));
    write.number(DCM_PixelRepresentation, samples == 1 && data.isSigned ? 1 : 0);
    if (samples == 1) {
        // A slope of 0, infinity or NaN would make the rescaled values useless, so 1 stands in;
        // negative slopes pass.
        const double slope = (data.slope == 0.0f || !std::isfinite(data.slope)) ? 1.0 : data.slope;
        write.text(DCM_RescaleIntercept, "0");
        write.text(DCM_RescaleSlope, decimal(slope));
        write.text(DCM_RescaleType, "US");
        if (data.windowWidth > 0.0f) {
            write.text(DCM_WindowCenter, decimal(data.windowLevel));
            write.text(DCM_WindowWidth, decimal(data.windowWidth));
        }
    }
    // The cast comes first, so that the product is worked out in unsigned long: 50000 x 50000 is
    // 2,500,000,000, more than a 32-bit int holds. The result counts values, not bytes, and the
    // caller's buffer must hold that many.
    const unsigned long values = static_cast<unsigned long>(data.rows) * data.columns * samples;
    if (bits == 8)
        write.bytes(DCM_PixelData, static_cast<const Uint8*>(data.pixels), values);
    else
        write.words(DCM_PixelData, static_cast<const Uint16*>(data.pixels), values);
    if (write.status().bad()) {
        dcmCallbacks::log("convert pixels to DICOM %s: setting %s: %s", path.c_str(), write.failedTag().c_str(),
                          write.status().text());
        return false;
    }
    const OFCondition saved = file.saveFile(path.c_str(), EXS_LittleEndianExplicit);
    if (saved.bad()) {
        dcmCallbacks::log("convert pixels to DICOM %s: writing failed: %s", path.c_str(), saved.text());
        return false;
    }
    return true;
}

} // namespace dcmSDK
