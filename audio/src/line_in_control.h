// The line-in volume: the capture volume of the chosen device's sound card, or a software gain
// for devices without one, and the level arithmetic of the engine's voice volume.
#pragma once

#include <atomic>

#include "lumo_capture_volume.h"
#include "mfx_frame.h"
#include "voice_capture.h"

namespace MFX::Audio {

// A recording line with a volume control.
class LineControl : public MFX::Device {
public:
    virtual bool enabled() const = 0;
    virtual int steps() const = 0;
    virtual int minimum() const = 0;
    virtual int maximum() const = 0;
    virtual void set_volume(int value) = 0;
    virtual int get_volume() const = 0;
    virtual void refresh() {}
};

// "Line IN": the ALSA capture volume of the device's card when it has one; otherwise a software
// gain on the capture device over 0..65535 (65535 = unchanged). Used from API threads only.
class LineInControl : public LineControl {
public:
    // Range of the software gain.
    static constexpr int kSoftwareMaximum = 65535;

    explicit LineInControl(VoiceCapture& capture) : capture_(capture) {}

    void set_device_id(int device_id) { device_id_ = device_id; }
    // False, logged, when already open ("line in device[%d] has opened.") or when the device is
    // not in the list.
    bool open() override;
    void close() override;
    bool is_open() const override { return open_; }
    std::string name() const override { return "Line IN"; }
    bool uses_software_gain() const { return open_ && !hardware_.is_open(); }

    bool enabled() const override { return open_; }
    int steps() const override;
    int minimum() const override;
    int maximum() const override;
    // Clamps to minimum..maximum and sets it; logged "line in dev don't open." when closed.
    void set_volume(int value) override;
    int get_volume() const override;

private:
    VoiceCapture& capture_;
    int device_id_ = -1;
    bool open_ = false;
    lumo_capture_volume hardware_;
    int software_value_ = kSoftwareMaximum;
};

// The value for a voice volume level: 0 gives the minimum, 100 or more the maximum (scale not
// applied), 1 to 99 trunc(level * factor * scale) + 1 with factor = maximum / 100 in single
// precision (1.0 when the maximum is 0).
int voice_volume_value(unsigned level, int minimum, int maximum, float scale);

// "Volume IN Tracker": owns the line control, remembers its range at open and the volume scale.
class VolumeInTracker : public MFX::Device {
public:
    explicit VolumeInTracker(VoiceCapture& capture) : line_(capture) {}

    void set_device_id(int device_id) { line_.set_device_id(device_id); }
    bool open() override;
    void close() override { line_.close(); }
    bool is_open() const override { return line_.is_open(); }
    std::string name() const override { return "Volume IN Tracker"; }

    // Sets the line volume for level (read as unsigned); logged "setVolume failed, line not
    // open." when closed.
    void set_volume(unsigned level);
    // Stores the scale clamped to 0.0..1.0.
    void set_scale(float scale);
    float scale() const { return scale_; }
    const LineInControl& line() const { return line_; }

private:
    LineInControl line_;
    int maximum_ = 0;
    int minimum_ = 0;
    int steps_ = 0;
    std::atomic<float> scale_{1.0f};
};

}  // namespace MFX::Audio
