/*
 * Controls the capture volume of one ALSA card through the simple mixer interface. open() attaches
 * a mixer to hw:<card>, picks the recording element and caches its volume range and name. set()
 * clamps a value into that range and writes it to all channels; get() reads the front-left
 * channel. close() resets every cached field, so set() returns false and get() returns -1 until
 * open() succeeds again.
 */
#include "lumo_capture_volume.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "alsa_log.h"
#include "lumo_log.h"

namespace {

// The element that records: "Capture" when present, else the first with a capture volume.
snd_mixer_elem_t* find_capture_element(snd_mixer_t* mixer) {
    // Keeps the first usable element as a fallback while the scan looks for one named exactly
    // "Capture".
    snd_mixer_elem_t* first = nullptr;
    for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer); element != nullptr;
         element = snd_mixer_elem_next(element)) {
        if (!snd_mixer_selem_is_active(element) || !snd_mixer_selem_has_capture_volume(element)) {
            continue;
        }
        if (std::string(snd_mixer_selem_get_name(element)) == "Capture")
            return element;
        if (first == nullptr)
            first = element;
    }
    return first;
}

}  // namespace

lumo_capture_volume::~lumo_capture_volume() {
    close();
}

bool lumo_capture_volume::open(int card) {
    route_alsa_errors_to_log();
    // Releases any mixer left from an earlier open.
    close();
    const std::string name = "hw:" + std::to_string(card);
    // Each step runs only while the previous one returned 0, so the first negative code is the one
    // logged.
    int result = snd_mixer_open(&mixer_, 0);
    if (result == 0)
        result = snd_mixer_attach(mixer_, name.c_str());
    if (result == 0)
        result = snd_mixer_selem_register(mixer_, nullptr, nullptr);
    if (result == 0)
        result = snd_mixer_load(mixer_);
    if (result < 0) {
        debug_info("ALSA mixer %s: %s", name.c_str(), snd_strerror(result));
        // Frees a mixer that was only partly set up.
        close();
        return false;
    }
    element_ = find_capture_element(mixer_);
    if (element_ == nullptr) {
        debug_info("ALSA mixer %s has no capture volume", name.c_str());
        close();
        return false;
    }
    snd_mixer_selem_get_capture_volume_range(element_, &minimum_, &maximum_);
    element_name_ = snd_mixer_selem_get_name(element_);
    return true;
}

void lumo_capture_volume::close() {
    if (mixer_ != nullptr)
        snd_mixer_close(mixer_);
    mixer_ = nullptr;
    element_ = nullptr;
    minimum_ = maximum_ = 0;
    element_name_.clear();
}

bool lumo_capture_volume::set(long value) {
    if (element_ == nullptr)
        return false;
    const int result =
        snd_mixer_selem_set_capture_volume_all(element_, std::clamp(value, minimum_, maximum_));
    if (result < 0)
        debug_info("ALSA capture volume set failed: %s", snd_strerror(result));
    return result == 0;
}

long lumo_capture_volume::get() const {
    if (element_ == nullptr)
        return -1;
    long value = 0;
    const int result =
        snd_mixer_selem_get_capture_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &value);
    if (result < 0) {
        debug_info("ALSA capture volume get failed: %s", snd_strerror(result));
        return -1;
    }
    return value;
}
