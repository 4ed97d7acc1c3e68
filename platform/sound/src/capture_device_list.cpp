/*
 * Builds the capture device list by walking ALSA cards and, through each card's control interface,
 * the PCM devices that answer a capture-stream query. The WAV-file and silent entries are always
 * appended last, so the list is never empty. It also keeps the WAV microphone path under a mutex;
 * an empty setting falls back to LUMO_MIC_FILE.
 */
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <mutex>

#include "alsa_log.h"
#include "lumo_log.h"
#include "lumo_sound_capture.h"

namespace {

std::mutex mic_file_mutex;
std::string mic_file_setting;

// Appends the capture PCMs of one card.
void append_card_capture_devices(int card, std::vector<lumo_capture_device_info>& devices) {
    const std::string ctl_name = "hw:" + std::to_string(card);
    snd_ctl_t* ctl = nullptr;
    // A card whose control cannot be opened adds no entries.
    if (snd_ctl_open(&ctl, ctl_name.c_str(), 0) < 0)
        return;
    snd_ctl_card_info_t* card_info = nullptr;
    snd_pcm_info_t* pcm_info = nullptr;
    snd_ctl_card_info_alloca(&card_info);
    snd_pcm_info_alloca(&pcm_info);
    // If the card info query fails, the name falls back to "hw:N".
    const std::string card_name =
        snd_ctl_card_info(ctl, card_info) == 0 ? snd_ctl_card_info_get_name(card_info) : ctl_name;
    int device = -1;
    // Starting at -1 asks for the first device; -1 comes back when none are left.
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_set_device(pcm_info, device);
        snd_pcm_info_set_subdevice(pcm_info, 0);
        snd_pcm_info_set_stream(pcm_info, SND_PCM_STREAM_CAPTURE);
        // A device that gives no capture info for subdevice 0 is skipped.
        if (snd_ctl_pcm_info(ctl, pcm_info) < 0)
            continue;
        lumo_capture_device_info info;
        info.kind = lumo_capture_kind::alsa;
        info.name = card_name + ": " + snd_pcm_info_get_name(pcm_info);
        // plughw routes through ALSA's plug layer so the requested format can be set; card 1,
        // device 0 gives "plughw:1,0".
        info.alsa_pcm = "plughw:" + std::to_string(card) + "," + std::to_string(device);
        info.alsa_card = card;
        devices.push_back(std::move(info));
    }
    snd_ctl_close(ctl);
}

}  // namespace

std::vector<lumo_capture_device_info> lumo_sound_list_capture_devices() {
    route_alsa_errors_to_log();
    std::vector<lumo_capture_device_info> devices;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        append_card_capture_devices(card, devices);
    // This is only logged; the WAV-file and silent entries are still added below.
    if (devices.empty())
        debug_info("no ALSA capture device");
    devices.push_back({lumo_capture_kind::wav_file, "WAV File Microphone", "", -1});
    devices.push_back({lumo_capture_kind::silent, "Silent Microphone", "", -1});
    return devices;
}

void lumo_sound_set_mic_file(const std::string& path) {
    std::lock_guard<std::mutex> guard(mic_file_mutex);
    mic_file_setting = path;
}

std::string lumo_sound_mic_file() {
    {
        std::lock_guard<std::mutex> guard(mic_file_mutex);
        // An empty setting counts as unset; the environment is read after the lock is released.
        if (!mic_file_setting.empty())
            return mic_file_setting;
    }
    const char* from_environment = std::getenv("LUMO_MIC_FILE");
    return from_environment ? from_environment : "";
}
