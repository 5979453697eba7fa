#include "dcmInstanceReceiver.h"

#include "dcmtk/dcmdata/dcostrmf.h"

#include <cstdio>
#include <cstring>

namespace dcmSDK {

dcmInstanceReceiver::Result dcmInstanceReceiver::receive(T_ASC_Association* association,
                                                         T_ASC_PresentationContextID presentationId,
                                                         const T_DIMSE_C_StoreRQ& request, const std::string& path,
                                                         int waitSeconds, std::string& error)
{
    DcmOutputFileStream* stream = nullptr;
    OFCondition status = DIMSE_createFilestream(path.c_str(), &request, association, presentationId, OFTrue, &stream);
    if (status.bad()) {
        delete stream;
        error = std::string("cannot write ") + path + ": " + status.text();
        DIC_UL bytes = 0;
        DIC_UL fragments = 0;
        status = DIMSE_ignoreDataSet(association, DIMSE_NONBLOCKING, waitSeconds, &bytes, &fragments);
        return status.good() ? Result::notWritable : Result::lost;
    }
    T_ASC_PresentationContextID dataId = presentationId;
    status = DIMSE_receiveDataSetInFile(association, DIMSE_NONBLOCKING, waitSeconds, &dataId, stream, nullptr, nullptr);
    const bool written = stream->good();
    delete stream;
    if (status.bad()) {
        std::remove(path.c_str());
        error = status.text();
        return Result::lost;
    }
    if (!written) {
        std::remove(path.c_str());
        error = "writing " + path + " failed";
        return Result::notWritable;
    }
    return Result::received;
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
    response.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
    return DIMSE_sendStoreResponse(association, presentationId, &request, &response, nullptr).good();
}

} // namespace dcmSDK
