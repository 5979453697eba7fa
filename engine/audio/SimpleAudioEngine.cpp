/*
 * Turns each accepted playEffect call into a Voice, a read position over shared converted samples,
 * and adds the voices together in mix() whenever the device asks for a buffer. preloadEffect
 * queues full paths for one worker thread, which opens the device and fills _effects. playEffect,
 * unloadEffect and hasDevice join that worker before they touch either, which is why neither has a
 * lock. The voices are shared with the audio thread under _voicesMutex. The device is paused when
 * the voices run out and resumed by the next play.
 */
#include "audio/SimpleAudioEngine.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/AudioDevice.h"
#include "platform/FileUtils.h"

#include <algorithm>

using cocos2d::log;

namespace CocosDenshion {

namespace {

// Main thread only.
SimpleAudioEngine* s_instance = nullptr;

} // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new SimpleAudioEngine();
    }
    return s_instance;
}

void SimpleAudioEngine::end()
{
    delete s_instance;
    s_instance = nullptr;
}

SimpleAudioEngine::SimpleAudioEngine() = default;

SimpleAudioEngine::~SimpleAudioEngine()
{
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // ends the program.
    finishPreloads();
    // Closing waits for the audio thread, which then no longer mixes.
    _device.reset();
    // mix() may have queued a pauseIfSilent() that has not run yet. It is removed after the device
    // is closed, when no mix can queue another, so it never runs on a deleted engine.
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->removeFunctionInCocosThread(this);
    }
}

void SimpleAudioEngine::pauseIfSilent()
{
    // Counts again rather than relying on the mix's finding: an effect started after the mix
    // queued this call must keep the device running.
    if (_device && getPlayingCount() == 0) {
        _device->setPaused(true);
    }
}

void SimpleAudioEngine::finishPreloads()
{
    if (_preloader.joinable()) {
        _preloader.join();
    }
}

bool SimpleAudioEngine::hasDevice()
{
    finishPreloads();
    return _device != nullptr;
}

bool SimpleAudioEngine::openDevice()
{
    if (_deviceTried) {
        return _device != nullptr;
    }
    // Set before the attempt, so a failure is remembered too and the device is not probed again at
    // each play. The two members have no lock: the caller is the worker, or the main thread after
    // joining it.
    _deviceTried = true;
    std::string why;
    _device = cocos2d::AudioDevice::open([this](int16_t* out, int count, int channels) { mix(out, count, channels); }, why);
    if (!_device) {
        log("SimpleAudioEngine: no sound: %s", why.c_str());
    }
    return _device != nullptr;
}

std::shared_ptr<const SimpleAudioEngine::Samples> SimpleAudioEngine::effectFor(const char* filePath)
{
    finishPreloads();
    if (filePath == nullptr || filePath[0] == '\0') {
        log("SimpleAudioEngine: no effect file named");
        return nullptr;
    }
    if (!openDevice()) {
        return nullptr;
    }
    const std::string fullPath = cocos2d::FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty()) {
        log("SimpleAudioEngine: cannot load the effect \"%s\": not found on the search paths", filePath);
        return nullptr;
    }
    return effectAt(fullPath);
}

// Needs an open device, since the device does the decoding. A failed load is not kept, so the next
// request for the same path tries the file again.
std::shared_ptr<const SimpleAudioEngine::Samples> SimpleAudioEngine::effectAt(const std::string& fullPath)
{
    auto found = _effects.find(fullPath);
    if (found != _effects.end()) {
        return found->second;
    }
    auto samples = std::make_shared<Samples>();
    std::string why;
    if (!_device->loadWav(fullPath, *samples, why)) {
        log("SimpleAudioEngine: cannot load the effect \"%s\": %s", fullPath.c_str(), why.c_str());
        return nullptr;
    }
    std::shared_ptr<const Samples> effect = std::move(samples);
    _effects.emplace(fullPath, effect);
    return effect;
}

void SimpleAudioEngine::preloadEffect(const char* filePath)
{
    if (filePath == nullptr || filePath[0] == '\0') {
        log("SimpleAudioEngine: no effect file named");
        return;
    }
    // The search paths belong to the main thread: resolved here.
    const std::string fullPath = cocos2d::FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty()) {
        log("SimpleAudioEngine: cannot load the effect \"%s\": not found on the search paths", filePath);
        return;
    }
    std::lock_guard<std::mutex> lock(_preloadMutex);
    _preloadQueue.push_back(fullPath);
    // The worker clears this flag under the same lock in which it finds the queue empty, so a path
    // pushed while the flag is set is sure to be picked up.
    if (_preloading) {
        return; // the running worker takes it
    }
    // A worker that found the queue empty has cleared the flag as its last
    // act under the lock: joining it here waits only for its exit.
    if (_preloader.joinable()) {
        _preloader.join();
    }
    _preloading = true;
    _preloader = std::thread([this] {
        preloadQueued();
        cocos2d::AudioDevice::releaseThreadState();
    });
}

