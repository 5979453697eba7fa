// AudioDevice: the sound output through SDL audio. It opens the default
// device for 16-bit samples (SDL converts to what the hardware takes), asks a
// mix function for every buffer on SDL's audio thread, and loads WAV files
// converted once to the device's rate and channels.
//
// Owned by the audio engine. open, loadWav and the destructor belong to the
// main thread or the engine's sound preloader; the mix function runs on
// SDL's audio thread until the destructor returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {

class AudioDevice
{
public:
    // Interleaved signed 16-bit samples, channels per frame.
    struct Format
    {
        int frequency = 0;
        int channels = 0;
    };
    // Adds into `count` interleaved samples of `channels` per frame (the
    // buffer arrives silent); on the audio thread.
    using MixFunction = std::function<void(int16_t* samples, int count, int channels)>;

    // Null with SDL's reason when no device opens (no sound card, a driver
    // that fails). The device opens paused: see setPaused.
    static std::unique_ptr<AudioDevice> open(MixFunction mix, std::string& why);
    // Frees what SDL keeps for the calling thread (its error text): the last
    // step of a thread other than the main one that opened the device or
    // loaded a file, which SDL would otherwise keep until the process ends.
    static void releaseThreadState();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Main thread. A paused device asks for no buffers: SDL's audio thread
    // sleeps instead of feeding silence, so a program at rest costs nothing.
    void setPaused(bool paused);

    const Format& getFormat() const { return _format; }
    // The WAV file's samples in the device's format; false with the reason.
    bool loadWav(const std::string& path, std::vector<int16_t>& samples, std::string& why) const;

private:
    AudioDevice() = default;
    static void callback(void* self, uint8_t* stream, int length);

    uint32_t _device = 0;
    Format _format;
    MixFunction _mix; // set before the device starts, read only by the audio thread
};

} // namespace cocos2d
