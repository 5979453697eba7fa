/*
 * Downloads series with C-GET in the background, into one folder per series. getSeriesByUID()
 * queues a task and gives it an abort switch of its own, kept in _taskSwitches until the task ends
 * or is removed; run() sends the task's messages and judges the outcome, and retrieve() does the
 * network work. The peer sends the images back over the same association, so retrieve() answers
 * C-STORE requests while it waits for C-GET responses. removeTask() trips the switches of one
 * series, stop() trips all that are listed; a tripped task ends without further messages.
 */
#include "dcmGet.h"

#include "dcmCallbacks.h"
#include "dcmServer.h"
#include "detail/dcmAbortSwitch.h"
#include "detail/dcmInstanceReceiver.h"
#include "detail/dcmPathText.h"
#include "detail/dcmPeerAddress.h"
#include "detail/dcmScuAssociation.h"
#include "detail/dcmTaskQueue.h"
#include "detail/dcmTransferSyntaxes.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/diutil.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace dcmSDK {

namespace {

// Indexes into Fields. The order must match the list built in getSeriesByUID(); joinFields()
// writes the fields out in it too.
enum Field
{
    ip,
    port,
    callingAe,
    calledAe,
    studyUid,
    seriesUid,
    folder,
    patientName,
    seriesNumber,
    modality,
};

// An association holds at most 128 contexts: one for C-GET, the rest for the
// storage classes the peer may send back, the common image classes first.
constexpr int storageContexts = 127;

// The second table fills the places the first leaves free. A class found in both is added once,
// because seen compares the text, not the pointer.
std::vector<const char*> storageClasses()
{
    std::vector<const char*> classes;
    std::set<std::string> seen;
    const auto add = [&](const char* uid) {
        if (int(classes.size()) < storageContexts && seen.insert(uid).second)
            classes.push_back(uid);
    };
    for (int i = 0; i < numberOfDcmLongSCUStorageSOPClassUIDs; ++i)
        add(dcmLongSCUStorageSOPClassUIDs[i]);
    for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i)
        add(dcmAllStorageSOPClassUIDs[i]);
    return classes;
}

// Commas separate the fields of a task and @ separates the entries of getList(), so neither may
// occur inside a field: "Doe,A@B" becomes "Doe_A_B".
std::string cleanField(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == ',' || c == '@')
            c = '_';
    }
    return out;
}

std::atomic<unsigned long> temporaryCounter{0};

} // namespace

dcmGet::dcmGet()
    : _abortSwitch(std::make_shared<dcmAbortSwitch>())
    , _queue(std::make_unique<dcmTaskQueue>("dcm-get"))
{
}

dcmGet::~dcmGet()
{
    stop();
}

std::string dcmGet::joinFields(const Fields& fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i == 0 ? "" : ",") + cleanField(fields[i]);
    return text;
}

void dcmGet::setTimeouts(const dcmNetworkTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeouts = timeouts;
}

void dcmGet::getSeriesByUID(const char* ipText, const char* portText, const char* callingText, const char* calledText,
                            const char* studyText, const char* seriesText, const char* folderText,
                            const char* patientText, const char* numberText, const char* modalityText)
{
    const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    const Fields fields = {text(ipText),      text(portText),   text(callingText), text(calledText),
                           text(studyText),   text(seriesText), text(folderText),  text(patientText),
                           text(numberText),  text(modalityText)};
    // Keyed as getList shows the series UID: the key a caller hands back to
    // removeTask comes from that list.
    const std::string key = cleanField(fields[seriesUid]);
    // The switch is listed before the task is queued. The worker may start and finish the task at
    // once, and a switch added after its forget() would stay in the list for good.
    auto taskSwitch = std::make_shared<dcmAbortSwitch>();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _taskSwitches.emplace_back(key, taskSwitch);
    }
    // The task shares ownership of its switch, which thus outlives the entry removeTask() erases.
    // A refused task will not run and cannot forget itself, hence the call below.
    const bool queued = _queue->add({key, joinFields(fields), [this, fields, taskSwitch] {
        run(fields, taskSwitch);
        forget(taskSwitch);
    }});
    if (!queued)
        forget(taskSwitch);
}

