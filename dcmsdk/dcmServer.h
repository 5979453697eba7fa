// dcmServer: the DICOM store side of the library: the store's naming (the
// series folder and file name of every instance, and its record), which the
// receiving server and the application's import both use, so that a received
// and an imported copy of one instance end as one file with one record.
// Threads: the static store functions keep no state and may run on any thread.
#pragma once

#include <string>

namespace dcmSDK {

struct DCM_MESSAGE;
class dcmReadTag;

class dcmServer
{
public:
    static constexpr int folderSize = 1024;

    dcmServer() = default;
    virtual ~dcmServer() = default;

    // Writes "<patient>/<study>/<series>" (relative to the store root, no
    // trailing "/") into out, which holds folderSize bytes. Each component is
    // non-empty and safe as one path component (no "/", "\", "..", control
    // characters or leading dot): the patient component is one-to-one on the
    // pair (patient name, patient ID), the study component on the study
    // instance UID, the series component on the series instance UID. Null
    // arguments count as empty texts; false only when out is null.
    static bool getDicomFolder(const char* patientName, const char* patientId, const char* studyUid,
                               const char* seriesUid, char* out);

    // The stored file's name inside its series folder: the SOP instance UID
    // formed as getDicomFolder forms a UID component (the UID itself when it
    // is plain digits and dots, else a readable prefix and a hash), so "../x"
    // or "a/b" never leave the folder. With an empty UID, the original name
    // when it is safe as one path component, else that name formed likewise.
    // Null arguments count as empty texts.
    static std::string getStoreFileName(const char* sopUid, const char* originalName);

    // Fills record from the top level of the file open in tags (never from
    // sequence items): the sixteen texts with their defaults ("unknownStudy",
    // "unknownSeries", "unknownImageUID", "ANONYMOUS", "EmptyID", sex "U"
    // unless it starts with F or M, instance number "0", times cut to six
    // characters), file name getStoreFileName(SOP UID, originalName) and
    // folder getDicomFolder(...) + "/". Every text is cut to its field on a
    // character boundary. False (record untouched) when tags has no file open.
    static bool makeStoreRecord(dcmReadTag& tags, const char* originalName, DCM_MESSAGE& record);
};

} // namespace dcmSDK
