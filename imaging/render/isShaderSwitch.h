// isShaderSwitch: the one process-wide switch of the GPU image path. It is on
// at start; the first frame slower than 0.3 s turns it off for the rest of
// the run, and every GPU image node falls back to the processor at its next
// draw; nodes made afterwards start on the processor.
//
// Either mode can be pinned, by the environment ("GLENARCH_IMAGE_SHADER" =
// "gpu" or "cpu", read when the switch is made or reset) or by a test, since
// a software rasteriser's first frames can take longer than 0.3 s. A pinned
// switch ignores slow frames.
//
// Owner: the process (getInstance). Main loop only.
#pragma once

namespace isImageSDK {

class isShaderSwitch
{
public:
    static constexpr float kSlowFrameSeconds = 0.3f;
    static constexpr const char* kEnvironmentKey = "GLENARCH_IMAGE_SHADER";

    enum class Mode : int
    {
        AUTOMATIC = 0, // on until the first slow frame
        PINNED_GPU = 1,
        PINNED_CPU = 2,
    };

    static isShaderSwitch* getInstance();

    bool isOn() const { return _mode == Mode::PINNED_GPU || (_mode == Mode::AUTOMATIC && _on); }
    Mode getMode() const { return _mode; }
    // Turns the switch off when the frame took longer than 0.3 s and the mode
    // is automatic; true only for the call that turned it off.
    bool reportFrameTime(float seconds);

    // Back to on, in the given mode (the environment's when it names one
    // and no mode is given).
    void reset();
    void reset(Mode mode);

private:
    isShaderSwitch();

    Mode _mode = Mode::AUTOMATIC;
    bool _on = true;
};

} // namespace isImageSDK
