// importDcm: copies DICOM files chosen by the user (a file, a folder, an
// unpacked archive) into the DICOM store and announces each stored file as
// the receiving server does, by NOTIFY_DICOM_FILE_RECEIVED (2017); the study
// database indexes it from there. The work is done by its importThread, one
// file per request, in the order handed in.
//
// Owner: the patient list (create, retain, destroy at its clean-up).
// Threads: main loop only; the worker is stopped and waited for by destroy()
// and by the destructor.
#pragma once

#include "importResult.h"

#include "NSObject.h"
#include "NSThreadSafeDestroy.h"

#include <functional>
#include <string>

class importThread;

class importDcm : public NSUI::NSObject, public NSUI::NSThreadSafeDestroy
{
public:
    using DoneCallback = std::function<void(const importResult&)>;

    static importDcm* create();

    bool init() override;
    // Once, right after create, before any import.
    void setStoreRoot(const std::string& root);
    // A folder: each file below it (recursively, sub-folders named ".*"
    // skipped) in listing order, except zip archives, which are only listed
    // in the result's archives; anything else: that one path. Returns at
    // once. whenDone, when given, runs on the main loop after this call's
    // last file has been stored or skipped (an archive's unpack folder can go
    // then), with what became of the files; it never runs when the import is
    // destroyed first. A full disk stops the call's remaining files.
    void import(const std::string& path, DoneCallback whenDone = nullptr);
    // Whether the name ends in ".zip", in any case: the one rule for what
    // the import takes as an archive.
    static bool isZipName(const std::string& path);
    // Stops the worker, dropping what is queued, and waits for the file in
    // hand.
    void destroy();
    // Exit: every import front still alive finishes its file in hand and
    // drops what is queued (nothing of it was copied yet), so that the study
    // database can index what they stored before it stops. The fronts stay
    // usable. Main loop.
    static void finishAllImports();

protected:
    importDcm() = default;
    ~importDcm() override;

private:
    void finishFileInHand();

    importThread* _worker = nullptr; // owned: stopped by destroy()
    std::string _root;
};
