/*
 * Ties SDL's audio subsystem to the object that open() builds: a successful start is undone once,
 * by open() itself when the device fails to open, else by the destructor. While the device runs,
 * SDL calls callback() on its own thread, which clears the buffer and hands it to the mix
 * function. The format SDL granted, not the one asked for, is what the mix function is told and
 * what loadWav() converts to.
 */
#include "platform/AudioDevice.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace cocos2d {

namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;

} // namespace

void AudioDevice::releaseThreadState()
{
    SDL_TLSCleanup();
}

std::unique_ptr<AudioDevice> AudioDevice::open(MixFunction mix, std::string& why)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = std::string("cannot start SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->_mix = std::move(mix);
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = kFrequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kBufferFrames;
    wanted.callback = &AudioDevice::callback;
    // SDL keeps this raw address for every callback, so the object must stay where it is until the
    // device is closed.
    wanted.userdata = device.get();
    SDL_AudioSpec obtained;
    // Sixteen-bit samples always (SDL converts); rate and channels as the device likes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    // _device is still 0 here, so the destructor skips its own quit and the subsystem is released
    // only once.
    if (id == 0) {
        why = std::string("cannot open the audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->_device = id;
    // The device opens paused, so the format is in place before the first callback reads it.
    device->_format.frequency = obtained.freq;
    device->_format.channels = obtained.channels;
    return device;
}

void AudioDevice::setPaused(bool paused)
{
    SDL_PauseAudioDevice(_device, paused ? 1 : 0);
}

AudioDevice::~AudioDevice()
{
    if (_device != 0) {
        // Returns once the audio thread has stopped calling back.
        SDL_CloseAudioDevice(_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::callback(void* self, uint8_t* stream, int length)
{
    auto* device = static_cast<AudioDevice*>(self);
    std::memset(stream, 0, static_cast<size_t>(length));
    if (device->_mix) {
        // SDL counts bytes, the mix function samples: 4096 bytes are 2048 samples, or 1024 stereo
        // frames.
        device->_mix(reinterpret_cast<int16_t*>(stream), length / static_cast<int>(sizeof(int16_t)),
                     device->_format.channels);
    }
}

bool AudioDevice::loadWav(const std::string& path, std::vector<int16_t>& samples, std::string& why) const
{
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &spec, &buffer, &length) == nullptr) {
        why = SDL_GetError();
        return false;
    }
    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                          static_cast<Uint8>(_format.channels), _format.frequency) < 0) {
        why = std::string("cannot convert its samples: ") + SDL_GetError();
        SDL_FreeWAV(buffer);
        return false;
    }
    // SDL converts in place, so the buffer needs room for the largest stage, len_mult times the
    // input.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(convert.len_mult > 0 ? convert.len_mult : 1));
    std::memcpy(work.data(), buffer, length);
    SDL_FreeWAV(buffer);
    convert.buf = work.data();
    convert.len = static_cast<int>(length);
    if (convert.needed && SDL_ConvertAudio(&convert) != 0) {
        why = std::string("cannot convert its samples: ") + SDL_GetError();
        return false;
    }
    // len_cvt is filled in by the conversion; without one the loaded length stands.
    const int bytes = convert.needed ? convert.len_cvt : static_cast<int>(length);
    samples.resize(static_cast<size_t>(bytes) / sizeof(int16_t));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(int16_t));
    return true;
}

} // namespace cocos2d
