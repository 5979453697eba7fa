#include "dcmStoreService.h"

#include "DCM_MESSAGE.h"
#include "dcmAbortSwitch.h"
#include "dcmCallbacks.h"
#include "dcmConnectionLayer.h"
#include "dcmInstanceFile.h"
#include "dcmInstanceReceiver.h"
#include "dcmLibrary.h"
#include "dcmReadTag.h"
#include "dcmServer.h"
#include "dcmThreadName.h"
#include "dcmTransferSyntaxes.h"
#include "dcmWatchedConnection.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/dimse.h"
#include "dcmtk/dcmnet/diutil.h"
#include "dcmtk/dcmnet/dulstruc.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dcmSDK {

namespace {

// How often an acceptor looks at the stop flag while no peer calls.
constexpr int listenPollSeconds = 1;
constexpr int acceptorCount = 4;
constexpr const char* incomingFolder = ".incoming/";
// The largest PDU DCMTK takes: a peer sends a 512 x 512 slice in 4 PDUs
// instead of 32, and each PDU costs the receiving thread a wait for data, a
// header read and a pass through DCMTK's reader.
constexpr unsigned long receivedPduBytes = ASC_MAXIMUMPDUSIZE;

// Every class DCMTK knows, and any class of the standard's storage branch:
// classes newer than DCMTK 3.6.7 arrive as well.
bool isStorageClass(const char* uid)
{
    static constexpr char storageBranch[] = "1.2.840.10008.5.1.4.1.1.";
    if (std::strncmp(uid, storageBranch, sizeof(storageBranch) - 1) == 0)
        return true;
    for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i) {
        if (std::strcmp(dcmAllStorageSOPClassUIDs[i], uid) == 0)
            return true;
    }
    return false;
}

int listenSocketOf(T_ASC_Network* network)
{
    return static_cast<int>(reinterpret_cast<const PRIVATE_NETWORKKEY*>(network->network)->networkSpecific.TCP.listenSocket);
}

int boundPortOf(T_ASC_Network* network)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(listenSocketOf(network), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

std::string peerOf(T_ASC_Association* association)
{
    const T_ASC_Parameters* params = association->params;
    return std::string(params->DULparams.callingAPTitle) + "@" + params->DULparams.callingPresentationAddress;
}

// DCMTK waits for the peer to close first (so that a reject or release reply
// is read before the socket goes), by default for three minutes; a peer that
// never closes holds the thread no longer than an association request.
void dropAssociation(T_ASC_Association*& association, int closeWaitSeconds)
{
    ASC_dropSCPAssociation(association, closeWaitSeconds);
    ASC_destroyAssociation(&association);
}

dcmWatchedConnection* connectionOf(T_ASC_Association* association)
{
    return dynamic_cast<dcmWatchedConnection*>(DUL_getTransportConnection(association->DULassociation));
}

} // namespace

dcmStoreService::dcmStoreService(const Settings& settings)
    : _settings(settings)
    , _abortSwitch(std::make_shared<dcmAbortSwitch>())
    , _layer(std::make_unique<dcmConnectionLayer>(_abortSwitch, settings.timeouts.socketSeconds,
                                                  settings.timeouts.acseSeconds))
{
}

dcmStoreService::~dcmStoreService()
{
    stop();
}

bool dcmStoreService::start(std::string& error)
{
    dcmLibrary::start();
    std::error_code made;
    std::filesystem::create_directories(_settings.root + incomingFolder, made);
    // A temporary folder that cannot be made shows on the first store, as a
    // failure status to the sender; listening does not depend on it.
    OFCondition status = ASC_initializeNetwork(NET_ACCEPTOR, _settings.port, _settings.timeouts.acseSeconds, &_network);
    if (status.bad()) {
        error = status.text();
        _network = nullptr;
        return false;
    }
    status = ASC_setTransportLayer(_network, _layer.get(), 0);
    if (status.bad()) {
        error = status.text();
        ASC_dropNetwork(&_network);
        return false;
    }
    _boundPort = _settings.port != 0 ? _settings.port : boundPortOf(_network);
    _stopping = false;
    _abortSwitch->reset();
    for (int i = 0; i < acceptorCount; ++i)
        _acceptors.emplace_back([this] { listen(); });
    return true;
}

void dcmStoreService::stop()
{
    _stopping = true;
    _abortSwitch->trip();
    // Wakes an acceptor that lost the race for a connection and sits in accept().
    if (_network != nullptr)
        ::shutdown(listenSocketOf(_network), SHUT_RDWR);
    for (std::thread& acceptor : _acceptors)
        acceptor.join();
    _acceptors.clear();
    reapWorkers(true);
    if (_network != nullptr)
        ASC_dropNetwork(&_network);
}

