// NSNotificationCenter: the one channel through which the subsystems talk.
// A notification is an id (NotificationIds.h), a sender and an optional
// NSNotificationData. Observers register a callback for one id and one scope;
// a post queues one record per matching observer, and the tick delivers the
// records on the main loop, in the order the posts took the lock:
//   - batch queue: every record at the next tick;
//   - frame queue: one record per tick, so a burst is spread over frames.
// Posting never calls an observer directly, not even on the main loop.
// A post wakes a resting main loop (Director::requestUpdate), and the tick
// keeps it turning while frame-queue records wait.
//
// Owner: the process. getInstance() makes it on first use (the application
// does so on the main loop at start-up); destroyInstance() releases it at
// exit, on the main loop.
//
// Threads: any thread may post, cancel, add and remove observers. Callbacks
// run only on the main loop, inside the tick, without the lock held: a
// callback may post, cancel, add and remove observers, itself included.
// The tick is scheduled under "_NSNotificationCenter" on the director's
// scheduler, every frame after a 0.5 s delay. Scheduling belongs to the main
// thread: when the first getInstance() comes from another thread, the
// scheduling is handed to the main loop and happens at its next frame; when
// that hand-back is lost (no director then, or its director went before
// running it), the main loop's next getInstance() schedules the tick.
#pragma once

#include "NSNotificationData.h"
#include "NSNotificationObserver.h"

#include "base/Ref.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace NSUI {

// The queue a post goes to, named at the call (the last argument of the
// post functions): every record at the next tick, or one record per tick.
constexpr bool kBatchQueue = true;
constexpr bool kFrameQueue = false;

class NSNotificationCenter : public cocos2d::Ref
{
public:
    static constexpr const char* kScheduleKey = "_NSNotificationCenter";
    static constexpr float kFirstDeliveryDelaySeconds = 0.5f;

    static NSNotificationCenter* getInstance();
    // Null when there is none (before the first getInstance() and after
    // destroyInstance()); never makes one. For code that may run during exit.
    static NSNotificationCenter* getInstanceIfExists();
    // Exit (and tests): releases the singleton; a later getInstance() makes
    // a new one. Main thread only.
    static void destroyInstance();

    // Ignored when the same id, scope and target are registered already,
    // even with another callback; refused (and logged) when target is null
    // or id is 65536 or more.
    void addObserver(cocos2d::Ref* target, void* scope, const NSNotificationCallback& callback, unsigned int id);
    bool hasObserver(unsigned int id, void* scope, cocos2d::Ref* target) const;
    // Removal also drops the observer's pending records and the ones of the
    // tick in progress.
    void removeAllObservers(cocos2d::Ref* target);
    void removeObserver(unsigned int id, cocos2d::Ref* target);

    // Queues one record for every observer of id and scope whose target is
    // not the sender. data may be null; each record retains it.
    void postNotification(cocos2d::Ref* sender, unsigned int id, NSNotificationData* data, void* scope, bool batch);
    void postIntNotification(cocos2d::Ref* sender, unsigned int id, int value, void* scope, bool batch);
    void postFloatNotification(cocos2d::Ref* sender, unsigned int id, float value, void* scope, bool batch);
    void postStringNotification(cocos2d::Ref* sender, unsigned int id, const std::string& text, void* scope,
                                bool batch);
    // uintValue = value, no sender, no scope: reaches every observer of the
    // id that registered with a null scope. The pointer arguments of the
    // long form are ignored.
    void postBroadcast(void* ignoredSender, unsigned int id, unsigned int value, void* ignoredScope, bool batch);
    void postBroadcast(unsigned int id, unsigned int value, bool batch);
    // Always CMD_SLICE_LOADED on the batch queue, indexValue = index (a file
    // key); the id argument is ignored.
    void postIndexReady(cocos2d::Ref* sender, unsigned int ignoredId, int index, void* scope);

    // Drop pending records (both queues and the tick in progress) whose
    // sender, id and observer scope match; the InFrame form only those posted
    // during the current frame. Callers use them before posting a fresh value
    // of a running quantity, so that only the latest is delivered.
    void cancelPendingInFrame(cocos2d::Ref* sender, unsigned int id, void* scope);
    void cancelPending(cocos2d::Ref* sender, unsigned int id, void* scope);
    // Drops every pending record addressed to the target's observers.
    void cancelPendingForTarget(cocos2d::Ref* target);

    // Takes the pending records of the target's observer of id out of both
    // queues and the tick in progress, oldest first, and returns their data
    // (null data skipped), one reference each for the caller to release. For
    // an owner that must still handle at exit what it has been sent.
    std::vector<NSNotificationData*> takePending(cocos2d::Ref* target, unsigned int id);

    // The tick (main loop); dt is ignored.
    void dispatchNotifications(float dt);

    // Records waiting in the two queues (valid or not); for tests and the
    // benchmark.
    size_t getPendingCount() const;
    size_t getObserverCount() const;

private:
    struct Record
    {
        NSNotificationObserver* observer = nullptr; // not retained: removal drops or invalidates the record first
        cocos2d::Ref* sender = nullptr;             // not retained
        NSNotificationData* data = nullptr;         // retained
        uint16_t id = 0;
        uint32_t frame = 0;
        bool valid = true;
        uint32_t sequence = 0;
    };

    NSNotificationCenter();
    ~NSNotificationCenter() override;

    void scheduleTick(); // main thread; once
    // The typed posts: a new payload filled by fill(data), posted under the
    // lock, then let go.
    template <typename Fill>
    void postNewData(cocos2d::Ref* sender, unsigned int id, void* scope, bool batch, const Fill& fill);
    void removeAll();
    // Every observer of the target, or only those of one id.
    void removeObservers(cocos2d::Ref* target, bool oneIdOnly, unsigned int id);
    void cancel(cocos2d::Ref* sender, unsigned int id, void* scope, bool currentFrameOnly);
    // The director's frame count: read directly on the main thread while a
    // director exists, else the last value the main thread saw.
    uint32_t currentFrame();

    std::vector<NSNotificationObserver*> _observers; // registration order; one reference each
    // Taken again by postNotification inside postNewData, which holds it while
    // it makes the record's data. Observer callbacks run without it, so a
    // callback may post; no other lock of ours is taken under it.
    mutable std::recursive_mutex _lock;           // guards _observers, both queues, _delivery, _nextSequence
    std::deque<Record> _frameQueue;
    std::deque<Record> _batchQueue;
    std::vector<Record> _delivery;                // the records of the tick in progress
    uint32_t _nextSequence = 0;
    bool _dispatching = false;                    // main thread only: a tick is running

    std::atomic<uint32_t> _lastSeenFrame{0};      // the director's frame count as the main thread last read it
    std::atomic<bool> _tickScheduled{false};      // set by scheduleTick, main thread only
};

} // namespace NSUI
