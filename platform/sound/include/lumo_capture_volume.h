// Capture volume of a sound card: the ALSA simple-mixer control that records ("Capture", else the
// first element with a capture volume).
#pragma once

#include <string>

struct _snd_mixer;
struct _snd_mixer_elem;

// Not thread-safe: the owner serialises its calls.
class lumo_capture_volume {
public:
    lumo_capture_volume() = default;
    ~lumo_capture_volume();
    lumo_capture_volume(const lumo_capture_volume&) = delete;
    lumo_capture_volume& operator=(const lumo_capture_volume&) = delete;

    // Opens the mixer of ALSA card `card` and finds its capture volume element. False, logged,
    // when the card has no mixer or no capture volume.
    bool open(int card);
    void close();
    bool is_open() const { return element_ != nullptr; }

    long minimum() const { return minimum_; }
    long maximum() const { return maximum_; }
    int steps() const { return static_cast<int>(maximum_ - minimum_ + 1); }
    std::string element_name() const { return element_name_; }

    // Sets all channels to `value` (clamped to minimum..maximum). False, logged, on failure.
    bool set(long value);
    // The first channel's volume; -1, logged, on failure.
    long get() const;

private:
    _snd_mixer* mixer_ = nullptr;
    _snd_mixer_elem* element_ = nullptr;
    long minimum_ = 0;
    long maximum_ = 0;
    std::string element_name_;
};
