// dcmConvertor: writes a Secondary Capture DICOM file from pixels in memory
// (the viewer's favourite images). The file reads back through dcmReader with
// the same geometry, window and values.
// Owner: its user, for one call. Threads: any; objects share no state.
#pragma once

namespace dcmSDK {

class dcmConvertor
{
public:
    // The caller zeroes the record and fills what it knows. Texts are UTF-8.
    struct PIXEL_Mem_ConvertorData
    {
        char outputPath[1024];
        char patientName[256];
        char studyInstanceUID[128];
        char seriesInstanceUID[128];
        char studyID[64];
        char seriesNumber[64];
        char instanceNumber[64];
        char modality[16];           // the source's Modality; empty is written as "OT"
        int rows;
        int columns;
        float spacingX;              // mm between columns
        float spacingY;              // mm between rows
        float windowWidth;
        float windowLevel;
        float imagePosition[3];      // patient coordinates of the first pixel's centre, mm
        float rowDirection[3];       // direction of increasing column index
        float columnDirection[3];    // direction of increasing row index
        float slope;                 // rescale slope; 0 is taken as 1
        int isSigned;                // 1: 16-bit values are two's complement
        int samplesPerPixel;         // 1 (grey) or 3 (interleaved RGB); 0 is taken as 1
        int bitsAllocated;           // 8 or 16 for grey, 8 for RGB; 0 is taken as 16 (grey) or 8 (RGB)
        const void* pixels;          // rows x columns values (x3 for RGB), row after row
    };

    dcmConvertor() = default;
    virtual ~dcmConvertor() = default;

    // False (and a log line) on a bad record or a failed write.
    bool convert(const PIXEL_Mem_ConvertorData& data);
};

} // namespace dcmSDK
