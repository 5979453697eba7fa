// SelfSignedHttpsServer: an HTTPS server on a free loopback port with a
// certificate made for the test (openssl), run by Python's ssl module. It
// answers one GET with "ok" and exits; a client that checks certificates
// must refuse it.
//
// The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace testing_support {

class SelfSignedHttpsServer
{
public:
    SelfSignedHttpsServer() = default;
    SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
    SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;
    ~SelfSignedHttpsServer();

    // Writes the key, the certificate and the script into folder and starts
    // the server; a failure names what could not be done.
    ::testing::AssertionResult start(const std::string& folder);
    std::string url(const std::string& path) const;

private:
    FILE* _process = nullptr;
    int _port = 0;
};

} // namespace testing_support
