// Scheduler: the main loop's timers, per-frame update callbacks, and the queue
// of functions other threads hand to the main loop.
//
// Owned by the Director, which calls update() once per frame. Timers and
// update callbacks belong to the main thread: schedule, unschedule and the
// callbacks themselves run there. performFunctionInCocosThread and
// removeFunctionInCocosThread may be called from any thread.
//
// One update(dt) runs, in this order:
//   1. update callbacks (scheduleUpdate), lower priority first;
//   2. timers, in the order they were scheduled;
//   3. the functions queued for the main loop before this step began.
// Callbacks may schedule and unschedule anything, themselves included, while
// this runs: removal only marks an entry and the sweep happens after the
// pass; entries added during the pass join after it and first run at the
// next update.
//
// Timer rules:
//   - interval 0: called once per update with the frame's dt;
//   - interval > 0: called each time the interval has elapsed; a short
//     interval catches up, so a 0.005 s timer runs three times in a 16 ms
//     frame, each call getting the interval as its dt;
//   - delay > 0: the first call comes once the delay has elapsed (dt = the
//     delay); without a delay the first call comes after one interval;
//   - repeat n: n + 1 calls in all, then the timer removes itself;
//     CC_REPEAT_FOREVER never ends;
//   - scheduling a key that the target already has only changes the
//     interval of the existing timer.
#pragma once

#include "Ref.h"

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cocos2d {

using ccSchedulerFunc = std::function<void(float)>;

constexpr unsigned int CC_REPEAT_FOREVER = UINT_MAX - 1;

class Scheduler : public Ref
{
public:
    Scheduler();
    ~Scheduler() override;

    void update(float dt);
    // Only the timers that wait (an interval, or a delay not yet over) move
    // on by dt and fire when due; per-frame callbacks, interval-0 timers and
    // queued functions do not run. The Director's catch-up after a rest.
    void advanceWaitingTimers(float dt);

    void schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    // Repeats forever, no delay.
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                  const std::string& key);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, void* target) const;

    // Calls target->update(dt) at every update, lower priorities first; equal
    // priorities in the order they were scheduled. Scheduling a target again
    // only changes its priority.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);
    bool isScheduledUpdate(void* target) const;

    // Removes the target's timers and its update callback.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    // A paused target's timers and update callback do not run and their
    // time does not advance.
    void pauseTarget(void* target);
    void resumeTarget(void* target);

    // Any thread: the function runs once on the main loop, at the next
    // update, after the timers, or before it when the Director's paced wait
    // takes it (runQueuedFunctionsNow); functions run in the order they were
    // queued.
    void performFunctionInCocosThread(void* target, std::function<void()> function);
    void performFunctionInCocosThread(std::function<void()> function);
    // Any thread: drops every function of the target that has not been
    // called yet, including those of the batch being run right now. The
    // function argument is not compared (std::function has no equality).
    void removeFunctionInCocosThread(void* target, const std::function<void()>& function = nullptr);
    size_t getPendingFunctionCount() const;
    // Main thread, between updates: runs the functions queued so far, as an
    // update does after its timers. The Director's paced wait takes what
    // workers hand back so, rather than leave it for the next turn.
    void runQueuedFunctionsNow();
    // Called on the queuing thread after each function is queued, outside
    // the queue's lock: the Director ends a rest with it. Set on the main
    // thread while no other thread queues (at the Director's birth and end).
    void setFunctionQueuedHook(std::function<void()> hook) { _functionQueuedHook = std::move(hook); }

    // Main thread. Seconds until the next timer with an interval or a delay
    // is due (0 when one is due now); per-frame callbacks and interval-0
    // timers past their delay are not counted: they run at whatever turn
    // comes. Infinity when no timer waits.
    double getSecondsUntilNextTimer() const;

private:
    struct Timer
    {
        ccSchedulerFunc callback;
        void* target = nullptr;
        std::string key;
        float interval = 0;
        unsigned int repeat = 0;
        float delay = 0;
        bool paused = false;
        bool removed = false;
        bool delayDone = false;
        double elapsed = 0;
        unsigned int timesExecuted = 0;
    };
    struct PerFrame
    {
        ccSchedulerFunc callback;
        void* target = nullptr;
        int priority = 0;
        bool paused = false;
        bool removed = false;
    };
    struct QueuedFunction
    {
        void* target = nullptr;
        std::function<void()> function;
    };

    void runUpdates(float dt);
    void runTimers(float dt);
    void runTimer(Timer& timer, float dt);
    void fireTimer(Timer& timer, float dt);
    void runQueuedFunctions();
    void mergeAndSweep();
    void insertPerFrame(std::unique_ptr<PerFrame> entry);
    void setTargetPaused(void* target, bool paused);

    Timer* findTimer(const std::string& key, void* target) const;
    PerFrame* findPerFrame(void* target) const;

    // Main thread only. Entries stay in place (marked removed) while a pass
    // runs; additions wait in the pending lists until the pass is over.
    std::vector<std::unique_ptr<Timer>> _timers;
    std::vector<std::unique_ptr<Timer>> _pendingTimers;
    std::vector<std::unique_ptr<PerFrame>> _perFrame; // sorted by priority
    std::vector<std::unique_ptr<PerFrame>> _pendingPerFrame;
    bool _updating = false;
    bool _needsSweep = false;

    std::function<void()> _functionQueuedHook;
    mutable std::mutex _functionsMutex; // guards _functions, _batch, _batchNext
    std::vector<QueuedFunction> _functions; // queued for the next update
    std::vector<QueuedFunction> _batch;     // taken by the update running now
    size_t _batchNext = 0;                  // first entry of _batch not yet called
};

} // namespace cocos2d
