// Loopback TCP ports for the tests' peers: a free port to hand a peer, and a
// bounded wait until something listens there. Every test runs in a private
// network namespace, so only the test's own peers are reached. Any thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A port on 127.0.0.1 that nothing listened on a moment ago.
int freePort();
// A connected socket to 127.0.0.1:port, -1 when nothing listens.
int connectTo(int port);
bool portAnswers(int port);
// Succeeds once 127.0.0.1:port accepts a connection; the failure names what.
::testing::AssertionResult waitForPort(int port, const std::string& what, int timeoutMs = 20000);

} // namespace testing_support
