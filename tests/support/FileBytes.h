// Reading back what the code under test wrote to disk.
//
// Any thread.
#pragma once

#include <string>

namespace testing_support {

// The whole file, byte for byte; empty when it cannot be opened.
std::string readFile(const std::string& path);

} // namespace testing_support
