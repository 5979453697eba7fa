// dcmNodeAddress: the address of a DICOM node as the application writes it,
// "TITLE@host" or plain "host". The title is the AE title to call there; a
// node written without one is called "ANY-SCP". The send screen, the
// neighbour rows, the sender, the echo and the query all read addresses
// through this one rule. Threads: any; a value type.
#pragma once

#include <string>

namespace dcmSDK {

struct dcmNodeAddress
{
    static constexpr const char* kAnyTitle = "ANY-SCP";
    static constexpr size_t kMaxTitleLength = 16;

    std::string title; // empty: none written
    std::string host;

    // The title is what stands before the first "@" when that is 1-16
    // characters without blanks or backslashes; otherwise the whole text is
    // the host (and will not resolve).
    static dcmNodeAddress parse(const std::string& text);
    // "TITLE@host", or host alone when there is no title.
    static std::string join(const std::string& title, const std::string& host);
    // The port written as decimal digits, when it is 1-65535; else 0.
    static int portNumber(const std::string& text);
    // The title to call: the written one, else "ANY-SCP".
    std::string calledTitle() const { return title.empty() ? kAnyTitle : title; }
};

} // namespace dcmSDK
