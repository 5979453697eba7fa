/*
 * Looks up each folder in the environment on every call, with a compile-time macro as the
 * fallback.
 */
#include "TestPaths.h"

#include <cstdlib>

namespace testing_support {

namespace {

std::string fromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

std::string sourceDir()
{
    return fromEnvironment("GLENARCH_SOURCE_DIR", GLENARCH_DEFAULT_SOURCE_DIR);
}

std::string binaryDir()
{
    return fromEnvironment("GLENARCH_BINARY_DIR", GLENARCH_DEFAULT_BINARY_DIR);
}

} // namespace testing_support
