/*
 * Takes the dataset that follows a C-STORE request off the association into a file, and sends the
 * response. The result separates a storage failure from a broken transfer: notWritable means the
 * dataset was still read to its end, so the peer can be answered, while lost means reading it
 * failed. Both failures set the error text and remove the file. The caller picks the status and
 * sends it with a separate call, after the dataset has been consumed.
 */
#include "dcmInstanceReceiver.h"

#include "dcmInstanceFile.h"

#include "dcmtk/dcmnet/assoc.h"

#include <cstdio>
#include <cstring>

namespace dcmSDK {

dcmInstanceReceiver::Result dcmInstanceReceiver::receive(T_ASC_Association* association,
                                                         T_ASC_PresentationContextID presentationId,
                                                         const T_DIMSE_C_StoreRQ& request, dcmInstanceFile& file,
                                                         int waitSeconds, std::string& error)
{
    T_ASC_PresentationContext context;
    const bool known = ASC_findAcceptedPresentationContext(association->params, presentationId, &context).good();
    if (!file.isOpen() || !known) {
        error = known ? "cannot write " + file.getPath() + ": " + std::strerror(file.getErrno())
                      : "no accepted presentation context " + std::to_string(presentationId);
        file.remove();
        DIC_UL bytes = 0;
        DIC_UL fragments = 0;
        // The peer sends its dataset whether or not it can be stored; left unread, its fragments
        // would be met where the next command is expected.
        const OFCondition status = DIMSE_ignoreDataSet(association, DIMSE_NONBLOCKING, waitSeconds, &bytes, &fragments);
        return status.good() ? Result::notWritable : Result::lost;
    }
    file.writeMetaHeader(request.AffectedSOPClassUID, request.AffectedSOPInstanceUID, context.acceptedTransferSyntax,
                         association->params->DULparams.callingAPTitle);
    // The stream takes every byte even once the disk is full, so DCMTK
    // reads the dataset to its end either way.
    T_ASC_PresentationContextID dataId = presentationId;
    // Non-blocking mode is what makes waitSeconds count: DCMTK ignores the timeout when blocking.
    // A peer that falls silent therefore ends as lost.
    const OFCondition status = DIMSE_receiveDataSetInFile(association, DIMSE_NONBLOCKING, waitSeconds, &dataId,
                                                          &file.getStream(), nullptr, nullptr);
    if (status.bad()) {
        file.remove();
        error = status.text();
        return Result::lost;
    }
    // Write and meta header failures first surface here. On a full disk the status above is still
    // good, and finish returns false with the ENOSPC text.
    if (!file.finish(error)) {
        file.remove();
        return Result::notWritable;
    }
    return Result::received;
}

dcmInstanceReceiver::Result dcmInstanceReceiver::receive(T_ASC_Association* association,
                                                         T_ASC_PresentationContextID presentationId,
                                                         const T_DIMSE_C_StoreRQ& request, const std::string& path,
                                                         int waitSeconds, std::string& error)
{
    dcmInstanceFile file(path);
    return receive(association, presentationId, request, file, waitSeconds, error);
}

bool dcmInstanceReceiver::answer(T_ASC_Association* association, T_ASC_PresentationContextID presentationId,
                                 const T_DIMSE_C_StoreRQ& request, DIC_US status)
{
    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof(response));
    response.DimseStatus = status;
    response.MessageIDBeingRespondedTo = request.MessageID;
    OFStandard::strlcpy(response.AffectedSOPClassUID, request.AffectedSOPClassUID, sizeof(response.AffectedSOPClassUID));
    OFStandard::strlcpy(response.AffectedSOPInstanceUID, request.AffectedSOPInstanceUID,
                        sizeof(response.AffectedSOPInstanceUID));
    response.DataSetType = DIMSE_DATASET_NULL;
    // These flags mark the two optional UIDs as present; without them DCMTK leaves both out of the
    // response.
    response.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
    return DIMSE_sendStoreResponse(association, presentationId, &request, &response, nullptr).good();
}

} // namespace dcmSDK