void dcmStoreService::listen()
{
    dcmThreadName::set("dcm-listen");
    while (!_stopping) {
        T_ASC_Association* association = nullptr;
        const OFCondition status = ASC_receiveAssociation(_network, &association, receivedPduBytes, nullptr, nullptr,
                                                          OFFalse, DUL_NOBLOCK, listenPollSeconds);
        reapWorkers(false);
        if (status == DUL_NOASSOCIATIONREQUEST) {
            if (association != nullptr)
                dropAssociation(association, _settings.timeouts.acseSeconds);
            continue;
        }
        if (status.bad()) {
            // Garbage, half a PDU or silence until the ACSE timeout: this
            // peer is dropped and the next one is served.
            if (association != nullptr)
                dropAssociation(association, _settings.timeouts.acseSeconds);
            if (_stopping)
                break;
            dcmCallbacks::log("DICOM server port %d: association request failed: %s", _boundPort, status.text());
            continue;
        }
        // The request is in: what follows is the association's own pace.
        if (dcmWatchedConnection* connection = connectionOf(association))
            connection->clearReadDeadline();
        size_t busy = 0;
        {
            std::lock_guard<std::mutex> lock(_workersMutex);
            busy = _workers.size();
        }
        if (_stopping || busy >= size_t(_settings.poolSize)) {
            dcmCallbacks::log("DICOM server port %d: association from %s refused: %zu of %d associations busy",
                              _boundPort, peerOf(association).c_str(), busy, _settings.poolSize);
            T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDTRANSIENT, ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                                             ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
            ASC_rejectAssociation(association, &reject);
            dropAssociation(association, _settings.timeouts.acseSeconds);
            continue;
        }
        negotiate(association);
        const OFCondition acknowledged = ASC_acknowledgeAssociation(association);
        if (acknowledged.bad()) {
            dcmCallbacks::log("DICOM server port %d: acknowledging %s failed: %s", _boundPort,
                              peerOf(association).c_str(), acknowledged.text());
            dropAssociation(association, _settings.timeouts.acseSeconds);
            continue;
        }
        auto worker = std::make_unique<Worker>();
        Worker* raw = worker.get();
        std::lock_guard<std::mutex> lock(_workersMutex);
        _workers.push_back(std::move(worker));
        raw->thread = std::thread([this, raw, association] {
            // DCMTK may throw (bad_alloc on a hostile length); the association
            // is then lost, never the process.
            try {
                serve(association);
            } catch (const std::exception& error) {
                dcmCallbacks::log("DICOM server port %d: association ended by an exception: %s", _boundPort,
                                  error.what());
            } catch (...) {
                dcmCallbacks::log("DICOM server port %d: association ended by an unknown exception", _boundPort);
            }
            raw->done = true;
        });
    }
}

void dcmStoreService::reapWorkers(bool all)
{
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard<std::mutex> lock(_workersMutex);
        for (auto it = _workers.begin(); it != _workers.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = _workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& worker : finished) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
}

void dcmStoreService::negotiate(T_ASC_Association* association)
{
    // Every storage class and Verification, each in the first syntax the
    // peer proposes that the library can read: stored as the peer sent it.
    T_ASC_Parameters* params = association->params;
    const int count = ASC_countPresentationContexts(params);
    for (int i = 0; i < count; ++i) {
        T_ASC_PresentationContext context;
        if (ASC_getPresentationContext(params, i, &context).bad())
            continue;
        const bool wanted = std::strcmp(context.abstractSyntax, UID_VerificationSOPClass) == 0 ||
                            isStorageClass(context.abstractSyntax);
        const char* chosen = nullptr;
        for (int k = 0; wanted && chosen == nullptr && k < int(context.transferSyntaxCount); ++k) {
            if (dcmTransferSyntaxes::isReadable(context.proposedTransferSyntaxes[k]))
                chosen = context.proposedTransferSyntaxes[k];
        }
        if (chosen != nullptr)
            ASC_acceptPresentationContext(params, context.presentationContextID, chosen);
        else
            ASC_refusePresentationContext(params, context.presentationContextID,
                                          wanted ? ASC_P_TRANSFERSYNTAXESNOTSUPPORTED
                                                 : ASC_P_ABSTRACTSYNTAXNOTSUPPORTED);
    }
}

