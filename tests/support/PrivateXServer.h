// PrivateXServer: an Xvfb of its own on the first free display, for tests
// that open real windows; stopped by the destructor.
//
// The test's thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class PrivateXServer
{
public:
    // screen: Xvfb's "WIDTHxHEIGHTxDEPTH".
    explicit PrivateXServer(const std::string& screen = "640x480x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or "" when Xvfb did not start.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

} // namespace testing_support
