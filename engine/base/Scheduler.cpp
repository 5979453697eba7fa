#include "Scheduler.h"

#include "Console.h"

#include <algorithm>
#include <limits>

namespace cocos2d {

Scheduler::Scheduler() = default;

Scheduler::~Scheduler()
{
    if (_updating) {
        log("Scheduler: destroyed from inside its own update; callbacks still running will touch freed memory");
    }
    // Queued functions may hold objects whose destructors post again: let
    // them go without the lock held.
    std::vector<QueuedFunction> functions;
    std::vector<QueuedFunction> batch;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        functions.swap(_functions);
        batch.swap(_batch);
    }
}

void Scheduler::update(float dt)
{
    if (_updating) {
        log("Scheduler::update: called from inside a scheduler callback; ignored");
        return;
    }
    _updating = true;
    runUpdates(dt);
    runTimers(dt);
    runQueuedFunctions();
    _updating = false;
    mergeAndSweep();
}

void Scheduler::advanceWaitingTimers(float dt)
{
    if (_updating) {
        log("Scheduler::advanceWaitingTimers: called from inside a scheduler callback; ignored");
        return;
    }
    _updating = true;
    for (size_t i = 0; i < _timers.size(); ++i) {
        Timer& timer = *_timers[i];
        if (timer.interval > 0 || (timer.delay > 0 && !timer.delayDone)) {
            runTimer(timer, dt);
        }
    }
    _updating = false;
    mergeAndSweep();
}

void Scheduler::runQueuedFunctionsNow()
{
    if (_updating) {
        log("Scheduler::runQueuedFunctionsNow: called from inside a scheduler callback; ignored");
        return;
    }
    _updating = true;
    runQueuedFunctions();
    _updating = false;
    mergeAndSweep();
}

void Scheduler::runUpdates(float dt)
{
    // Entries added during the pass wait in _pendingPerFrame, so the size
    // and the order of _perFrame stay fixed here.
    for (size_t i = 0; i < _perFrame.size(); ++i) {
        PerFrame& entry = *_perFrame[i];
        if (!entry.removed && !entry.paused) {
            entry.callback(dt);
        }
    }
}

void Scheduler::runTimers(float dt)
{
    for (size_t i = 0; i < _timers.size(); ++i) {
        runTimer(*_timers[i], dt);
    }
}

void Scheduler::runTimer(Timer& timer, float dt)
{
    if (timer.removed || timer.paused) {
        return;
    }
    timer.elapsed += dt;
    if (timer.delay > 0 && !timer.delayDone) {
        if (timer.elapsed < timer.delay) {
            return;
        }
        timer.elapsed -= timer.delay;
        timer.delayDone = true;
        fireTimer(timer, timer.delay);
        if (timer.interval <= 0) {
            timer.elapsed = 0;
            return;
        }
    } else if (timer.interval <= 0) {
        timer.elapsed = 0;
        fireTimer(timer, dt);
        return;
    }
    // The callback may unschedule, pause or re-time its own timer: check
    // again before each catch-up call.
    while (!timer.removed && !timer.paused && timer.interval > 0 && timer.elapsed >= timer.interval) {
        timer.elapsed -= timer.interval;
        fireTimer(timer, timer.interval);
    }
}

void Scheduler::fireTimer(Timer& timer, float dt)
{
    ++timer.timesExecuted;
    // Removed before its last call, so that the callback sees itself as no
    // longer scheduled and may schedule the same key afresh.
    if (timer.repeat != CC_REPEAT_FOREVER && timer.timesExecuted > timer.repeat) {
        timer.removed = true;
        _needsSweep = true;
    }
    timer.callback(dt);
}

void Scheduler::runQueuedFunctions()
{
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        _batch.swap(_functions);
        _batchNext = 0;
    }
    for (;;) {
        std::function<void()> function;
        {
            std::lock_guard<std::mutex> lock(_functionsMutex);
            if (_batchNext >= _batch.size()) {
                _batch.clear(); // every entry is empty by now
                _batchNext = 0;
                break;
            }
            function = std::move(_batch[_batchNext].function);
            ++_batchNext;
        }
        if (function) {
            function();
        }
    }
}

void Scheduler::mergeAndSweep()
{
    if (_needsSweep) {
        _timers.erase(std::remove_if(_timers.begin(), _timers.end(),
                                     [](const std::unique_ptr<Timer>& t) { return t->removed; }),
                      _timers.end());
        _perFrame.erase(std::remove_if(_perFrame.begin(), _perFrame.end(),
                                       [](const std::unique_ptr<PerFrame>& e) { return e->removed; }),
                        _perFrame.end());
        _needsSweep = false;
    }
    std::vector<std::unique_ptr<Timer>> timers;
    timers.swap(_pendingTimers);
    for (auto& timer : timers) {
        if (!timer->removed) {
            _timers.push_back(std::move(timer));
        }
    }
    std::vector<std::unique_ptr<PerFrame>> perFrame;
    perFrame.swap(_pendingPerFrame);
    for (auto& entry : perFrame) {
        if (!entry->removed) {
            insertPerFrame(std::move(entry));
        }
    }
}

