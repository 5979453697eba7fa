/*
 * Requests an association with a peer through DCMTK and takes it down again. Contexts are
 * collected with addContext() first; open() then proposes them all, and acceptedContext() tells
 * which id the peer agreed to for an abstract syntax. The network and association pointers are the
 * shared state: non-null means close() still has to free them. Failing paths in open() end with
 * both null, and the contexts stay listed for another open().
 */
#include "dcmScuAssociation.h"

#include "dcmAbortSwitch.h"
#include "dcmConnectionLayer.h"
#include "dcmFailureWords.h"
#include "dcmLibrary.h"

namespace dcmSDK {

// The layer takes the member because the parameter has been moved from by then; this needs
// _abortSwitch declared before _layer.
dcmScuAssociation::dcmScuAssociation(std::shared_ptr<dcmAbortSwitch> abortSwitch, const dcmNetworkTimeouts& timeouts)
    : _abortSwitch(std::move(abortSwitch))
    , _timeouts(timeouts)
    , _layer(std::make_unique<dcmConnectionLayer>(_abortSwitch, timeouts.socketSeconds))
{
}

dcmScuAssociation::~dcmScuAssociation()
{
    // Runs before the members are destroyed, so the network is dropped while the layer it uses
    // still exists.
    close(false);
}

void dcmScuAssociation::addContext(const char* abstractSyntax, const std::vector<const char*>& syntaxes,
                                   T_ASC_SC_ROLE role)
{
    // The abstract syntax is copied, but only the pointers of the transfer syntaxes are: their
    // strings must stay valid until open() has used them.
    _contexts.push_back({abstractSyntax, syntaxes, role});
}

bool dcmScuAssociation::open(const std::string& host, int port, const std::string& callingAe,
                             const std::string& calledAe, std::string& error)
{
    dcmLibrary::start();
    close(false);
    _peer = calledAe + "@" + host + ":" + std::to_string(port);
    _failureWords.clear();
    if (_abortSwitch->isTripped()) {
        error = "stopped";
        _failureWords = error;
        return false;
    }
    // Each step runs only while status is good, so the first failure falls through to the single
    // cleanup below, where params may still be null.
    OFCondition status = ASC_initializeNetwork(NET_REQUESTOR, 0, _timeouts.acseSeconds, &_network);
    // The final 0 leaves ownership of the layer with _layer.
    if (status.good())
        status = ASC_setTransportLayer(_network, _layer.get(), 0);
    T_ASC_Parameters* params = nullptr;
    if (status.good())
        status = ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU);
    if (status.good())
        status = ASC_setAPTitles(params, callingAe.c_str(), calledAe.c_str(), nullptr);
    const std::string address = host + ":" + std::to_string(port);
    if (status.good())
        status = ASC_setPresentationAddresses(params, "localhost", address.c_str());
    // DICOM context ids are odd: the first context gets 1, the third 5.
    T_ASC_PresentationContextID id = 1;
    for (size_t i = 0; status.good() && i < _contexts.size() && id < 255; ++i, id += 2) {
        const Context& context = _contexts[i];
        status = ASC_addPresentationContext(params, id, context.abstractSyntax.c_str(),
                                            const_cast<const char**>(context.syntaxes.data()),
                                            int(context.syntaxes.size()), context.role);
    }
    if (status.bad()) {
        error = status.text();
        _failureWords = dcmFailureWords::ofCondition(status);
        if (params != nullptr)
            ASC_destroyAssociationParameters(&params);
        close(false);
        return false;
    }
    // The parameters belong to the association from here on, even on failure.
    status = ASC_requestAssociation(_network, params, &_association);
    if (status.bad()) {
        if (status == DUL_ASSOCIATIONREJECTED) {
            T_ASC_RejectParameters reject;
            ASC_getRejectParameters(params, &reject);
            OFString text;
            error = std::string("association rejected: ") + ASC_printRejectParameters(text, &reject).c_str();
            _failureWords = dcmFailureWords::ofRejection(reject, callingAe, calledAe);
        } else {
            error = status.text();
            _failureWords = dcmFailureWords::ofCondition(status);
        }
        if (_association == nullptr) {
            ASC_destroyAssociationParameters(&params);
        } else {
            // Never established: nothing to abort, only to free.
            ASC_dropAssociation(_association);
            ASC_destroyAssociation(&_association);
        }
        close(false);
        return false;
    }
    // Here the association is established, so close(false) aborts it towards the peer.
    if (ASC_countAcceptedPresentationContexts(_association->params) == 0) {
        error = "the peer accepted none of the proposed presentation contexts";
        _failureWords = "the node takes none of the kinds of data offered";
        close(false);
        return false;
    }
    return true;
}

T_ASC_PresentationContextID dcmScuAssociation::acceptedContext(const char* abstractSyntax) const
{
    // 0 is never a proposed id, since they start at 1.
    return _association != nullptr ? ASC_findAcceptedPresentationContextID(_association, abstractSyntax) : 0;
}

void dcmScuAssociation::close(bool healthy)
{
    if (_association != nullptr) {
        // A release that fails falls back to an abort.
        if (!healthy || ASC_releaseAssociation(_association).bad())
            ASC_abortAssociation(_association);
        ASC_dropAssociation(_association);
        ASC_destroyAssociation(&_association);
    }
    // Dropped after the association that runs over it; null pointers make a repeated close()
    // harmless.
    if (_network != nullptr)
        ASC_dropNetwork(&_network);
}

} // namespace dcmSDK
