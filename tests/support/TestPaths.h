// TestPaths: where the project's source and build folders are, for tests that
// run its tools or read what the build generated. CTest passes both in the
// environment; a test program started by hand falls back to the folders it
// was configured with, so it finds the same files.
//
// Any thread: reads the environment only.
#pragma once

#include <string>

namespace testing_support {

// GLENARCH_SOURCE_DIR when set, else the source folder of this build.
std::string sourceDir();
// GLENARCH_BINARY_DIR when set, else this build's folder.
std::string binaryDir();

} // namespace testing_support
