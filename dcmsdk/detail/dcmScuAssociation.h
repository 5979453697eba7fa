// dcmScuAssociation: one association this library requests as a user (echo,
// query, retrieve), on the library's transport layer, with the owner's abort
// switch and timeouts. Closing it releases a healthy association and aborts
// any other.
// Owner: one task on one thread. Threads: that thread; the owner's switch may
// cut the connection from any thread.
#pragma once

#include "dcmNetworkTimeouts.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/assoc.h"

#include <memory>
#include <string>
#include <vector>

namespace dcmSDK {

class dcmAbortSwitch;
class dcmConnectionLayer;

class dcmScuAssociation
{
public:
    dcmScuAssociation(std::shared_ptr<dcmAbortSwitch> abortSwitch, const dcmNetworkTimeouts& timeouts);
    ~dcmScuAssociation();
    dcmScuAssociation(const dcmScuAssociation&) = delete;
    dcmScuAssociation& operator=(const dcmScuAssociation&) = delete;

    // Up to 128 contexts; each in the given syntaxes, in that order of preference.
    void addContext(const char* abstractSyntax, const std::vector<const char*>& syntaxes,
                    T_ASC_SC_ROLE role = ASC_SC_ROLE_DEFAULT);
    // False with the reason in error (connection, rejection, nothing accepted).
    bool open(const std::string& host, int port, const std::string& callingAe, const std::string& calledAe,
              std::string& error);
    T_ASC_Association* get() const { return _association; }
    // The accepted context for the abstract syntax; 0 when there is none.
    T_ASC_PresentationContextID acceptedContext(const char* abstractSyntax) const;
    // "AE@host:port", for failure texts.
    const std::string& getPeer() const { return _peer; }
    // Why the last open() failed, in words for the user (dcmFailureWords).
    const std::string& getFailureWords() const { return _failureWords; }
    const dcmNetworkTimeouts& getTimeouts() const { return _timeouts; }
    // Releases when healthy is true, else aborts; then frees everything.
    void close(bool healthy);

private:
    struct Context
    {
        std::string abstractSyntax;
        std::vector<const char*> syntaxes;
        T_ASC_SC_ROLE role;
    };

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    dcmNetworkTimeouts _timeouts;
    std::unique_ptr<dcmConnectionLayer> _layer;
    std::vector<Context> _contexts;
    T_ASC_Network* _network = nullptr;
    T_ASC_Association* _association = nullptr;
    std::string _peer;
    std::string _failureWords;
};

} // namespace dcmSDK
