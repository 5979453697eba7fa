// dcmServer: the DICOM store side of the library. For now it holds the store's
// folder naming: the series folder that every stored or imported instance goes
// to. The receiving server's operations join this class later.
// Threads: getDicomFolder keeps no state and may run on any thread.
#pragma once

namespace dcmSDK {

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
};

} // namespace dcmSDK
