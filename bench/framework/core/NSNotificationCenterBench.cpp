// What a post and a tick of the notification centre cost, beside a plain
// mutex-and-vector queue that carries the same payload: the baseline shows
// what the centre's observer scan, sequence numbers and two queues add.
//
// 50 observers on 50 ids; each post matches one of them, as a typical post
// of the application does. Posting threads never stop for the main loop, so
// the first benchmark thread stands in for it and drains every 1024 posts.
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"

#include "base/Director.h"
#include "base/Ref.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned int kFirstId = 5000;
constexpr int kObservers = 50;
constexpr int kDrainEvery = 1024;
constexpr int kTickRecords = 1000;

std::atomic<long> s_heard{0};

class Listener : public cocos2d::Ref
{
};

std::vector<Listener*> s_listeners;

void addListeners(NSUI::NSNotificationCenter* center)
{
    for (int i = 0; i < kObservers; ++i) {
        auto* listener = new Listener();
        s_listeners.push_back(listener);
        center->addObserver(
            listener, nullptr, [](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++s_heard; },
            kFirstId + static_cast<unsigned int>(i));
    }
}

void tearDownCenter()
{
    NSUI::NSNotificationCenter::destroyInstance();
    for (Listener* listener : s_listeners) {
        listener->release();
    }
    s_listeners.clear();
    cocos2d::Director::destroyInstance();
}

// The baseline: one mutex, one vector, the same payload reference per item.
struct PlainQueue
{
    struct Item
    {
        cocos2d::Ref* sender;
        unsigned int id;
        NSUI::NSNotificationData* data;
    };
    std::mutex mutex; // guards items
    std::vector<Item> items;
    std::function<void(cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*)> callback =
        [](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++s_heard; };

    void post(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
    {
        data->retain();
        std::lock_guard<std::mutex> guard(mutex);
        items.push_back({sender, id, data});
    }
    void drain()
    {
        std::vector<Item> taken;
        {
            std::lock_guard<std::mutex> guard(mutex);
            taken.swap(items);
        }
        for (const Item& item : taken) {
            callback(item.sender, item.id, item.data);
            item.data->release();
        }
    }
};

PlainQueue* s_plain = nullptr;

void BM_CenterPost(benchmark::State& state)
{
    // Thread 0 is the benchmark's calling thread, the process's main thread.
    auto* center = NSUI::NSNotificationCenter::getInstance();
    if (state.thread_index() == 0) {
        addListeners(center);
    }
    const unsigned int id = kFirstId + static_cast<unsigned int>(state.thread_index() % kObservers);
    long posts = 0;
    for (auto _ : state) {
        center->postIntNotification(nullptr, id, 1, nullptr, true);
        if (state.thread_index() == 0 && ++posts % kDrainEvery == 0) {
            center->dispatchNotifications(0);
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        center->dispatchNotifications(0);
        tearDownCenter();
    }
}
BENCHMARK(BM_CenterPost)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_PlainQueuePost(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        s_plain = new PlainQueue();
    }
    long posts = 0;
    const unsigned int id = kFirstId + static_cast<unsigned int>(state.thread_index() % kObservers);
    for (auto _ : state) {
        // The same work as postIntNotification: a payload made and dropped.
        auto* data = new NSUI::NSNotificationData();
        data->setIntValue(1);
        s_plain->post(nullptr, id, data);
        data->release();
        if (state.thread_index() == 0 && ++posts % kDrainEvery == 0) {
            s_plain->drain();
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        s_plain->drain();
        delete s_plain;
        s_plain = nullptr;
    }
}
BENCHMARK(BM_PlainQueuePost)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_CenterTick1000BatchRecords(benchmark::State& state)
{
    auto* center = NSUI::NSNotificationCenter::getInstance();
    addListeners(center);
    auto* data = new NSUI::NSNotificationData();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTickRecords; ++i) {
            center->postNotification(nullptr, kFirstId + static_cast<unsigned int>(i % kObservers), data, nullptr,
                                     true);
        }
        state.ResumeTiming();
        center->dispatchNotifications(0);
    }
    state.SetItemsProcessed(state.iterations() * kTickRecords);
    data->release();
    tearDownCenter();
}
BENCHMARK(BM_CenterTick1000BatchRecords);

void BM_PlainQueueDrain1000(benchmark::State& state)
{
    PlainQueue queue;
    auto* data = new NSUI::NSNotificationData();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTickRecords; ++i) {
            queue.post(nullptr, kFirstId + static_cast<unsigned int>(i % kObservers), data);
        }
        state.ResumeTiming();
        queue.drain();
    }
    state.SetItemsProcessed(state.iterations() * kTickRecords);
    data->release();
}
BENCHMARK(BM_PlainQueueDrain1000);

} // namespace
