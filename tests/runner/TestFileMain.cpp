// The main() of the test programs. A program holds every test file of one
// folder (one link instead of one per file); CTest still runs each file as a
// process of its own, as --test-file=<FileStem>, so tests of different files
// never share singletons, the environment or the working directory.
//
//   <program> [--test-file=<FileStem>] [gtest flags...]
//
// Without --test-file every test of the program runs. A --gtest_filter given as
// well narrows the file's tests further.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GoogleTest's own pattern rules: '*' any run of characters, '?' one.
bool matchesPattern(const char* pattern, const char* name)
{
    for (;;) {
        switch (*pattern) {
        case '\0':
            return *name == '\0';
        case '?':
            if (*name == '\0') {
                return false;
            }
            ++pattern;
            ++name;
            break;
        case '*':
            if (matchesPattern(pattern + 1, name)) {
                return true;
            }
            if (*name == '\0') {
                return false;
            }
            ++name;
            break;
        default:
            if (*pattern != *name) {
                return false;
            }
            ++pattern;
            ++name;
        }
    }
}

bool matchesAny(const std::string& patterns, const std::string& name)
{
    size_t start = 0;
    for (;;) {
        const size_t end = patterns.find(':', start);
        const std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!one.empty() && matchesPattern(one.c_str(), name.c_str())) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

// "positive-negative", as --gtest_filter reads it.
bool matchesFilter(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    return matchesAny(positive.empty() ? "*" : positive, name) && !matchesAny(negative, name);
}

std::string fileStem(const char* path)
{
    std::string stem = path ? path : "";
    const size_t slash = stem.find_last_of('/');
    if (slash != std::string::npos) {
        stem.erase(0, slash + 1);
    }
    const size_t dot = stem.find('.');
    if (dot != std::string::npos) {
        stem.erase(dot);
    }
    return stem;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kOption[] = "--test-file=";
    std::string testFile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kOption, sizeof kOption - 1) == 0) {
            testFile = argv[i] + sizeof kOption - 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    testing::InitGoogleTest(&count, args.data());
    if (testFile.empty()) {
        return RUN_ALL_TESTS();
    }

    const std::string userFilter = GTEST_FLAG_GET(filter);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool fileKnown = false;
    std::string filter;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (fileStem(info.file()) != testFile) {
                continue;
            }
            fileKnown = true;
            const std::string name = std::string(suite.name()) + "." + info.name();
            if (matchesFilter(userFilter, name)) {
                filter += (filter.empty() ? "" : ":") + name;
            }
        }
    }
    if (!fileKnown) {
        std::fprintf(stderr, "%s: no test of this program comes from a file named %s\n", args[0], testFile.c_str());
        return 2;
    }
    // A filter that no name matches when the user's filter left none.
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
    return RUN_ALL_TESTS();
}
