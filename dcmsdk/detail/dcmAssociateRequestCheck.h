// dcmAssociateRequestCheck: a look at an association request before DCMTK
// parses it. DCMTK's parser leaks what it has built when a request turns out
// malformed (64 bytes a request), so a peer sending bad requests in a loop
// would grow the server for ever. The check peeks at the first PDU (leaving
// it in the socket for DCMTK), waits at most until the request's deadline,
// and answers whether it is an A-ASSOCIATE-RQ whose header, items and
// sub-items all fit together and hold what DCMTK's parser takes.
// Threads: any; no state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dcmSDK {

class dcmAssociateRequestCheck
{
public:
    // Larger requests are refused, as DCMTK refuses them itself: a real one,
    // even proposing every storage class, is a few tens of kilobytes.
    static constexpr uint32_t kMaxRequestBytes = 128u << 10;

    // False with the reason when the request on socket must not reach DCMTK:
    // malformed, too large, or not all there by the deadline.
    static bool check(int socket, std::chrono::steady_clock::time_point deadline, std::string& reason);
    // The same on a whole PDU in memory (header included).
    static bool checkPdu(const unsigned char* pdu, size_t size, std::string& reason);
};

} // namespace dcmSDK
