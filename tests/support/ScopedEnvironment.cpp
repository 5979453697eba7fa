/*
 * Each set() saves the variable's earlier state, and the destructor undoes the changes.
 */
#include "ScopedEnvironment.h"

#include <cstdlib>

namespace testing_support {

ScopedEnvironment::~ScopedEnvironment()
{
    // Set from A to B and then C, a variable has A and B saved; B goes back first, then A.
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

void ScopedEnvironment::set(const std::string& name, const char* value)
{
    const char* previous = std::getenv(name.c_str());
    // Copied before the change, as setenv may invalidate getenv's pointer.
    _saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    if (value) {
        setenv(name.c_str(), value, 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace testing_support
