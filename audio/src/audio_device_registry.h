// The process-wide list of capture devices.
#pragma once

#include <string>
#include <vector>

#include "lumo_sound_capture.h"
#include "lumo_thread.h"

namespace MFX::Audio {

// One capture device; its index is the device id of mfx_audio_stream_set_line_in_dev_id.
struct CaptureDeviceEntry {
    int index = 0;
    lumo_capture_device_info device;
    // The sound card whose mixer carries this device's capture volume; -1 when it has none.
    int mixer_card = -1;
};

// Created on first use and shared by every engine object; every access holds its mutex.
class AudioDeviceRegistry {
public:
    static AudioDeviceRegistry& instance();

    // Rebuilds the list: the ALSA capture devices, then the WAV-file microphone and the silent
    // device.
    void refresh();
    std::vector<std::string> names();
    // The entry with this index; false when there is none.
    bool lookup(int index, CaptureDeviceEntry& entry);

private:
    AudioDeviceRegistry() = default;
    lumo_thread_mutex mutex_;
    std::vector<CaptureDeviceEntry> entries_;
};

}  // namespace MFX::Audio
