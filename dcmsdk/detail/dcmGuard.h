// dcmGuard: where an exception thrown by DCMTK on untrusted bytes (a
// malformed file, later a peer's malformed reply) becomes an ordinary
// failure instead of std::terminate on a worker without a handler. Every
// entry of the layer that hands such bytes to DCMTK runs its work through
// call(): an exception is logged in one line naming the operation, the
// subject (a path, a peer), the verdict ("this file is unreadable") and the
// library's own text, and the call answers false.
// Threads: any; keeps no state.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace dcmSDK {

class dcmGuard
{
public:
    static constexpr const char* kUnreadableFile = "this file is unreadable";

    // body() -> bool; its answer, or false when it threw.
    template <typename Body>
    static bool call(const char* operation, const std::string& subject, const char* verdict, Body&& body) noexcept
    {
        try {
            return std::forward<Body>(body)();
        } catch (const std::exception& error) {
            report(operation, subject, verdict, error.what());
        } catch (...) {
            report(operation, subject, verdict, "an exception of unknown type");
        }
        return false;
    }

    // call() on a file: the verdict is kUnreadableFile.
    template <typename Body>
    static bool callOnFile(const char* operation, const std::string& path, Body&& body) noexcept
    {
        return call(operation, path, kUnreadableFile, std::forward<Body>(body));
    }

    // The log line of a caught exception; never throws.
    static void report(const char* operation, const std::string& subject, const char* verdict,
                       const char* libraryText) noexcept;
};

} // namespace dcmSDK
