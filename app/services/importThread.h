// importThread: the import's worker. For each file: skip what is not a
// regular file (a FIFO would hold the worker for ever) or not a DICOM image
// (unreadable files, DICOMDIR indexes), read its identity with the tag
// reader, stream the bytes to a temporary file beside the store ("<pid>-*.part",
// so that a crash's leftovers can be told) and rename it into its series folder
// (two copies of one instance end as one file), then post the stored
// instance's record for the study database. Each file is counted in its
// import's result; a full disk ends the import.
//
// Owner: importDcm makes it with new and stops it (NSThread's lifecycle).
// Threads: setStoreRoot on the main loop before the first request; run() on
// the worker, touching only the tag reader, the file system and the
// notification centre.
#pragma once

#include "NSThread.h"

#include "dcmLanguage.h"
#include "dcmReadTag.h"

#include "importResult.h"

#include <string>

namespace dcmSDK {
struct DCM_MESSAGE;
}

class importThread : public NSUI::NSThread
{
public:
    // Where files are written before they are renamed into place: a
    // dot-folder, which listings of the store never enter.
    static constexpr const char* kStagingFolder = ".import/";
    static constexpr const char* kDicomDirClassUid = "1.2.840.10008.1.3.10";

    importThread();

    // The store root, ending with "/". Also takes the engine's current
    // language for the tag reader.
    void setStoreRoot(const std::string& root);

protected:
    ~importThread() override = default;
    void run(NSUI::NSThreadRequest* request) override;

private:
    // Stores one file, or skips it with a debug-log line; counts either in
    // result.
    void importFile(const std::string& path, importResult& result);
    // Streams source into a new file of the staging folder and renames it to
    // target; false, with the temporary file gone, the reason in why and the
    // errno (0 when none) in error, on any failure.
    bool copyIntoStore(const std::string& source, const std::string& targetFolder, const std::string& target,
                       std::string& why, int& error);

    dcmSDK::dcmReadTag _reader;
    std::string _root; // written before the first request, read-only after
    dcmSDK::LanguageType _language = dcmSDK::LanguageType::ENGLISH;
};