void Scheduler::insertPerFrame(std::unique_ptr<PerFrame> entry)
{
    const int priority = entry->priority;
    auto position = std::upper_bound(_perFrame.begin(), _perFrame.end(), priority,
                                     [](int p, const std::unique_ptr<PerFrame>& e) { return p < e->priority; });
    _perFrame.insert(position, std::move(entry));
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    if (!callback) {
        log("Scheduler::schedule: key \"%s\" has no callback; not scheduled", key.c_str());
        return;
    }
    if (interval < 0) {
        interval = 0;
    }
    if (Timer* existing = findTimer(key, target)) {
        existing->interval = interval;
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = callback;
    timer->target = target;
    timer->key = key;
    timer->interval = interval;
    timer->repeat = repeat;
    timer->delay = delay > 0 ? delay : 0;
    timer->paused = paused;
    if (_updating) {
        _pendingTimers.push_back(std::move(timer));
    } else {
        _timers.push_back(std::move(timer));
    }
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key)
{
    schedule(callback, target, interval, CC_REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (Timer* timer = findTimer(key, target)) {
        timer->removed = true;
        _needsSweep = true;
        if (!_updating) {
            mergeAndSweep();
        }
    }
}

bool Scheduler::isScheduled(const std::string& key, void* target) const
{
    return findTimer(key, target) != nullptr;
}

void Scheduler::schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused)
{
    if (!callback) {
        log("Scheduler::schedulePerFrame: no callback; not scheduled");
        return;
    }
    if (PerFrame* existing = findPerFrame(target)) {
        if (existing->priority == priority) {
            return;
        }
        existing->removed = true;
        _needsSweep = true;
    }
    auto entry = std::make_unique<PerFrame>();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    if (_updating) {
        _pendingPerFrame.push_back(std::move(entry));
    } else {
        mergeAndSweep();
        insertPerFrame(std::move(entry));
    }
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (PerFrame* entry = findPerFrame(target)) {
        entry->removed = true;
        _needsSweep = true;
        if (!_updating) {
            mergeAndSweep();
        }
    }
}

bool Scheduler::isScheduledUpdate(void* target) const
{
    return findPerFrame(target) != nullptr;
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    for (auto* list : {&_timers, &_pendingTimers}) {
        for (auto& timer : *list) {
            if (timer->target == target) {
                timer->removed = true;
            }
        }
    }
    for (auto* list : {&_perFrame, &_pendingPerFrame}) {
        for (auto& entry : *list) {
            if (entry->target == target) {
                entry->removed = true;
            }
        }
    }
    _needsSweep = true;
    if (!_updating) {
        mergeAndSweep();
    }
}

void Scheduler::unscheduleAll()
{
    for (auto* list : {&_timers, &_pendingTimers}) {
        for (auto& timer : *list) {
            timer->removed = true;
        }
    }
    for (auto* list : {&_perFrame, &_pendingPerFrame}) {
        for (auto& entry : *list) {
            entry->removed = true;
        }
    }
    _needsSweep = true;
    if (!_updating) {
        mergeAndSweep();
    }
}

void Scheduler::pauseTarget(void* target)
{
    setTargetPaused(target, true);
}

void Scheduler::resumeTarget(void* target)
{
    setTargetPaused(target, false);
}

void Scheduler::setTargetPaused(void* target, bool paused)
{
    for (auto* list : {&_timers, &_pendingTimers}) {
        for (auto& timer : *list) {
            if (timer->target == target) {
                timer->paused = paused;
            }
        }
    }
    for (auto* list : {&_perFrame, &_pendingPerFrame}) {
        for (auto& entry : *list) {
            if (entry->target == target) {
                entry->paused = paused;
            }
        }
    }
}

double Scheduler::getSecondsUntilNextTimer() const
{
    double soonest = std::numeric_limits<double>::infinity();
    for (const auto* list : {&_timers, &_pendingTimers}) {
        for (const auto& timer : *list) {
            if (timer->removed || timer->paused) {
                continue;
            }
            double due = 0;
            if (timer->delay > 0 && !timer->delayDone) {
                due = timer->delay - timer->elapsed;
            } else if (timer->interval > 0) {
                due = timer->interval - timer->elapsed;
            } else {
                continue;
            }
            soonest = std::min(soonest, std::max(due, 0.0));
        }
    }
    return soonest;
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) const
{
    for (const auto* list : {&_timers, &_pendingTimers}) {
        for (const auto& timer : *list) {
            if (!timer->removed && timer->target == target && timer->key == key) {
                return timer.get();
            }
        }
    }
    return nullptr;
}

Scheduler::PerFrame* Scheduler::findPerFrame(void* target) const
{
    for (const auto* list : {&_perFrame, &_pendingPerFrame}) {
        for (const auto& entry : *list) {
            if (!entry->removed && entry->target == target) {
                return entry.get();
            }
        }
    }
    return nullptr;
}

void Scheduler::performFunctionInCocosThread(void* target, std::function<void()> function)
{
    if (!function) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        _functions.push_back(QueuedFunction{target, std::move(function)});
    }
    if (_functionQueuedHook) {
        _functionQueuedHook();
    }
}

void Scheduler::performFunctionInCocosThread(std::function<void()> function)
{
    performFunctionInCocosThread(nullptr, std::move(function));
}

void Scheduler::removeFunctionInCocosThread(void* target, const std::function<void()>& /*function*/)
{
    // The dropped functions are destroyed after the lock is released: what
    // they capture may, when destroyed, queue or remove functions itself.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        auto kept = std::stable_partition(_functions.begin(), _functions.end(),
                                          [target](const QueuedFunction& f) { return f.target != target; });
        for (auto it = kept; it != _functions.end(); ++it) {
            dropped.push_back(std::move(it->function));
        }
        _functions.erase(kept, _functions.end());
        for (size_t i = _batchNext; i < _batch.size(); ++i) {
            if (_batch[i].target == target && _batch[i].function) {
                dropped.push_back(std::move(_batch[i].function));
                _batch[i].function = nullptr;
            }
        }
    }
}

size_t Scheduler::getPendingFunctionCount() const
{
    std::lock_guard<std::mutex> lock(_functionsMutex);
    size_t count = _functions.size();
    for (size_t i = _batchNext; i < _batch.size(); ++i) {
        if (_batch[i].function) {
            ++count;
        }
    }
    return count;
}

} // namespace cocos2d
