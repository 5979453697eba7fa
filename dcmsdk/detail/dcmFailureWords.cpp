/*
 * Turns a refused association or a failed DCMTK condition into a short phrase. The two functions
 * share no state: one chooses by the numeric reject reason, the other by known condition codes
 * first and then by searching the condition's text.
 */
#include "dcmFailureWords.h"

#include <cstring>

namespace dcmSDK {

std::string dcmFailureWords::ofRejection(const T_ASC_RejectParameters& reject, const std::string& callingAe,
                                         const std::string& calledAe)
{
    // Only the reason is examined, not the rejection's result or source, so a reason without a
    // case gets the general words.
    switch (reject.reason) {
    case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
        return "the node refused the called title " + calledAe;
    case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
        return "the node refused the calling title " + callingAe;
    case ASC_REASON_SP_PRES_TEMPORARYCONGESTION:
    case ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED:
        return "the node is busy";
    default:
        return "the node refused the connection";
    }
}

std::string dcmFailureWords::ofCondition(const OFCondition& status)
{
    // DCMTK reports socket failures as one condition with strerror's text inside.
    struct Words
    {
        const char* inText;
        const char* words;
    };
    // The search is case-sensitive and the first hit in table order wins, hence both "Timeout" and
    // "timeout". A text with "Connection timed out" matches "timed out" and gives "the node did
    // not answer in time".
    static constexpr Words table[] = {
        {"Connection refused", "connection refused"},
        {"timed out", "the node did not answer in time"},
        {"Timeout", "the node did not answer in time"},
        {"timeout", "the node did not answer in time"},
        {"No route to host", "no route to the node"},
        {"Network is unreachable", "the network is unreachable"},
        {"unknown host", "the address is not known"},
        {"Name or service not known", "the address is not known"},
        {"Peer aborted", "the node broke off the connection"},
        {"Association Aborted", "the node broke off the connection"},
        {"Network Closed", "the node closed the connection"},
        {"Peer Requested Release", "the node closed the connection"},
    };
    if (status == DUL_PEERABORTEDASSOCIATION)
        return "the node broke off the connection";
    if (status == DUL_PEERREQUESTEDRELEASE || status == DUL_NETWORKCLOSED)
        return "the node closed the connection";
    const char* text = status.text();
    for (const Words& entry : table)
        if (std::strstr(text, entry.inText) != nullptr)
            return entry.words;
    // With no match, DCMTK's own text is returned unchanged.
    return text;
}

} // namespace dcmSDK
