// ScopedEnvironment: sets environment variables for one test and puts the
// previous values back (or removes them) on destruction, last change first.
//
// Test main thread only: the environment is process-wide and not safe to
// change while other threads read it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A null value removes the variable.
    void set(const std::string& name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

} // namespace testing_support
