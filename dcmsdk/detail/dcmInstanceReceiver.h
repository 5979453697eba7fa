// dcmInstanceReceiver: the receiving end of one C-STORE, shared by the server
// and the retriever: the dataset is written as it arrives (bit for bit, with
// a meta header) to a temporary file, and the answer is sent once the caller
// has decided the status. A file that cannot be written (a full disk) costs
// that instance only: the rest of its dataset is read and dropped, so the
// association goes on.
// Threads: the association's.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/dimse.h"

#include <string>

namespace dcmSDK {

class dcmInstanceFile;

class dcmInstanceReceiver
{
public:
    enum class Result
    {
        received,    // the whole dataset is in the file
        notWritable, // the file could not be written; the dataset was read and dropped
        lost,        // the association failed mid-dataset
    };

    // Into file, which the caller has made; unless received, the file is
    // removed. error receives the reason for notWritable and lost (for a
    // write, the operating system's text).
    static Result receive(T_ASC_Association* association, T_ASC_PresentationContextID presentationId,
                          const T_DIMSE_C_StoreRQ& request, dcmInstanceFile& file, int waitSeconds,
                          std::string& error);
    // The same into a new file at path, closed on return.
    static Result receive(T_ASC_Association* association, T_ASC_PresentationContextID presentationId,
                          const T_DIMSE_C_StoreRQ& request, const std::string& path, int waitSeconds,
                          std::string& error);
    // False when the answer could not be sent (the association is lost).
    static bool answer(T_ASC_Association* association, T_ASC_PresentationContextID presentationId,
                       const T_DIMSE_C_StoreRQ& request, DIC_US status);
};

} // namespace dcmSDK
