/*
 * Queries a peer for the studies of a patient name or the series of a study. The two public find
 * methods pack their arguments into a Query and queue it; the worker then calls run(), which opens
 * an association, builds the identifiers and blocks in DIMSE_findUser. For each matching answer
 * that function calls onAnswer(), which converts the dataset with toUtf8() and sends it as a
 * message. Failures gather in two texts in run() and leave as one message at its end; success has
 * no closing message.
 */
#include "dcmFind.h"

#include "dcmCallbacks.h"
#include "detail/dcmAbortSwitch.h"
#include "detail/dcmFailureWords.h"
#include "detail/dcmJsonText.h"
#include "detail/dcmPeerAddress.h"
#include "detail/dcmScuAssociation.h"
#include "detail/dcmTaskQueue.h"
#include "detail/dcmTextCodec.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/dimse.h"
#include "dcmtk/dcmnet/diutil.h"

#include <cstring>
#include <sstream>

namespace dcmSDK {

// Travels by copy into the queued task. value is a patient name when studies is true, otherwise a
// study UID.
struct dcmFind::Query
{
    dcmPeerAddress peer;
    bool studies = true; // else the series of a study
    std::string value;
};

namespace {

const std::vector<const char*> querySyntaxes = {UID_LittleEndianExplicitTransferSyntax,
                                                UID_LittleEndianImplicitTransferSyntax};

// In a C-FIND request an empty element asks the peer to return that attribute without restricting
// the match.
void addKeys(DcmDataset& identifiers, const std::vector<DcmTagKey>& keys)
{
    for (const DcmTagKey& key : keys)
        identifiers.insertEmptyElement(key);
}

// Every text of the answer in UTF-8, under the character set it declares.
void toUtf8(DcmDataset& answer)
{
    OFString declared;
    // The character set may have several values, joined by backslashes; the array call fetches
    // them all, where the plain one would take the first.
    answer.findAndGetOFStringArray(DCM_SpecificCharacterSet, declared);
    const std::string characterSet = declared.c_str();
    for (unsigned long i = 0; i < answer.card(); ++i) {
        DcmElement* element = answer.getElement(i);
        if (element == nullptr || element->getLength() == 0 || !element->isaString())
            continue;
        OFString raw;
        if (element->getOFStringArray(raw, OFFalse).bad())
            continue;
        const std::string bytes(raw.c_str(), raw.length());
        // A peer's codes, dates and UIDs may carry bytes past ASCII too: they
        // are read in the answer's character set, and what still is no UTF-8
        // is replaced.
        if (!element->isAffectedBySpecificCharacterSet() && dcmUtf8::isPlainAscii(bytes))
            continue;
        const std::string utf8 = dcmUtf8::replaceInvalid(
            dcmTextCodec::toUtf8(bytes, characterSet, element->ident() == EVR_PN, LanguageType::ENGLISH));
        element->putString(utf8.c_str());
    }
    // The texts are UTF-8 now, so the declared set must say so, or a reader would decode them a
    // second time. An answer that declared no set gets none added.
    if (!characterSet.empty())
        answer.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
}

struct Answers
{
    dcmAbortSwitch* abortSwitch;
    int count = 0;
};

// Runs on the worker inside DIMSE_findUser, once per pending response, and changes the dataset in
// place. After stop() has tripped the switch, remaining answers are dropped silently.
void onAnswer(void* data, T_DIMSE_C_FindRQ*, int, T_DIMSE_C_FindRSP*, DcmDataset* identifiers)
{
    auto* answers = static_cast<Answers*>(data);
    if (identifiers == nullptr || answers->abortSwitch->isTripped())
        return;
    ++answers->count;
    toUtf8(*identifiers);
    std::ostringstream text;
    identifiers->print(text);
    dcmCallbacks::message(dcmMessageId::FIND_RESULT, text.str().c_str());
}

} // namespace

dcmFind::dcmFind()
    : _abortSwitch(std::make_shared<dcmAbortSwitch>())
    , _queue(std::make_unique<dcmTaskQueue>("dcm-find"))
{
}

dcmFind::~dcmFind()
{
    // Queued tasks use this object, so the worker must have ended before the members are
    // destroyed.
    stop();
}

void dcmFind::setTimeouts(const dcmNetworkTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeouts = timeouts;
}

// An empty or null name becomes an empty key, which by the C-FIND rules matches all patients.
void dcmFind::findPatientByName(const char* ip, const char* port, const char* callingAe, const char* calledAe,
                                const char* patientName)
{
    queue({dcmPeerAddress::from(ip, port, callingAe, calledAe), true, patientName != nullptr ? patientName : ""});
}

void dcmFind::findStudyByUID(const char* ip, const char* port, const char* callingAe, const char* calledAe,
                             const char* studyUid)
{
    queue({dcmPeerAddress::from(ip, port, callingAe, calledAe), false, studyUid != nullptr ? studyUid : ""});
}

// The lambda copies the query, because the caller's temporary is gone by the time the worker runs
// it.
void dcmFind::queue(const Query& query)
{
    _queue->add({query.value, query.value, [this, query] { run(query); }});
}

void dcmFind::stop()
{
    // Tripping first cuts the running query; otherwise stopping the queue could wait until the
    // network timeouts end it.
    _abortSwitch->trip();
    _queue->stop();
}

void dcmFind::run(const Query& query)
{
    dcmNetworkTimeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        timeouts = _timeouts;
    }
    const std::string what = std::string(query.studies ? "studies of patient \"" : "series of study \"") +
                             query.value + "\" at " + query.peer.describe();
    // An empty error means success, so each failure path has to fill it, and words along with it.
    std::string error;
    std::string words; // the reason for the user
    Answers answers{_abortSwitch.get()};
    if (!query.peer.isValid()) {
        error = "no valid address and port";
        words = "no valid address and port";
    } else {
        dcmScuAssociation association(_abortSwitch, timeouts);
        association.addContext(UID_FINDStudyRootQueryRetrieveInformationModel, querySyntaxes);
        if (!association.open(query.peer.ip, query.peer.port, query.peer.callingAe, query.peer.calledAe, error)) {
            words = association.getFailureWords();
        } else {
            DcmDataset identifiers;
            if (query.studies) {
                identifiers.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
                if (!dcmUtf8::isPlainAscii(query.value))
                    identifiers.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
                identifiers.putAndInsertString(DCM_PatientName, query.value.c_str());
                addKeys(identifiers, {DCM_StudyDate, DCM_StudyTime, DCM_InstitutionName, DCM_StudyDescription,
                                      DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex, DCM_StudyInstanceUID,
                                      DCM_StudyID});
            } else {
                // A series-level query in this model needs the study's UID as its key, which is
                // why that element goes in with a value while the keys after it are empty.
                identifiers.putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
                identifiers.putAndInsertString(DCM_StudyInstanceUID, query.value.c_str());
                addKeys(identifiers, {DCM_SeriesDate, DCM_SeriesTime, DCM_Modality, DCM_SeriesDescription,
                                      DCM_SeriesInstanceUID, DCM_SeriesNumber, DCM_NumberOfSeriesRelatedInstances});
            }
            T_DIMSE_C_FindRQ request;
            std::memset(&request, 0, sizeof(request));
            request.MessageID = association.get()->nextMsgID++;
            OFStandard::strlcpy(request.AffectedSOPClassUID, UID_FINDStudyRootQueryRetrieveInformationModel,
                                sizeof(request.AffectedSOPClassUID));
            request.Priority = DIMSE_PRIORITY_MEDIUM;
            request.DataSetType = DIMSE_DATASET_PRESENT;
            T_DIMSE_C_FindRSP response;
            std::memset(&response, 0, sizeof(response));
            DcmDataset* detail = nullptr;
            int responses = 0;
            // Returns after the final response or an error. The timeout limits the wait for a
            // response, not the query as a whole.
            const OFCondition status =
                DIMSE_findUser(association.get(), association.acceptedContext(UID_FINDStudyRootQueryRetrieveInformationModel),
                               &request, &identifiers, responses, onAnswer, &answers, DIMSE_NONBLOCKING,
                               timeouts.dimseSeconds, &response, &detail);
            delete detail;
            // Two failures are told apart: the exchange broke, or the peer finished it with a
            // status other than success. A query without matches that ends in success reports
            // nothing.
            if (status.bad()) {
                error = status.text();
                words = dcmFailureWords::ofCondition(status);
            } else if (response.DimseStatus != STATUS_Success) {
                error = std::string("the peer answered ") + DU_cfindStatusString(response.DimseStatus);
                words = std::string("the node answered: ") + DU_cfindStatusString(response.DimseStatus);
            }
            association.close(status.good());
        }
    }
    if (error.empty() || _abortSwitch->isTripped())
        return;
    const std::string text = "query of " + what + " failed: " + error;
    dcmCallbacks::log("DICOM %s", text.c_str());
    dcmJsonText json;
    json.add("query", text).add("reason", words);
    dcmCallbacks::message(dcmMessageId::FIND_FAILED, json.str().c_str());
}

} // namespace dcmSDK