void SimpleAudioEngine::preloadQueued()
{
    for (;;) {
        std::string fullPath;
        {
            std::lock_guard<std::mutex> lock(_preloadMutex);
            if (_preloadQueue.empty()) {
                _preloading = false;
                return;
            }
            fullPath = std::move(_preloadQueue.front());
            _preloadQueue.pop_front();
        }
        // Runs outside the lock, so preloadEffect can go on queueing during a slow open or decode.
        // Without a device the queue is still emptied, path by path.
        if (openDevice()) {
            effectAt(fullPath);
        }
    }
}

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain)
{
    std::shared_ptr<const Samples> samples = effectFor(filePath);
    // Empty samples must not become a voice: a looping one would be rewound to 0 in mix() and then
    // read past the end.
    if (!samples || samples->empty()) {
        return 0;
    }
    if (pitch != 1.0f) {
        log("SimpleAudioEngine: \"%s\" plays at its own pitch; pitch %g is not supported", filePath, pitch);
    }
    const float g = std::clamp(gain, 0.0f, 1.0f);
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const bool stereo = _device->getFormat().channels == 2;
    // Panning lowers the far side and leaves the near one at full gain. With gain 0.8 and pan 0.5
    // on stereo, left is 0.8 * 0.5 = 0.4 and right is 0.8 * min(1, 1.5) = 0.8.
    Voice voice{_nextVoiceId++, samples, 0, loop, g * (stereo ? std::min(1.0f, 1.0f - p) : 1.0f),
                g * (stereo ? std::min(1.0f, 1.0f + p) : 1.0f)};
    {
        std::lock_guard<std::mutex> lock(_voicesMutex);
        _voices.push_back(voice);
    }
    _device->setPaused(false);
    // Read from the local copy, because the mixer may already have changed or erased the one in
    // the list.
    return voice.id;
}

void SimpleAudioEngine::stopEffect(unsigned int soundId)
{
    {
        std::lock_guard<std::mutex> lock(_voicesMutex);
        _voices.erase(std::remove_if(_voices.begin(), _voices.end(),
                                     [soundId](const Voice& v) { return v.id == soundId; }),
                      _voices.end());
    }
    // Called after the lock's scope has ended: getPlayingCount() takes the same mutex, which is
    // not recursive. An unknown or finished id erases nothing.
    pauseIfSilent();
}

void SimpleAudioEngine::stopAllEffects()
{
    {
        std::lock_guard<std::mutex> lock(_voicesMutex);
        _voices.clear();
    }
    pauseIfSilent();
}

void SimpleAudioEngine::unloadEffect(const char* filePath)
{
    finishPreloads();
    if (filePath == nullptr) return;
    // Voices keep their samples alive until they finish.
    _effects.erase(cocos2d::FileUtils::getInstance()->fullPathForFilename(filePath));
}

size_t SimpleAudioEngine::getPlayingCount() const
{
    std::lock_guard<std::mutex> lock(_voicesMutex);
    return _voices.size();
}

void SimpleAudioEngine::mix(int16_t* out, int count, int channels)
{
    std::unique_lock<std::mutex> lock(_voicesMutex);
    if (_voices.empty()) {
        return; // the device zeroed the buffer
    }
    // The sums are 32 bits wide so that overlapping voices do not wrap; they are clipped once at
    // the end. Two samples of 30000 and 10000 give 40000, written as 32767.
    _mixBuffer.assign(static_cast<size_t>(count), 0);
    for (Voice& voice : _voices) {
        const Samples& samples = *voice.samples;
        for (int i = 0; i < count; ++i) {
            if (voice.position >= samples.size()) {
                // A voice that ends inside the buffer adds nothing to the rest of it, while a
                // looping one goes on from its start in the same buffer.
                if (!voice.loop) break;
                voice.position = 0;
            }
            // Stereo samples are interleaved, so odd indexes are the right channel. Other layouts
            // use leftGain, which playEffect sets to the plain gain unless the output is stereo.
            const float channelGain = channels == 2 && (i % 2) == 1 ? voice.rightGain : voice.leftGain;
            _mixBuffer[static_cast<size_t>(i)] += static_cast<int32_t>(samples[voice.position++] * channelGain);
        }
    }
    _voices.erase(std::remove_if(_voices.begin(), _voices.end(),
                                 [](const Voice& v) { return !v.loop && v.position >= v.samples->size(); }),
                  _voices.end());
    const bool silentNow = _voices.empty();
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(_mixBuffer[static_cast<size_t>(i)], -32768, 32767));
    }
    // Released before the director is asked, which takes a mutex of its own. As an empty list
    // returns early above, the request is made just once each time the voices run out.
    lock.unlock();
    if (silentNow) {
        // Pausing from the audio thread would wait for itself: the main loop does it.
        cocos2d::Director::performInMainLoopIfExists(this, [this] { pauseIfSilent(); });
    }
}

} // namespace CocosDenshion
