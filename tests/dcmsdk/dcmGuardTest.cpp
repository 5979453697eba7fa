// The toolkit guard: whatever a body throws becomes false and one log line
// with the operation, the subject, the verdict and the library's text.
#include "detail/dcmGuard.h"

#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using dcmSDK::dcmGuard;
using dcmtest::LogCollector;

namespace {

// Each case of the first test sends a throwing body through the guard and looks for the composed
// line in the collected log, while the second checks that returned values pass unchanged and
// nothing is logged. Both clear the collector first, because its lines are read through static
// calls.
TEST(dcmGuardTest, AnExceptionBecomesFalseAndALineNamingPathVerdictAndLibraryText)
{
    LogCollector log;
    LogCollector::clear();
    const struct
    {
        const char* name;
        std::function<bool()> body;
        // This is the what() text where there is one, so the bad_alloc case relies on the standard
        // library's own wording; a thrown int has none and gets a fixed phrase.
        const char* text;
    } cases[] = {
        {"out_of_range", []() -> bool { throw std::out_of_range("vector::_M_range_check"); },
         "vector::_M_range_check"},
        {"bad_alloc", []() -> bool { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"not a std::exception", []() -> bool { throw 42; }, "an exception of unknown type"},
    };
    for (const auto& c : cases) {
        LogCollector::clear();
        EXPECT_FALSE(dcmGuard::callOnFile("open DICOM file", "/store/a/IM1", c.body)) << c.name;
        EXPECT_TRUE(LogCollector::contains(std::string("open DICOM file /store/a/IM1: this file is unreadable: ") +
                                           c.text))
            << c.name;
    }
}

TEST(dcmGuardTest, ABodyThatReturnsIsPassedThroughWithoutALogLine)
{
    LogCollector log;
    LogCollector::clear();
    EXPECT_TRUE(dcmGuard::callOnFile("read", "/a", []() { return true; }));
    // Unlike callOnFile, call takes the verdict from its caller. A body's own false is a plain
    // result, so the return value alone cannot tell it from an exception.
    EXPECT_FALSE(dcmGuard::call("read a reply of", "PEER@198.51.100.7:104", "this reply is unreadable",
                                []() { return false; }));
    EXPECT_TRUE(LogCollector::lines().empty());
}

} // namespace
