#include "dcmGuard.h"

#include "dcmCallbacks.h"

namespace dcmSDK {

void dcmGuard::report(const char* operation, const std::string& subject, const char* verdict,
                      const char* libraryText) noexcept
{
    try {
        dcmCallbacks::log("%s %s: %s: %s", operation, subject.c_str(), verdict,
                          libraryText != nullptr ? libraryText : "");
    } catch (...) {
        // The log hook failed (out of memory while formatting): the caller
        // still gets its false, which is what keeps the program alive.
    }
}

} // namespace dcmSDK
