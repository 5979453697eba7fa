// dcmNodeAddress: which part of a written address is the title to call.
#include "dcmNodeAddress.h"

#include <gtest/gtest.h>

namespace {

// Addresses are split into title and host, joined again, and port texts turned into numbers, all
// by static functions without shared state. A title has 1 to 16 characters and no blanks; if the
// part before the first @ breaks that, the whole text stays the host.
TEST(dcmNodeAddressTest, titleIsWhatStandsBeforeTheFirstAt)
{
    struct Case
    {
        const char* text;
        const char* title;
        const char* host;
        const char* called;
    } cases[] = {
        {"127.0.0.1", "", "127.0.0.1", "ANY-SCP"},
        {"QRSCP@127.0.0.1", "QRSCP", "127.0.0.1", "QRSCP"},
        {"@127.0.0.1", "", "@127.0.0.1", "ANY-SCP"},                               // no title: not an address
        {"SEVENTEEN_LETTERS@h", "", "SEVENTEEN_LETTERS@h", "ANY-SCP"},             // too long for a title
        {"A B@h", "", "A B@h", "ANY-SCP"},                                         // blanks are not allowed
        {"SIXTEEN_LETTERS_@h", "SIXTEEN_LETTERS_", "h", "SIXTEEN_LETTERS_"},
        {"A@B@h", "A", "B@h", "A"},
        {"", "", "", "ANY-SCP"},
    };
    for (const Case& c : cases) {
        const dcmSDK::dcmNodeAddress address = dcmSDK::dcmNodeAddress::parse(c.text);
        EXPECT_EQ(address.title, c.title) << c.text;
        EXPECT_EQ(address.host, c.host) << c.text;
        // With no title, calledTitle() falls back to ANY-SCP while the title field itself stays
        // empty.
        EXPECT_EQ(address.calledTitle(), c.called) << c.text;
    }
    // The @ is written only when there is a title, so parse() splits both results back into the
    // same parts.
    EXPECT_EQ(dcmSDK::dcmNodeAddress::join("QRSCP", "127.0.0.1"), "QRSCP@127.0.0.1");
    EXPECT_EQ(dcmSDK::dcmNodeAddress::join("", "127.0.0.1"), "127.0.0.1");
}

TEST(dcmNodeAddressTest, portNumberIsOneTo65535InDigits)
{
    // Zero means refused, which is unambiguous because 0 is itself no valid port. Signs, blanks
    // and trailing letters refuse the whole text.
    const std::pair<const char*, int> cases[] = {
        {"104", 104}, {"1", 1}, {"65535", 65535}, {"65536", 0}, {"0", 0},
        {"1234567", 0}, {"", 0}, {"12a", 0}, {"-1", 0}, {" 104", 0},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(dcmSDK::dcmNodeAddress::portNumber(text), port) << "\"" << text << "\"";
}

} // namespace
