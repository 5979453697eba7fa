// dcmServer: the DICOM store side of the library: the receiving server and
// the store's naming (the series folder and file name of every instance, and
// its record), which the receiving server and the application's import both
// use, so that a received and an imported copy of one instance end as one
// file with one record.
// The server accepts any calling and called AE title, Verification and every
// storage SOP class in the syntaxes the library reads, the peer's own syntax
// preferred; each stored instance is reported as message 3 with a new
// DCM_MESSAGE (see dcmCallbacks::deliverRecord), from the server's threads.
// Owner: the study database service. Threads: the operations from one thread
// (the main loop); the static store functions from any thread.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <memory>
#include <string>

namespace dcmSDK {

struct DCM_MESSAGE;
class dcmReadTag;
class dcmStoreService;

class dcmServer
{
public:
    static constexpr int folderSize = 1024;

    static constexpr int defaultPoolSize = 16;

    dcmServer();
    // Stops a running server and joins its threads.
    virtual ~dcmServer();
    dcmServer(const dcmServer&) = delete;
    dcmServer& operator=(const dcmServer&) = delete;

    // host is kept as a label only: DCMTK 3.6.7 listens on every address.
    // port "0" takes a free port that getListeningPort reports.
    void setPort(const char* host, const char* port, const char* aeTitle);
    // The store root; a "/" is added when missing.
    void setRoot(const char* folder);
    const char* getRoot() const { return _root.c_str(); }
    // Associations served at once; more are refused until one ends.
    void setPoolSize(int associations);
    void setTimeouts(const dcmNetworkTimeouts& timeouts);
    // False, with a log line, when the port cannot be bound or no root is set.
    // A running server is stopped first.
    bool BeginDicomServer();
    // Cuts every association (no file and no message from them), stops
    // listening and joins the threads. An instance whose file was already in
    // place is still reported; nothing is reported afterwards.
    void StopDicomServer();
    void stop() { StopDicomServer(); }
    bool isRunning() const { return _service != nullptr; }
    // The port listened on; 0 while stopped.
    int getListeningPort() const;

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

private:
    std::string _host;
    std::string _port = "4587";
    std::string _aeTitle = "glenarch";
    std::string _root;
    int _poolSize = defaultPoolSize;
    dcmNetworkTimeouts _timeouts;
    std::unique_ptr<dcmStoreService> _service;
};

} // namespace dcmSDK
