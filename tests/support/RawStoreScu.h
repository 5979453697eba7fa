// RawStoreScu: a storage sender written on raw bytes, for feeding the
// receiving server files that no toolkit would load to send (DCMTK's
// storescu parses each file first and dies on what the server must refuse).
// It proposes each file's SOP class in the transfer syntax its meta header
// names, sends the dataset's bytes as they are, and reads each answer.
// Also writes single PDUs, for malformed association requests.
// Owner: one test. Threads: the caller's; blocking, with bounded waits.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class RawStoreScu
{
public:
    // What became of one file: its C-STORE status, or why there is none.
    struct Outcome
    {
        int status = -1;   // -1: no answer
        std::string error; // set when status is -1
    };

    // One association to 127.0.0.1:port carrying every file; the outcomes in
    // the files' order.
    static std::vector<Outcome> send(int port, const std::vector<std::string>& files);
    // Connects, writes the bytes, waits (bounded) until the server closes;
    // true when it did.
    static bool writeAndWaitForClose(int port, const std::string& bytes, int waitMs = 5000);
    // Connects, writes the bytes and reads the type of the PDU that comes
    // back (2: A-ASSOCIATE-AC); -1 when the server closes instead.
    static int writeAndReadReplyType(int port, const std::string& bytes);
};

} // namespace testing_support
