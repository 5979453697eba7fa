// NSMainLoop: the one road by which the framework's workers hand results back
// to the main loop, and by which their owners take back what is still queued.
//
// A hand-back goes to the director's scheduler only while a director exists:
// at exit, or between tests, a worker that finishes after the director has
// gone drops its hand-back (logged) instead of making a new director that
// nobody frees.
//
// Threads: handBack from any thread; dropHandBacks on the main loop.
#pragma once

#include <functional>

namespace NSUI {

class NSMainLoop
{
public:
    // Queues function to run on the main loop under target (which
    // dropHandBacks(target) removes). False when there is no main loop; the
    // function is then destroyed unrun.
    static bool handBack(void* target, std::function<void()> function);
    // Removes every queued function of target, also those taken into the
    // batch the main loop is running now. Nothing without a main loop.
    static void dropHandBacks(void* target);

    NSMainLoop() = delete;
};

} // namespace NSUI