// Compares switches, not keys, since one series may be queued twice and the other task must keep
// its entry. Finding nothing is normal after removeTask().
void dcmGet::forget(const std::shared_ptr<dcmAbortSwitch>& taskSwitch)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _taskSwitches.erase(std::remove_if(_taskSwitches.begin(), _taskSwitches.end(),
                                       [&taskSwitch](const auto& entry) { return entry.second == taskSwitch; }),
                        _taskSwitches.end());
}

int dcmGet::getListSize()
{
    return int(_queue->size());
}

std::string dcmGet::getList()
{
    std::string list;
    _queue->visit([&list](const std::string& key) { list += (list.empty() ? "" : "@") + key; });
    return list;
}

// The key is cleaned as it was on queuing, so a raw UID matches too. Queued tasks are removed
// first, then switches are tripped; a task that starts in between is still listed and gets
// tripped.
void dcmGet::removeTask(const char* key)
{
    const std::string series = cleanField(key != nullptr ? key : "");
    _queue->removeQueued(series);
    // The running task with this key, even one that is only starting, ends
    // silently; the queued ones are gone and never run.
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto it = _taskSwitches.begin(); it != _taskSwitches.end();) {
        if (it->first == series) {
            it->second->trip();
            it = _taskSwitches.erase(it);
        } else {
            ++it;
        }
    }
}

void dcmGet::stop()
{
    _abortSwitch->trip();
    {
        // The lock is released before the queue is stopped: the running task ends with forget(),
        // which needs _mutex, and waiting for it with the lock held would deadlock.
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& entry : _taskSwitches)
            entry.second->trip();
    }
    _queue->stop();
}

// Messages come in a fixed order: GET_STARTED, progress, the folder if anything was stored, then
// GET_READY or GET_ERROR. The switch is read again before each, so a removal midway silences the
// rest.
void dcmGet::run(const Fields& fields, const std::shared_ptr<dcmAbortSwitch>& taskSwitch)
{
    dcmNetworkTimeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        timeouts = _timeouts;
    }
    if (_abortSwitch->isTripped())
        return;
    const std::string& series = fields[seriesUid];
    const auto silent = [&taskSwitch] { return taskSwitch->isTripped(); };
    const auto report = [&](dcmMessageId id, const std::string& text) {
        if (!silent())
            dcmCallbacks::message(id, text.c_str());
    };
    report(dcmMessageId::GET_STARTED, series);

    Outcome outcome;
    const std::string root = dcmPathText::withSlash(fields[folder]);
    const dcmPeerAddress peer = dcmPeerAddress::from(fields[ip].c_str(), fields[port].c_str(),
                                                     fields[callingAe].c_str(), fields[calledAe].c_str());
    if (!peer.isValid()) {
        outcome.error = "no valid address and port";
    } else if (root.empty()) {
        outcome.error = "no download folder";
    } else {
        try {
            retrieve(fields, peer, root, taskSwitch, timeouts, outcome);
        } catch (const std::exception& exception) {
            outcome.error = std::string("exception: ") + exception.what();
        } catch (...) {
            outcome.error = "unknown exception";
        }
    }
    if (silent())
        return;
    outcome.counts.remaining = 0;
    report(dcmMessageId::GET_PROGRESS, progressText(series, outcome.counts));
    if (outcome.stored > 0)
        report(dcmMessageId::GET_SERIES_FOLDER, seriesFolderOf(root, series));
    const Counts& counts = outcome.counts;
    // The peer's final status is not enough, as it can report success without sending anything.
    // Ready also asks for a file stored here and for no failed or warned sub-operation.
    if (outcome.error.empty() && outcome.finalSuccess && outcome.stored > 0 && counts.failed == 0 &&
        counts.warning == 0) {
        report(dcmMessageId::GET_READY, fields[patientName] + "(" + fields[seriesNumber] + "," + fields[modality] + ")");
        return;
    }
    dcmCallbacks::log("DICOM retrieve of series %s from %s failed: %s", series.c_str(), peer.describe().c_str(),
                      !outcome.error.empty() ? outcome.error.c_str()
                      : outcome.stored == 0  ? "no instance arrived"
                                             : "some instances failed");
    report(dcmMessageId::GET_ERROR, joinFields(fields));
}

