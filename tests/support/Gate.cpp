/*
 * Blocks threads on a flag under a mutex; once open it stays open, so later pass() calls return at
 * once.
 */
#include "Gate.h"

#include <chrono>

namespace testing_support {

void Gate::open()
{
    std::lock_guard<std::mutex> guard(_mutex);
    _open = true;
    _condition.notify_all();
}

void Gate::pass()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _condition.wait_for(lock, std::chrono::milliseconds(_holdMs), [this]() { return _open; });
}

} // namespace testing_support
