// Where the project's sources are, for benchmarks that generate their
// fixtures with its tools: GLENARCH_SOURCE_DIR when set, else the source
// folder the benchmark was configured from.
//
// Any thread: reads the environment only.
#pragma once

#include <cstdlib>
#include <string>

namespace benchPaths {

inline std::string sourceDir()
{
    const char* dir = std::getenv("GLENARCH_SOURCE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : GLENARCH_DEFAULT_SOURCE_DIR;
}

} // namespace benchPaths
