/*
 * Keeps the process-wide capture device list. refresh rebuilds the list from the platform
 * enumeration and numbers each entry by its position; names and lookup read the list, and every
 * access holds the one mutex.
 */
#include "audio_device_registry.h"

#include "lumo_log.h"

namespace MFX::Audio {

AudioDeviceRegistry& AudioDeviceRegistry::instance() {
    static AudioDeviceRegistry registry;
    return registry;
}

void AudioDeviceRegistry::refresh() {
    auto devices = lumo_sound_list_capture_devices();
    if (devices.front().kind != lumo_capture_kind::alsa)
        debug_info("system hasn't line in dev.\n");
    // The enumeration runs before the lock is taken, so the lock covers only the rebuild.
    lumo_mutex guard(mutex_);
    entries_.clear();
    for (auto& device : devices) {
        // The card is read before the device is moved into the entry.
        const int card = device.alsa_card;
        entries_.push_back({static_cast<int>(entries_.size()), std::move(device), card});
    }
}

std::vector<std::string> AudioDeviceRegistry::names() {
    lumo_mutex guard(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry.device.name);
    return names;
}

bool AudioDeviceRegistry::lookup(int index, CaptureDeviceEntry& entry) {
    lumo_mutex guard(mutex_);
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return false;
    entry = entries_[index];
    return true;
}

}  // namespace MFX::Audio
