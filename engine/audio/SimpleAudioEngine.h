// SimpleAudioEngine: short sound effects (the capture's "ding"). Effects are
// WAV files found on the search paths, converted once to the output's format
// and kept until end(); playing one adds a voice to a small mixer, so
// effects may overlap.
//
// When no audio device opens (no sound card, a failing driver), the first
// call logs why and every call after it does nothing.
//
// Opening the device can take a tenth of a second (a driver probing for
// hardware), so preloadEffect hands the opening and the decoding to a
// worker and returns at once: the launch does not wait for sound. Every
// other call first waits for that worker, so the first play still finds
// its effect.
//
// A process-wide singleton made by getInstance() and destroyed by end().
// Every call belongs to the main thread; the preloads run on their worker
// (which alone touches the device and the effects until it is joined); the
// mixer runs on the audio device's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cocos2d {
class AudioDevice;
}

namespace CocosDenshion {

class SimpleAudioEngine
{
public:
    static SimpleAudioEngine* getInstance();
    // Stops every voice, closes the device and frees the effects.
    static void end();

    // Loads and converts the effect on the preload worker, so its first
    // play starts at once; returns without waiting for the device.
    void preloadEffect(const char* filePath);
    // Plays the effect (loading it first when needed); its voice id, 0 when
    // nothing plays. gain 0..1; pan -1 (left) .. 1 (right) on a stereo
    // output; pitch is kept for callers and must be 1.
    unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);
    void stopEffect(unsigned int soundId);
    void stopAllEffects();
    void unloadEffect(const char* filePath);

    // Voices playing now.
    size_t getPlayingCount() const;
    // Waits for the preloads.
    bool hasDevice();

private:
    using Samples = std::vector<int16_t>;
    struct Voice
    {
        unsigned int id;
        std::shared_ptr<const Samples> samples;
        size_t position;
        bool loop;
        float leftGain;
        float rightGain;
    };

    SimpleAudioEngine();
    ~SimpleAudioEngine();
    bool openDevice();
    std::shared_ptr<const Samples> effectFor(const char* filePath);
    // The effect at a resolved path, loaded and kept on first use.
    std::shared_ptr<const Samples> effectAt(const std::string& fullPath);
    // On the preload worker: loads the queued paths until none is left.
    void preloadQueued();
    // Main thread: joins the preload worker, if one runs.
    void finishPreloads();
    // On the audio thread.
    void mix(int16_t* out, int count, int channels);
    // Main thread: pauses the device once no effect plays (the mix asks for
    // it from the audio thread when the last one ends).
    void pauseIfSilent();

    std::unique_ptr<cocos2d::AudioDevice> _device;
    bool _deviceTried = false;
    // Main thread only: converted effects by full path.
    std::unordered_map<std::string, std::shared_ptr<const Samples>> _effects;
    unsigned int _nextVoiceId = 1;

    std::thread _preloader;
    std::mutex _preloadMutex; // guards _preloadQueue and _preloading
    std::deque<std::string> _preloadQueue;
    bool _preloading = false;

    mutable std::mutex _voicesMutex; // guards _voices and _mixBuffer
    std::vector<Voice> _voices;
    std::vector<int32_t> _mixBuffer;
};

} // namespace CocosDenshion
