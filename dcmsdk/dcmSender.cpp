/*
 * Sends a file or folder to a DICOM node as one task on a thread of its own. send() claims the
 * _sending flag and starts that thread with copies of the settings; run() lists and checks the
 * files, registers them with a Task, then opens one association after another until no instance is
 * left. The Task decodes what the peer takes only uncompressed, counts results and reports
 * progress. finish() sends the closing message and releases _sending. The abort switch is shared
 * by sender, Task, connection layer and refusal probe, so tripping it in stop() reaches them all
 * and silences further messages.
 */
#include "dcmSender.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"
#include "dcmNodeAddress.h"
#include "dcmThumbnailName.h"
#include "detail/dcmAbortSwitch.h"
#include "detail/dcmConnectionLayer.h"
#include "detail/dcmFailureWords.h"
#include "detail/dcmFileCheck.h"
#include "detail/dcmGuard.h"
#include "detail/dcmJsonText.h"
#include "detail/dcmScuAssociation.h"
#include "detail/dcmThreadName.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmnet/diutil.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/dstorscu.h"
#include "dcmtk/dcmnet/dul.h"

#include <filesystem>
#include <vector>

namespace dcmSDK {

namespace {

// Used both for the sending association and for the probe in rejectionWords, so that the node
// judges the same pair of titles twice.
constexpr const char* callingAe = "glenarch";

// Every regular file below a folder but the list's thumbnails, in name order;
// folders whose names start with a dot (the server's temporary files) are not
// entered.
std::vector<std::string> filesOf(const std::string& path)
{
    // A path that is not a directory, even a missing one, is returned as the single entry; the
    // file check in run() then decides about it. The thumbnail filter below applies to folder
    // walks, not to such a single file.
    std::vector<std::string> files;
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        files.push_back(path);
        return files;
    }
    // The non-throwing overloads are used, so an unreadable folder gives an empty list and a
    // failing increment ends the walk with the files found so far. The loop condition sees the
    // error of the increment, which overwrites whatever the type queries in the body left there.
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(error) && !name.empty() && name[0] == '.') {
            // This has to come before the increment, which would otherwise descend into the
            // folder. An entry ".tmp" is passed over with everything below it.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error) && !dcmThumbnailName::matches(name))
            files.push_back(it->path().string());
    }
    // Directory iteration has no defined order; sorting the full paths makes the order in which
    // instances are registered repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// DCMTK's storage SCU with this library's transport, counters and decoding. run() keeps it on its
// stack for one task, across all its associations, so the counters cover the whole task and not
// one batch.
class dcmSender::Task : public DcmStorageSCU
{
public:
    Task(unsigned int taskId, std::shared_ptr<dcmAbortSwitch> abortSwitch, const dcmNetworkTimeouts& timeouts)
        : _taskId(taskId)
        , _abortSwitch(abortSwitch)
        , _layer(abortSwitch, timeouts.socketSeconds)
    {
    }

    // DCMTK's network with our transport layer, which switches Nagle's
    // algorithm off and lets a stop cut the connection. DCMTK calls any
    // installed layer "secure"; ours ignores that and speaks plain TCP.
    OFCondition initNetwork() override
    {
        // The base call comes first because the layer is attached to the network it creates. run()
        // calls this again for each association, and the same _layer is attached each time; it
        // stays owned by the Task.
        const OFCondition status = DcmStorageSCU::initNetwork();
        return status.good() ? useSecureConnection(&_layer) : status;
    }

    // To be set after the files are registered and before the first association, since the
    // percentage is computed against it.
    void setTotal(size_t total) { _total = total; }
    // Instances the peer answered with success or a warning.
    size_t getStored() const { return _stored; }

protected:
    void notifySOPInstanceSent(const TransferEntry& entry) override
    {
        // Counts the instances handled, including refused ones, so the percentage keeps moving
        // when the peer turns some down. With 4 instances, the third notification reports 100 * 3
        // / 4 = 75 whether or not all three were stored; _stored alone decides about success.
        ++_sent;
        if (entry.RequestSent && (entry.ResponseStatusCode == STATUS_Success || DICOM_WARNING_STATUS(entry.ResponseStatusCode)))
            ++_stored;
        // The counters are updated before this test, but a stopped task reports no more progress.
        if (_abortSwitch->isTripped())
            return;
        const double percent = _total == 0 ? 100.0 : 100.0 * double(_sent) / double(_total);
        dcmJsonText json;
        json.add("taskID", static_cast<long long>(_taskId)).add("value", percent);
        dcmCallbacks::message(dcmMessageId::SEND_PROGRESS, json.str().c_str());
    }

