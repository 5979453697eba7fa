#include "NSNotificationCenter.h"

#include "NSMainLoop.h"
#include "NotificationIds.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

namespace NSUI {

namespace {

// Records keep an id in 16 bits; a larger one would alias a smaller one.
constexpr unsigned int kIdLimit = 1u << 16;

std::mutex s_instanceMutex; // guards the creation and destruction of s_instance
std::atomic<NSNotificationCenter*> s_instance{nullptr};

// The engine's main loop runs on the process's first thread, whose thread id
// equals the process id. Asked once per thread: posts are frequent.
bool isMainThread()
{
    thread_local const bool isMain = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
    return isMain;
}

void releaseAll(std::vector<NSNotificationData*>& datas)
{
    for (NSNotificationData* data : datas) {
        data->release();
    }
    datas.clear();
}

} // namespace

NSNotificationCenter* NSNotificationCenter::getInstance()
{
    NSNotificationCenter* center = s_instance.load(std::memory_order_acquire);
    if (center == nullptr) {
        std::lock_guard<std::mutex> guard(s_instanceMutex);
        center = s_instance.load(std::memory_order_acquire);
        if (center == nullptr) {
            // The creation reference is the one kept for the process.
            center = new NSNotificationCenter();
            s_instance.store(center, std::memory_order_release);
        }
    }
    // A centre first made by a worker hands its scheduling to the main loop,
    // and that hand-back is lost when no director runs then or its director
    // goes before running it (a worker finishing during exit or between
    // tests). Such a centre would hold every post for ever: the main loop's
    // next use schedules the tick.
    if (!center->_tickScheduled.load(std::memory_order_acquire) && isMainThread() &&
        cocos2d::Director::getInstanceIfExists() != nullptr) {
        center->scheduleTick();
    }
    return center;
}

NSNotificationCenter* NSNotificationCenter::getInstanceIfExists()
{
    return s_instance.load(std::memory_order_acquire);
}

void NSNotificationCenter::destroyInstance()
{
    NSNotificationCenter* center = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_instanceMutex);
        center = s_instance.exchange(nullptr);
    }
    CC_SAFE_RELEASE(center);
}

NSNotificationCenter::NSNotificationCenter()
{
    if (isMainThread()) {
        scheduleTick();
    } else {
        NSMainLoop::handBack(this, [this]() { scheduleTick(); });
    }
}

NSNotificationCenter::~NSNotificationCenter()
{
    // At exit the director may be gone already, and its scheduler with our tick.
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->unschedule(kScheduleKey, this);
    }
    NSMainLoop::dropHandBacks(this);
    removeAll();
}

void NSNotificationCenter::scheduleTick()
{
    if (_tickScheduled.load(std::memory_order_acquire)) {
        return; // by the main loop's getInstance before the hand-back ran
    }
    _tickScheduled.store(true, std::memory_order_release);
    cocos2d::Director* director = cocos2d::Director::getInstance();
    _lastSeenFrame.store(director->getTotalFrames(), std::memory_order_relaxed);
    director->getScheduler()->schedule([this](float dt) { dispatchNotifications(dt); }, this, 0.0f,
                                       cocos2d::CC_REPEAT_FOREVER, kFirstDeliveryDelaySeconds, false, kScheduleKey);
}

uint32_t NSNotificationCenter::currentFrame()
{
    // A post during exit, after the director has gone, must not make one.
    cocos2d::Director* director = isMainThread() ? cocos2d::Director::getInstanceIfExists() : nullptr;
    if (director != nullptr) {
        const uint32_t frame = director->getTotalFrames();
        _lastSeenFrame.store(frame, std::memory_order_relaxed);
        return frame;
    }
    return _lastSeenFrame.load(std::memory_order_relaxed);
}

void NSNotificationCenter::addObserver(cocos2d::Ref* target, void* scope, const NSNotificationCallback& callback,
                                       unsigned int id)
{
    if (target == nullptr) {
        cocos2d::log("NSNotificationCenter::addObserver: id %u refused: the target is null", id);
        return;
    }
    if (id >= kIdLimit) {
        cocos2d::log("NSNotificationCenter::addObserver: id %u refused: ids must be below %u", id, kIdLimit);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (hasObserver(id, scope, target)) {
        return;
    }
    // The list takes the creation reference.
    _observers.push_back(new NSNotificationObserver(target, scope, callback, id, nullptr));
}

bool NSNotificationCenter::hasObserver(unsigned int id, void* scope, cocos2d::Ref* target) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    for (const NSNotificationObserver* observer : _observers) {
        if (observer->getId() == id && observer->getSenderFilter() == nullptr && observer->getScope() == scope &&
            observer->getTarget() == target) {
            return true;
        }
    }
    return false;
}

void NSNotificationCenter::removeAllObservers(cocos2d::Ref* target)
{
    removeObservers(target, false, 0);
}

void NSNotificationCenter::removeObserver(unsigned int id, cocos2d::Ref* target)
{
    removeObservers(target, true, id);
}

