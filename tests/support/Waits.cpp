/*
 * Polls a condition on the calling thread and returns a GoogleTest result, leaving the caller to
 * assert on it.
 */
#include "Waits.h"

#include <chrono>
#include <thread>

namespace testing_support {

::testing::AssertionResult eventually(const std::function<bool()>& predicate, const std::string& what,
                                      int timeoutMs)
{
    // The steady clock keeps the deadline unaffected by changes to the system time. A timeout of 0
    // skips the loop and checks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) {
            return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, so a result that lands with the deadline still counts.
    if (predicate()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << timeoutMs << " ms, " << what << " had still not happened";
}

} // namespace testing_support
