// favoriteFile: writes a favourite image, the copy of a slice record that an
// image pane hands over with 9103 (CMD_FAVORITE_REQUEST), as a DICOM file in
// the favourites folder, and announces it with 9104 (CMD_FAVORITE_SAVED,
// stringValue = the path, intValue kScaleFromFile, floatValue the physical
// width / height)
// so the study database files it as a favourite of type 2. A failed write
// posts nothing.
//
// The record is the 9103 receiver's: save takes it over and frees it (its
// calloc'd pixels with free(), the record with delete) on every path.
//
// Geometry goes back from the viewer's world space to DICOM patient
// coordinates through the record's posture and direction codes, so a
// feet-first slice keeps the position and orientation of its source. Pixels:
// unsigned 8-bit values are widened to 16 bits, floats are scaled into 16
// bits with a rescale slope (non-finite values are written 0), RGB stays RGB;
// 16-bit values go as they are (already rescaled by the reader, so slope 1).
// Study and series UIDs are left to the converter, which makes fresh ones:
// favourites of different patients must never share a study.
//
// File names are the save time, "<seconds>.dcm"; a name on disk or held by
// another save still writing gets "_1", "_2", ... (a process-wide set under
// a lock), so two saves in one second never share a file.
//
// Threads: save runs on any thread, normally the detached writer that
// saveInBackground starts; it holds a dcmSDK::dcmLibraryUser until after its
// post, so the exit's dcmLibrary::waitForUsers() waits for it.
//
// Notification ids written by number above and below: 9103 `CMD_FAVORITE_REQUEST`, 9104 `CMD_FAVORITE_SAVED`.
#pragma once

#include <string>

namespace isImageSDK {
class isSliceInfo;
}

namespace NSUI {
class NSNotificationData;
}

class favoriteFile
{
public:
    // Below the writable path; read by the caller on the main loop.
    static constexpr const char* kFolderBelowWritablePath = "lh/favorite/";
    // 9104's intValue that makes the database read the scale from the file.
    static constexpr int kScaleFromFile = 100;
    // Floats are scaled so that the largest magnitude maps to this.
    static constexpr float kFloatRange = 32000.0f;

    // Writes the record into folder (made when missing; ends in "/") and
    // posts 9104 on success. Takes ownership of record. The path written, or
    // "" on failure (logged with the reason).
    static std::string save(isImageSDK::isSliceInfo* record, const std::string& folder);

    // save on a new detached thread "favoriteFile"; the library guard is
    // taken here, before the thread starts, so an exit that begins meanwhile
    // still waits for the write. Takes ownership of record.
    static void saveInBackground(isImageSDK::isSliceInfo* record, const std::string& folder);

    // A pane's 9103: the record taken out of data (so that no other taker
    // frees it again) and saved in the background into the favourites
    // folder below the writable path. False when data holds no record.
    static bool saveRequested(NSUI::NSNotificationData* data);
};