void NSNotificationCenter::removeObservers(cocos2d::Ref* target, bool oneIdOnly, unsigned int id)
{
    std::vector<NSNotificationObserver*> removed;
    std::vector<NSNotificationData*> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        std::vector<NSNotificationObserver*> kept;
        kept.reserve(_observers.size());
        for (NSNotificationObserver* observer : _observers) {
            if (observer->getTarget() == target && (!oneIdOnly || observer->getId() == id)) {
                removed.push_back(observer);
            } else {
                kept.push_back(observer);
            }
        }
        if (removed.empty()) {
            return;
        }
        auto isRemoved = [&removed](const NSNotificationObserver* observer) {
            return std::find(removed.begin(), removed.end(), observer) != removed.end();
        };
        for (std::deque<Record>* queue : {&_frameQueue, &_batchQueue}) {
            auto end = std::stable_partition(queue->begin(), queue->end(),
                                             [&](const Record& record) { return !isRemoved(record.observer); });
            for (auto it = end; it != queue->end(); ++it) {
                if (it->data != nullptr) {
                    dropped.push_back(it->data);
                }
            }
            queue->erase(end, queue->end());
        }
        // The tick in progress still holds their records: it checks valid
        // before it looks at an observer, so these are never touched again.
        for (Record& record : _delivery) {
            if (record.valid && isRemoved(record.observer)) {
                record.valid = false;
            }
        }
        _observers.swap(kept);
    }
    // Outside the lock: a payload's or a callback's destructor may take
    // locks that are ordered before ours.
    releaseAll(dropped);
    for (NSNotificationObserver* observer : removed) {
        observer->release();
    }
}

void NSNotificationCenter::removeAll()
{
    std::vector<NSNotificationObserver*> removed;
    std::vector<NSNotificationData*> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        removed.swap(_observers);
        for (std::deque<Record>* queue : {&_frameQueue, &_batchQueue}) {
            for (const Record& record : *queue) {
                if (record.data != nullptr) {
                    dropped.push_back(record.data);
                }
            }
            queue->clear();
        }
        for (Record& record : _delivery) {
            record.valid = false;
        }
    }
    releaseAll(dropped);
    for (NSNotificationObserver* observer : removed) {
        observer->release();
    }
}

void NSNotificationCenter::postNotification(cocos2d::Ref* sender, unsigned int id, NSNotificationData* data,
                                            void* scope, bool batch)
{
    CC_SAFE_RETAIN(data);
    bool queued = false;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        const uint32_t frame = currentFrame();
        std::deque<Record>& queue = batch ? _batchQueue : _frameQueue;
        for (NSNotificationObserver* observer : _observers) {
            if (!observer->matches(sender, id, scope)) {
                continue;
            }
            Record record;
            record.observer = observer;
            record.sender = sender;
            record.data = data;
            record.id = static_cast<uint16_t>(id);
            record.frame = frame;
            record.valid = true;
            record.sequence = _nextSequence++;
            CC_SAFE_RETAIN(data);
            queue.push_back(record);
            queued = true;
        }
    }
    if (queued) {
        // A resting main loop must turn to deliver it.
        cocos2d::Director::requestUpdate();
    }
    CC_SAFE_RELEASE(data);
}

template <typename Fill>
void NSNotificationCenter::postNewData(cocos2d::Ref* sender, unsigned int id, void* scope, bool batch,
                                       const Fill& fill)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto* data = new NSNotificationData();
    fill(data);
    postNotification(sender, id, data, scope, batch);
    data->release();
}

void NSNotificationCenter::postIntNotification(cocos2d::Ref* sender, unsigned int id, int value, void* scope,
                                               bool batch)
{
    postNewData(sender, id, scope, batch, [value](NSNotificationData* data) { data->setIntValue(value); });
}

void NSNotificationCenter::postFloatNotification(cocos2d::Ref* sender, unsigned int id, float value, void* scope,
                                                 bool batch)
{
    postNewData(sender, id, scope, batch, [value](NSNotificationData* data) { data->setFloatValue(value); });
}

void NSNotificationCenter::postStringNotification(cocos2d::Ref* sender, unsigned int id, const std::string& text,
                                                  void* scope, bool batch)
{
    postNewData(sender, id, scope, batch, [&text](NSNotificationData* data) { data->setStringValue(text); });
}

void NSNotificationCenter::postBroadcast(void* ignoredSender, unsigned int id, unsigned int value,
                                         void* ignoredScope, bool batch)
{
    postBroadcast(id, value, batch);
}

void NSNotificationCenter::postBroadcast(unsigned int id, unsigned int value, bool batch)
{
    postNewData(nullptr, id, nullptr, batch, [value](NSNotificationData* data) { data->setUintValue(value); });
}

void NSNotificationCenter::postIndexReady(cocos2d::Ref* sender, unsigned int ignoredId, int index, void* scope)
{
    postNewData(sender, CMD_SLICE_LOADED, scope, true, [index](NSNotificationData* data) { data->setIndexValue(index); });
}

void NSNotificationCenter::cancelPendingInFrame(cocos2d::Ref* sender, unsigned int id, void* scope)
{
    cancel(sender, id, scope, true);
}

