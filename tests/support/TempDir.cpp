#include "TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

TempDir::TempDir()
{
    char pattern[] = "/tmp/glenarch-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    _path = made != nullptr ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!_path.empty()) {
        std::filesystem::remove_all(_path, ignored);
    }
}

} // namespace testing_support
