/*
 * Implements the line-in volume. Open looks the device up in the registry and opens the card's
 * capture volume when it has a mixer card; otherwise samples pass through a software gain on the
 * capture object. The range, step and volume calls each branch on whether that hardware control is
 * open. VolumeInTracker caches the range once at open and maps voice volume levels onto it.
 */
#include "line_in_control.h"

#include <algorithm>

#include "audio_device_registry.h"
#include "lumo_log.h"

namespace MFX::Audio {

bool LineInControl::open() {
    if (open_) {
        debug_info("line in device[%d] has opened.\n", device_id_);
        return false;
    }
    CaptureDeviceEntry entry;
    if (!AudioDeviceRegistry::instance().lookup(device_id_, entry)) {
        debug_info("system hasn't line in dev.\n");
        return false;
    }
    // Samples pass unchanged until a volume is set.
    software_value_ = kSoftwareMaximum;
    capture_.set_software_gain(1.0f);
    // A negative mixer card means the device has none. A failed hardware open also falls back to
    // software gain, so open still succeeds in both cases.
    if (entry.mixer_card < 0 || !hardware_.open(entry.mixer_card)) {
        // No hardware capture volume: the level becomes a gain on the captured samples.
        debug_info("line in device[%d] has no capture volume, using software gain", device_id_);
    }
    open_ = true;
    return true;
}

void LineInControl::close() {
    hardware_.close();
    open_ = false;
}

int LineInControl::steps() const {
    if (!open_)
        return -1;
    // The software range 0..65535 has 65536 distinct values.
    return hardware_.is_open() ? hardware_.steps() : kSoftwareMaximum + 1;
}

int LineInControl::minimum() const {
    if (!open_)
        return -1;
    return hardware_.is_open() ? static_cast<int>(hardware_.minimum()) : 0;
}

int LineInControl::maximum() const {
    if (!open_)
        return -1;
    return hardware_.is_open() ? static_cast<int>(hardware_.maximum()) : kSoftwareMaximum;
}

void LineInControl::set_volume(int value) {
    if (!open_) {
        debug_info("line in dev don't open.\n");
        return;
    }
    value = std::clamp(value, minimum(), maximum());
    if (hardware_.is_open()) {
        if (!hardware_.set(value)) {
            debug_info("<CVolumeIn::SetCurrentVolume> Could not set volume(%d) mmResult=%d\n",
                       value, -1);
        }
        return;
    }
    software_value_ = value;
    // The gain is value / 65535, so 32768 gives about 0.5 and 0 gives 0.0.
    capture_.set_software_gain(static_cast<float>(value) / kSoftwareMaximum);
}

int LineInControl::get_volume() const {
    if (!open_)
        return -1;
    return hardware_.is_open() ? static_cast<int>(hardware_.get()) : software_value_;
}

int voice_volume_value(unsigned level, int minimum, int maximum, float scale) {
    if (level == 0)
        return minimum;
    if (level >= 100)
        return maximum;
    // The maximum / 100.0 division is done in double and then narrowed to float. With level 50,
    // maximum 65535 and scale 1.0, this gives trunc(50 * 655.35) + 1 = 32768. With maximum 0,
    // level 50 gives 51, which LineInControl::set_volume then clamps back to 0.
    const float factor = maximum == 0 ? 1.0f : static_cast<float>(maximum / 100.0);
    return static_cast<int>(level * factor * scale) + 1;
}

bool VolumeInTracker::open() {
    if (!line_.open())
        return false;
    maximum_ = line_.maximum();
    minimum_ = line_.minimum();
    steps_ = line_.steps();
    return true;
}

void VolumeInTracker::set_volume(unsigned level) {
    if (!line_.is_open()) {
        debug_info("setVolume failed, line not open.\n");
        return;
    }
    // This uses the range cached at open, not a fresh query. A negative level passed through the
    // exported setter arrives here as a large unsigned value, which is at least 100 and so maps to
    // the maximum.
    line_.set_volume(voice_volume_value(level, minimum_, maximum_, scale_));
}

void VolumeInTracker::set_scale(float scale) {
    scale_ = std::clamp(scale, 0.0f, 1.0f);
}

}  // namespace MFX::Audio
