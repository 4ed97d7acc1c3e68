// The command line of lumo_show and the text it prints for each desktop notice. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lumo_msg.h"

struct lumo_show_options {
    std::string camera;  // index, listed name, "test" or a video file; empty: no camera
    std::string mic;     // index, listed name, "silent" or a WAV file; empty: no microphone
    std::string music;
    std::string lrc;
    std::string record;
    std::optional<bool> noise_reduction;
    bool beauty = false;
    std::optional<int> thin_level;
    int seconds = 0;  // 0: until SIGINT or SIGTERM
    bool list_devices = false;
    // Open the devices only after a page logged in: a page registers its channels before the
    // camera and the microphone are both open.
    bool after_login = false;
    // Publish targets (rtmp://, rtmps://, srt:// URLs with their keys), in order.
    std::vector<std::string> publish;
    // Also publish to the saved targets ("publish.ini" in the data folder).
    bool publish_saved = false;
};

// Parses argv. False with a reason in error for an unknown option, a missing or bad value, or
// --lrc without --music.
bool lumo_show_parse(int argc, const char* const* argv, lumo_show_options& options,
                     std::string& error);
extern const char LUMO_SHOW_USAGE[];

// The name of a message id ("LUMO_UI_MUSIC_STEP"), or "UNKNOWN".
const char* lumo_msg_name(uint32_t msg_id);
// One line for a desktop notice: id, name and a readable payload, for example
// "notice 106 LUMO_UI_MUSIC_STEP duration_ms=200000 position_ms=1500".
std::string lumo_format_notice(int connection, const MsgHead& head, const void* payload,
                               unsigned length);

// A device given as a list index or as one of the listed names; -1 when it matches neither.
int lumo_find_device(const std::string& device, const std::vector<std::string>& names);
// True when the text names a file with the extension (".mp4", ".wav"; case ignored).
bool lumo_has_extension(const std::string& path, const std::string& extension);
