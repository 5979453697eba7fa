// Bounded waits for tests whose results come from other threads. A wait
// polls in real time without running the main loop (HeadlessDirector steps
// it) and, when the time runs out, fails with the sentence the caller gave.
// Tests never assert how long a wait took.
//
// Any test thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testing_support {

constexpr int kDefaultWaitMs = 10000;

// Polls the predicate every millisecond until it holds, at most timeoutMs;
// the failure says what was awaited.
::testing::AssertionResult eventually(const std::function<bool()>& predicate, const std::string& what,
                                      int timeoutMs = kDefaultWaitMs);

} // namespace testing_support