    // Ends the batch between two instances after a stop; the cut connection covers a stop in the
    // middle of a transfer.
    OFBool shouldStopAfterCurrentSOPInstance() override { return _abortSwitch->isTripped(); }

    // A compressed instance on a context the peer accepted only uncompressed:
    // DCMTK 3.6.7's network layer fails to decode it on its own (it reports
    // "unable to convert dataset"), so it is decoded here before it goes.
    OFCondition sendSTORERequest(const T_ASC_PresentationContextID presID, const OFFilename& dicomFile,
                                 DcmDataset* dataset, Uint16& rspStatusCode, const OFString& moveOriginatorAETitle,
                                 const Uint16 moveOriginatorMsgID) override
    {
        // Holds the dataset loaded below, so it has to live until the base call at the end has
        // returned; dataset then points into it.
        DcmFileFormat file;
        if (dataset == nullptr && !dicomFile.isEmpty()) {
            const OFCondition loaded = file.loadFile(dicomFile);
            if (loaded.bad())
                return loaded;
            dataset = file.getDataset();
        }
        // The context tells which transfer syntax the peer accepted. Only a compressed dataset on
        // an uncompressed context is converted: JPEG data on an Explicit Little Endian context is
        // decoded, while JPEG on a matching JPEG context goes out as it is. Other combinations are
        // left to the base class.
        if (dataset != nullptr) {
            OFString abstractSyntax;
            OFString transferSyntax;
            findPresentationContext(presID, abstractSyntax, transferSyntax);
            const DcmXfer network(transferSyntax.c_str());
            const DcmXfer stored(dataset->getCurrentXfer());
            if (stored.getXfer() != network.getXfer() && stored.isEncapsulated() && !network.isEncapsulated()) {
                const OFCondition decoded = dataset->chooseRepresentation(network.getXfer(), nullptr);
                if (decoded.bad())
                    return decoded;
                // Choosing a representation can succeed while some element still cannot be written
                // in the new syntax, so this is asked before anything is sent.
                if (!dataset->canWriteXfer(network.getXfer()))
                    return EC_CannotChangeRepresentation;
            }
        }
        // The file name is blanked when a dataset is at hand, so that the base class sends the
        // possibly decoded data in memory and does not read the file again.
        return DcmStorageSCU::sendSTORERequest(presID, dataset != nullptr ? OFFilename() : dicomFile, dataset,
                                               rspStatusCode, moveOriginatorAETitle, moveOriginatorMsgID);
    }

private:
    // _abortSwitch is declared before _layer and so outlives it; keep this order when adding
    // members.
    const unsigned int _taskId;
    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    dcmConnectionLayer _layer;
    size_t _total = 0;
    size_t _sent = 0;
    size_t _stored = 0;
};

dcmSender::dcmSender()
    : _abortSwitch(std::make_shared<dcmAbortSwitch>())
{
}

dcmSender::~dcmSender()
{
    // The thread uses this object through its captured pointer, so it has to be joined before the
    // members go.
    stop();
}

void dcmSender::setIP(const char* ip, const char* port)
{
    // A running task works on copies taken in send(), so a new address or port counts from the
    // next task on.
    std::lock_guard<std::mutex> lock(_mutex);
    _ip = ip != nullptr ? ip : "";
    _port = port != nullptr ? port : "";
}

void dcmSender::setTimeouts(const dcmNetworkTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeouts = timeouts;
}

void dcmSender::send(unsigned int taskId, const char* path)
{
    if (_stopped)
        return;
    // Test and claim are one atomic step, so two tasks cannot both pass. The refused task gets its
    // failure message here, on the caller's thread, and not through finish(), which would clear
    // the flag of the task still running.
    bool expected = false;
    if (!_sending.compare_exchange_strong(expected, true)) {
        dcmCallbacks::log("DICOM send task %u: refused, another task is still sending", taskId);
        dcmCallbacks::message(dcmMessageId::SEND_FAILED, dcmJsonText()
                                                             .add("taskID", static_cast<long long>(taskId))
                                                             .add("reason", std::string("another send is running"))
                                                             .str()
                                                             .c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // _sending is cleared inside finish(), shortly before the thread function returns, so the old
    // thread may still be joinable here. Assigning to a joinable std::thread would terminate the
    // process.
    if (_thread.joinable())
        _thread.join(); // the last task has sent its final message already
    const int validPort = dcmNodeAddress::portNumber(_port);
    // Settings are captured by value, so the task does not need _mutex, which stop() holds while
    // it joins. An exception leaving the thread function would terminate the process, hence the
    // two handlers.
    _thread = std::thread([this, taskId, file = std::string(path != nullptr ? path : ""), ip = _ip, validPort,
                           timeouts = _timeouts] {
        // Every task ends with one final message, also when DCMTK throws.
        try {
            run(taskId, file, ip, validPort, timeouts);
        } catch (const std::exception& error) {
            finish(taskId, false, std::string("exception: ") + error.what(), "an internal error");
        } catch (...) {
            finish(taskId, false, "unknown exception", "an internal error");
        }
    });
}

void dcmSender::stop()
{
    // The order matters: the flag turns later sends away, the switch cuts the network wait, and
    // only then is the thread joined. Joining first would wait for the whole transfer. Nothing in
    // this class resets the flag or the switch, so a stopped sender stays stopped.
    _stopped = true;
    _abortSwitch->trip();
    std::lock_guard<std::mutex> lock(_mutex);
    if (_thread.joinable())
        _thread.join();
}

void dcmSender::finish(unsigned int taskId, bool stored, const std::string& why, const std::string& words)
{
    // Runs on the task's thread as its last step. A stopped task is neither logged nor reported,
    // but the flag is released in every case, after the message, so isSending() still answers true
    // while the message is delivered.
    if (!stored && !_abortSwitch->isTripped())
        dcmCallbacks::log("DICOM send task %u failed: %s", taskId, why.c_str());
    if (!_abortSwitch->isTripped()) {
        dcmJsonText json;
        json.add("taskID", static_cast<long long>(taskId));
        if (!stored)
            json.add("reason", words.empty() ? why : words);
        dcmCallbacks::message(stored ? dcmMessageId::SEND_DONE : dcmMessageId::SEND_FAILED, json.str().c_str());
    }
    _sending = false;
}

std::string dcmSender::rejectionWords(const std::string& host, int port, const std::string& calledAe,
                                      const dcmNetworkTimeouts& timeouts)
{
    // DcmSCU keeps the node's reason for a refusal to itself; a verification
    // request with the same titles hears it again.
    dcmScuAssociation probe(_abortSwitch, timeouts);
    // Verification in the default transfer syntax is about the least a node can be asked for, so a
    // refusal points to the titles or the node's policy. If the node accepts this time, its first
    // reason stays unknown and a general sentence is returned.
    probe.addContext(UID_VerificationSOPClass, {UID_LittleEndianImplicitTransferSyntax});
    std::string error;
    if (probe.open(host, port, callingAe, calledAe, error)) {
        probe.close(true);
        return "the node refused the connection";
    }
    return probe.getFailureWords();
}

void dcmSender::run(unsigned int taskId, const std::string& path, const std::string& ip, int port,
                    const dcmNetworkTimeouts& timeouts)
{
    dcmThreadName::set("dcm-send");
    dcmLibrary::start();
    const dcmNodeAddress node = dcmNodeAddress::parse(ip);
    const std::string calledAe = node.calledTitle();
    const std::string destination = calledAe + "@" + node.host + ":" + std::to_string(port);
    // Port 0 stands for a port text that could not be used, so both halves of the destination are
    // tested before any file is read.
    if (node.host.empty() || port == 0) {
        finish(taskId, false, "no valid destination (" + destination + ")", "no valid address and port");
        return;
    }
    Task task(taskId, _abortSwitch, timeouts);
    task.setAETitle(callingAe);
    task.setPeerAETitle(calledAe.c_str());
    task.setPeerHostName(node.host.c_str());
    task.setPeerPort(Uint16(port));
    task.setACSETimeout(Uint32(timeouts.acseSeconds));
    task.setDIMSETimeout(Uint32(timeouts.dimseSeconds));
    // Non-blocking mode is what makes DCMTK honour the DIMSE timeout; in blocking mode a silent
    // peer would hold the task.
    task.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    task.setConnectionTimeout(dcmConnectionTimeout.get()); // process-wide: leave it as it is
    task.setDecompressionMode(DcmStorageSCU::DM_lossyAndLossless);
    // A refused instance does not end the batch; the rest is still sent, and the count at the end
    // turns the task into a failure.
    task.setHaltOnUnsuccessfulStoreMode(OFFalse);
    task.setReadFromDICOMDIRMode(OFFalse);
    task.setVerbosePCMode(OFFalse);

    size_t skipped = 0;
    for (const std::string& file : filesOf(path)) {
        if (_abortSwitch->isTripped())
            break;
        // Thumbnails, text and broken files are not part of the study; nor is
        // a file that would crash or hang the toolkit when it is read to be
        // sent (or decoded first).
        std::string reason;
        if (!dcmFileCheck::check(file, dcmFileCheck::Purpose::anyObject, reason)) {
            dcmCallbacks::log("send %s: %s: %s", file.c_str(), dcmGuard::kUnreadableFile, reason.c_str());
            ++skipped;
            continue;
        }
        if (task.addDicomFile(file.c_str(), ERM_fileOnly, OFFalse).bad())
            ++skipped;
    }
    const size_t total = task.getNumberOfSOPInstances();
    task.setTotal(total);
    if (total == 0) {
        finish(taskId, false, "no DICOM file in " + path + " (" + std::to_string(skipped) + " other files skipped)",
               "nothing to send: no DICOM file");
        return;
    }
    OFCondition status = EC_Normal;
    std::string why;
    std::string words;
    // One association per batch of at most 128 presentation contexts.
    while (status.good() && !_abortSwitch->isTripped()) {
        // Each pass proposes contexts for instances not yet sent. When none are left DCMTK answers
        // with the "no contexts" condition, which is the normal way out and is turned back into
        // success.
        status = task.addPresentationContexts();
        if (status == NET_EC_NoPresentationContextsDefined) {
            status = EC_Normal;
            break;
        }
        if (status.good())
            status = task.initNetwork();
        if (status.good())
            status = task.negotiateAssociation();
        if (status.bad()) {
            why = std::string("association with ") + destination + ": " + status.text();
            // A rejection is asked about again through the probe, at the price of one more short
            // connection; other failures are worded from the condition itself.
            words = status == DUL_ASSOCIATIONREJECTED ? rejectionWords(node.host, port, calledAe, timeouts)
                                                      : dcmFailureWords::ofCondition(status);
            break;
        }
        status = task.sendSOPInstances();
        if (status.good())
            task.releaseAssociation();
        else {
            why = std::string("sending to ") + destination + ": " + status.text();
            words = dcmFailureWords::ofCondition(status);
            task.abortAssociation();
        }
    }
    // Catches a failure to build the presentation contexts, the one bad status that leaves the
    // loop without a reason.
    if (status.bad() && why.empty()) {
        why = std::string("network for ") + destination + ": " + status.text();
        words = dcmFailureWords::ofCondition(status);
    }
    // An association still open is aborted while the Task is whole: C++ destroys _layer before the
    // DcmStorageSCU base that uses it.
    if (task.isConnected())
        task.abortAssociation();
    const size_t left = task.getNumberOfSOPInstancesToBeSent();
    OFString summary;
    task.getStatusSummary(summary);
    // A good status only means the exchange worked, as refused instances do not make it bad. With
    // 9 of 10 stored the status is good and nothing is left, yet the task fails with "the node
    // stored 9 of 10 images".
    const bool stored = status.good() && left == 0 && task.getStored() == total;
    if (!stored && why.empty()) {
        why = std::string("to ") + destination + ": " + summary.c_str();
        words = "the node stored " + std::to_string(task.getStored()) + " of " + std::to_string(total) + " images";
    }
    finish(taskId, stored, why, words);
}

} // namespace dcmSDK
