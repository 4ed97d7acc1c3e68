/*
 * Lists the display names of ALSA playback PCMs from the device name hints, then appends "Null
 * Output" last, so the list is never empty, even when the hint query fails.
 */
#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "alsa_log.h"
#include "lumo_sound_playback.h"

namespace {

// The first line of a hint's description, else its name; empty for capture-only PCMs.
std::string playback_name(void* hint) {
    std::string name;
    char* io = snd_device_name_get_hint(hint, "IOID");
    char* description = snd_device_name_get_hint(hint, "DESC");
    char* pcm = snd_device_name_get_hint(hint, "NAME");
    // A hint with no IOID means the PCM works in both directions, so it counts as playback.
    const bool playback = io == nullptr || std::string(io) == "Output";
    // Only the description's first line is kept.
    if (playback && description != nullptr)
        name = std::string(description).substr(0, std::string(description).find('\n'));
    else if (playback && pcm != nullptr)
        name = pcm;
    // The hint strings are heap allocated and freed here, and free of a null pointer does nothing.
    free(io);
    free(description);
    free(pcm);
    return name;
}

}  // namespace

std::vector<std::string> lumo_sound_list_playback_devices() {
    route_alsa_errors_to_log();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
        for (void** hint = hints; *hint != nullptr; ++hint) {
            std::string name = playback_name(*hint);
            if (!name.empty())
                names.push_back(std::move(name));
        }
        snd_device_name_free_hint(hints);
    }
    names.push_back("Null Output");
    return names;
}