void dcmStoreService::serve(T_ASC_Association* association)
{
    dcmThreadName::set("dcm-store");
    const int waitSeconds = _settings.timeouts.dimseSeconds;
    bool lost = false;
    while (!lost) {
        T_ASC_PresentationContextID presentationId = 0;
        T_DIMSE_Message message;
        std::memset(&message, 0, sizeof(message));
        const OFCondition status =
            DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, waitSeconds, &presentationId, &message, nullptr);
        if (status == DUL_PEERREQUESTEDRELEASE) {
            ASC_acknowledgeRelease(association);
            break;
        }
        if (status == DUL_PEERABORTEDASSOCIATION)
            break;
        if (status.bad()) {
            if (!_stopping)
                dcmCallbacks::log("DICOM server port %d: association with %s ended: %s", _boundPort,
                                  peerOf(association).c_str(), status.text());
            lost = true;
            break;
        }
        switch (message.CommandField) {
        case DIMSE_C_ECHO_RQ:
            lost = DIMSE_sendEchoResponse(association, presentationId, &message.msg.CEchoRQ, STATUS_Success, nullptr)
                       .bad();
            break;
        case DIMSE_C_STORE_RQ:
            lost = !store(association, presentationId, &message.msg.CStoreRQ);
            break;
        default:
            dcmCallbacks::log("DICOM server port %d: %s sent command 0x%04x, which this server does not serve",
                              _boundPort, peerOf(association).c_str(), unsigned(message.CommandField));
            lost = true;
            break;
        }
    }
    if (lost)
        ASC_abortAssociation(association);
    dropAssociation(association, _settings.timeouts.acseSeconds);
}

std::unique_ptr<dcmInstanceFile> dcmStoreService::createTemporary()
{
    const std::string folder = _settings.root + incomingFolder;
    const std::string path = folder + std::to_string(::getpid()) + "-" + std::to_string(++_fileCounter) + ".part";
    auto file = std::make_unique<dcmInstanceFile>(path);
    if (!file->isOpen() && file->getErrno() == ENOENT) {
        // Made again when missing: a folder removed while the server runs
        // must not turn every later instance away.
        ::mkdir(folder.c_str(), 0755);
        file = std::make_unique<dcmInstanceFile>(path);
    }
    return file;
}

bool dcmStoreService::store(T_ASC_Association* association, unsigned char presentationId, const void* requestData)
{
    const auto& request = *static_cast<const T_DIMSE_C_StoreRQ*>(requestData);
    const std::unique_ptr<dcmInstanceFile> made = createTemporary();
    dcmInstanceFile& file = *made;
    const std::string temporary = file.getPath();
    std::string error;
    const dcmInstanceReceiver::Result result = dcmInstanceReceiver::receive(
        association, presentationId, request, file, _settings.timeouts.dimseSeconds, error);
    if (result == dcmInstanceReceiver::Result::lost) {
        // Aborted mid-dataset, or a stop: nothing of it stays.
        if (!_stopping)
            dcmCallbacks::log("DICOM server: receiving instance %s from %s failed: %s", request.AffectedSOPInstanceUID,
                              peerOf(association).c_str(), error.c_str());
        return false;
    }
    DIC_US status = STATUS_Success;
    if (result == dcmInstanceReceiver::Result::notWritable) {
        // The dataset was read to its end: the peer hears why and may go on.
        dcmCallbacks::log("DICOM server: instance %s from %s refused: %s", request.AffectedSOPInstanceUID,
                          peerOf(association).c_str(), error.c_str());
        status = STATUS_STORE_Refused_OutOfResources;
    }
    std::unique_ptr<DCM_MESSAGE> record;
    if (status == STATUS_Success) {
        record = std::make_unique<DCM_MESSAGE>();
        std::string failure;
        dcmReadTag tags;
        if (!tags.setFile(temporary.c_str()) || !dcmServer::makeStoreRecord(tags, request.AffectedSOPInstanceUID, *record)) {
            failure = "the received file cannot be read";
            status = STATUS_STORE_Error_CannotUnderstand;
        } else if (!file.moveInto(_settings.root, record->folder, record->fileName, failure)) {
            status = STATUS_STORE_Refused_OutOfResources;
        }
        if (!failure.empty()) {
            dcmCallbacks::log("DICOM server: storing instance %s failed: %s", request.AffectedSOPInstanceUID,
                              failure.c_str());
            record.reset();
            file.remove(); // not moved: still the temporary file
        }
    }

    // The file is in its folder: its record goes out even when the answer
    // cannot, or a stop has begun, so that it is indexed now rather than at
    // the next start. The answer does not wait for a sync: the study
    // database syncs the file with its batch before the row is committed:
    // a power loss before that may cost the file, never leave a row without it.
    const bool answered = dcmInstanceReceiver::answer(association, presentationId, request, status);
    if (record)
        dcmCallbacks::deliverRecord(record.release());
    return answered;
}

} // namespace dcmSDK