void NSNotificationCenter::cancelPending(cocos2d::Ref* sender, unsigned int id, void* scope)
{
    cancel(sender, id, scope, false);
}

void NSNotificationCenter::cancel(cocos2d::Ref* sender, unsigned int id, void* scope, bool currentFrameOnly)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const uint32_t frame = currentFrame();
    auto clear = [&](Record& record) {
        // valid first: an invalid record of the running tick may point at an
        // observer that is gone. The id is compared whole, so an id of 65536
        // or more matches nothing rather than its low 16 bits.
        if (record.valid && record.sender == sender && record.id == id &&
            record.observer->getScope() == scope && (!currentFrameOnly || record.frame == frame)) {
            record.valid = false;
        }
    };
    std::for_each(_frameQueue.begin(), _frameQueue.end(), clear);
    std::for_each(_batchQueue.begin(), _batchQueue.end(), clear);
    std::for_each(_delivery.begin(), _delivery.end(), clear);
}

void NSNotificationCenter::cancelPendingForTarget(cocos2d::Ref* target)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto clear = [target](Record& record) {
        if (record.valid && record.observer->getTarget() == target) {
            record.valid = false;
        }
    };
    std::for_each(_frameQueue.begin(), _frameQueue.end(), clear);
    std::for_each(_batchQueue.begin(), _batchQueue.end(), clear);
    std::for_each(_delivery.begin(), _delivery.end(), clear);
}

std::vector<NSNotificationData*> NSNotificationCenter::takePending(cocos2d::Ref* target, unsigned int id)
{
    std::vector<std::pair<uint32_t, NSNotificationData*>> taken;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        auto take = [&](Record& record) {
            if (record.valid && record.id == id && record.observer->getTarget() == target) {
                record.valid = false; // its own reference goes with the queue as usual
                if (record.data != nullptr) {
                    record.data->retain();
                    taken.emplace_back(record.sequence, record.data);
                }
            }
        };
        std::for_each(_delivery.begin(), _delivery.end(), take);
        std::for_each(_frameQueue.begin(), _frameQueue.end(), take);
        std::for_each(_batchQueue.begin(), _batchQueue.end(), take);
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NSNotificationData*> out;
    out.reserve(taken.size());
    for (const auto& entry : taken) {
        out.push_back(entry.second);
    }
    return out;
}

void NSNotificationCenter::dispatchNotifications(float dt)
{
    if (_dispatching) {
        cocos2d::log("NSNotificationCenter::dispatchNotifications: skipped a nested call from inside a callback");
        return;
    }
    _dispatching = true;
    std::vector<NSNotificationData*> dropped;
    size_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        currentFrame();
        _delivery.clear();
        // Cancelled frame-queue records do not use up this frame's turn.
        auto end = std::stable_partition(_frameQueue.begin(), _frameQueue.end(),
                                         [](const Record& record) { return record.valid; });
        for (auto it = end; it != _frameQueue.end(); ++it) {
            if (it->data != nullptr) {
                dropped.push_back(it->data);
            }
        }
        _frameQueue.erase(end, _frameQueue.end());

        // The batch queue is already in sequence order: it only ever grows at
        // the back and removal keeps the order. The one frame record goes to
        // its place by sequence.
        _delivery.reserve(_batchQueue.size() + 1);
        _delivery.assign(_batchQueue.begin(), _batchQueue.end());
        _batchQueue.clear();
        if (!_frameQueue.empty()) {
            const Record& first = _frameQueue.front();
            auto at = std::upper_bound(_delivery.begin(), _delivery.end(), first.sequence,
                                       [](uint32_t sequence, const Record& record) { return sequence < record.sequence; });
            _delivery.insert(at, first);
            _frameQueue.pop_front();
        }
        if (!_frameQueue.empty()) {
            // One record a turn: the rest need the turns to come.
            cocos2d::Director::requestUpdate();
        }
        count = _delivery.size();
    }
    releaseAll(dropped);

    for (size_t i = 0; i < count; ++i) {
        NSNotificationObserver* observer = nullptr;
        cocos2d::Ref* sender = nullptr;
        NSNotificationData* data = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(_lock);
            Record& record = _delivery[i];
            if (record.observer == nullptr || !record.valid) {
                continue;
            }
            record.valid = false;
            observer = record.observer;
            sender = record.sender;
            data = record.data;
            // Kept alive across its call: a callback may remove its own
            // observer, which would otherwise free the callback running now.
            observer->retain();
        }
        const NSNotificationCallback& callback = observer->getCallback();
        if (callback) {
            callback(sender, observer->getId(), data);
        }
        observer->release();
    }

    std::vector<Record> delivered;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        delivered.swap(_delivery);
    }
    for (const Record& record : delivered) {
        if (record.data != nullptr) {
            record.data->release();
        }
    }
    _dispatching = false;
}

size_t NSNotificationCenter::getPendingCount() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _frameQueue.size() + _batchQueue.size();
}

size_t NSNotificationCenter::getObserverCount() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _observers.size();
}

} // namespace NSUI