void dcmGet::retrieve(const Fields& fields, const dcmPeerAddress& peer, const std::string& root,
                      const std::shared_ptr<dcmAbortSwitch>& taskSwitch, const dcmNetworkTimeouts& timeouts,
                      Outcome& outcome)
{
    const std::string& series = fields[seriesUid];
    const std::string seriesFolder = seriesFolderOf(root, series);
    // Lies under the same root as the series folder, so that rename() can move a finished file in
    // one step; rename() does not work across file systems. Half-received files thus stay out of
    // the series folder.
    const std::string incoming = root + ".incoming/";
    const auto progress = [&](const Counts& counts) {
        if (!taskSwitch->isTripped())
            dcmCallbacks::message(dcmMessageId::GET_PROGRESS, progressText(series, counts).c_str());
    };
    dcmScuAssociation association(taskSwitch, timeouts);
    association.addContext(UID_GETStudyRootQueryRetrieveInformationModel,
                           {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax});
    const std::vector<const char*> syntaxes(dcmTransferSyntaxes::readable(),
                                            dcmTransferSyntaxes::readable() + dcmTransferSyntaxes::readableCount());
    // The side that opens an association is by default the one that sends. For C-GET the peer
    // sends the images, so each storage class is proposed with the SCP role for this side.
    for (const char* storageClass : storageClasses())
        association.addContext(storageClass, syntaxes, ASC_SC_ROLE_SCP);
    if (association.open(peer.ip, peer.port, peer.callingAe, peer.calledAe, outcome.error)) {
        T_ASC_Association* link = association.get();
        const T_ASC_PresentationContextID getContext =
            association.acceptedContext(UID_GETStudyRootQueryRetrieveInformationModel);
        DcmDataset identifiers;
        identifiers.putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
        identifiers.putAndInsertString(DCM_StudyInstanceUID, fields[studyUid].c_str());
        identifiers.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
        T_DIMSE_Message request;
        std::memset(&request, 0, sizeof(request));
        request.CommandField = DIMSE_C_GET_RQ;
        T_DIMSE_C_GetRQ& get = request.msg.CGetRQ;
        get.MessageID = link->nextMsgID++;
        OFStandard::strlcpy(get.AffectedSOPClassUID, UID_GETStudyRootQueryRetrieveInformationModel,
                            sizeof(get.AffectedSOPClassUID));
        get.Priority = DIMSE_PRIORITY_MEDIUM;
        get.DataSetType = DIMSE_DATASET_PRESENT;
        // Context ids are odd numbers from 1, so 0 marks a C-GET context the peer did not accept.
        // It can accept storage classes and still refuse this one.
        OFCondition status = getContext == 0 ? OFCondition(DIMSE_NOVALIDPRESENTATIONCONTEXTID)
                                             : DIMSE_sendMessageUsingMemoryData(link, getContext, &request, nullptr,
                                                                                &identifiers, nullptr, nullptr);
        bool done = status.bad();
        // Store requests and C-GET responses arrive mixed; the loop ends at the first response
        // that is not pending, or at an error. The timeout applies to each wait, so a long series
        // is not cut off while data keeps coming.
        while (!done) {
            T_ASC_PresentationContextID presentationId = 0;
            T_DIMSE_Message message;
            std::memset(&message, 0, sizeof(message));
            DcmDataset* detail = nullptr;
            status = DIMSE_receiveCommand(link, DIMSE_NONBLOCKING, timeouts.dimseSeconds, &presentationId,
                                          &message, &detail);
            delete detail;
            if (status.bad())
                break;
            if (message.CommandField == DIMSE_C_GET_RSP) {
                const T_DIMSE_C_GetRSP& response = message.msg.CGetRSP;
                // A response may bring a dataset, such as the list of failed instances. It is read
                // and thrown away, because its bytes would otherwise stand in the way of the next
                // command.
                if (response.DataSetType != DIMSE_DATASET_NULL) {
                    DcmDataset* ignored = nullptr;
                    T_ASC_PresentationContextID dataId = presentationId;
                    DIMSE_receiveDataSetInMemory(link, DIMSE_NONBLOCKING, timeouts.dimseSeconds, &dataId,
                                                 &ignored, nullptr, nullptr);
                    delete ignored;
                }
                // The counters are optional in a response, and opts tells which are present. A
                // missing one keeps its last value instead of dropping to 0.
                if (response.opts & O_GET_NUMBEROFREMAININGSUBOPERATIONS)
                    outcome.counts.remaining = response.NumberOfRemainingSubOperations;
                if (response.opts & O_GET_NUMBEROFCOMPLETEDSUBOPERATIONS)
                    outcome.counts.completed = response.NumberOfCompletedSubOperations;
                if (response.opts & O_GET_NUMBEROFFAILEDSUBOPERATIONS)
                    outcome.counts.failed = response.NumberOfFailedSubOperations;
                if (response.opts & O_GET_NUMBEROFWARNINGSUBOPERATIONS)
                    outcome.counts.warning = response.NumberOfWarningSubOperations;
                if (DICOM_PENDING_STATUS(response.DimseStatus)) {
                    progress(outcome.counts);
                    continue;
                }
                done = true;
                outcome.finalSuccess = response.DimseStatus == STATUS_Success;
                if (!outcome.finalSuccess)
                    outcome.error = std::string("the peer answered ") + DU_cgetStatusString(response.DimseStatus);
            } else if (message.CommandField == DIMSE_C_STORE_RQ) {
                const T_DIMSE_C_StoreRQ& store = message.msg.CStoreRQ;
                std::error_code made;
                std::filesystem::create_directories(incoming, made);
                std::filesystem::create_directories(seriesFolder, made);
                const std::string temporary =
                    incoming + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCounter) + ".part";
                std::string why;
                const dcmInstanceReceiver::Result result = dcmInstanceReceiver::receive(
                    link, presentationId, store, temporary, timeouts.dimseSeconds, why);
                // After a lost result no answer is sent and the loop ends. Other failures concern
                // one instance and go on to a refusal below.
                if (result == dcmInstanceReceiver::Result::lost) {
                    status = DIMSE_RECEIVEFAILED;
                    outcome.error = why;
                    break;
                }
                DIC_US answer = STATUS_Success;
                const std::string target =
                    seriesFolder + dcmServer::getStoreFileName(store.AffectedSOPInstanceUID, "unknownImageUID");
                // rename() runs only for a received file and replaces an existing target. On
                // failure the temporary is removed and the peer is told; once the peer counts the
                // instance as failed, run() reports GET_ERROR.
                if (result != dcmInstanceReceiver::Result::received ||
                    std::rename(temporary.c_str(), target.c_str()) != 0) {
                    dcmCallbacks::log("DICOM retrieve of series %s: storing %s failed: %s", series.c_str(),
                                      target.c_str(), why.empty() ? std::strerror(errno) : why.c_str());
                    std::remove(temporary.c_str());
                    answer = STATUS_STORE_Refused_OutOfResources;
                } else {
                    ++outcome.stored;
                }
                // Each received request needs its answer, refusals included: the peer waits for it
                // before going on with the series.
                if (!dcmInstanceReceiver::answer(link, presentationId, store, answer)) {
                    status = DIMSE_SENDFAILED;
                    break;
                }
            } else {
                status = DIMSE_BADCOMMANDTYPE;
                break;
            }
        }
        if (status.bad() && outcome.error.empty())
            outcome.error = status.text();
        association.close(status.good());
    }
}

// run() and retrieve() both build the path here, so the folder reported is the folder written.
// root must end in a slash.
std::string dcmGet::seriesFolderOf(const std::string& root, const std::string& series)
{
    return root + dcmServer::getStoreFileName(series.c_str(), "unknownSeries") + "/";
}

// For example 1.2.3|5|10|0|1 means 5 remaining, 10 completed, 0 failed and 1 with a warning.
std::string dcmGet::progressText(const std::string& series, const Counts& counts)
{
    return series + "|" + std::to_string(counts.remaining) + "|" + std::to_string(counts.completed) + "|" +
           std::to_string(counts.failed) + "|" + std::to_string(counts.warning);
}

} // namespace dcmSDK
