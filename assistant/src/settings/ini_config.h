// CIniConfig: everything the program remembers between runs in "Config.ini" (one object for the
// process, owned by the application, read and written by every panel on the UI thread).
//
// Every field has the default of its table row until the file is loaded; a missing file leaves
// the defaults (never zeros). Every setter stores the field and writes its key at once. Paths
// are UTF-8 with "/" and end with "/" when they name a folder.
#pragma once

#include <string>

#include "settings/ini_file.h"

// The integer settings, each one key of the file.
enum class CIniKey {
    audio_input,     // ADVANCED_AUDIO/audio_input: index of the capture device
    audio_output,    // ADVANCED_AUDIO/aduio_output: index in the output list (stored only)
    music_mode,      // PLAY_MODE/music_mode: 1 in order, 2 list loop, 3 repeat one, 4 random
    music_volume,    // VOLUME/mus: 0..100
    mic_volume,      // VOLUME/mus_mic: 0..100
    camera,          // OPT/opt1: index of the capture camera
    ktv_mode,        // KTV_MODE/ktv: 1 studio, 2 KTV
    ar_selected,     // AR_SELECTED/last_selected: official index, 1000 + own index, or -1
    denoise,         // MUS_DENOISE/denoise: 1 = noise reduction on
    echo,            // MUS_DENOISE/bowel: read only
    inhibition,      // MUS_DENOISE/inhibition: read only
    special_effect,  // SPE_STATE/bea_select: selected special-effect picture or -1
    flip,            // OPT/flip: 0 = mirror on
    whitening,       // BEAUTY/white: 0..10
    smoothing,       // BEAUTY/buffing: 0..14
    beauty_on,       // BEAUTY/start
    recording_time,  // RECORDING/time: seconds of the recording in progress
};

// The text settings.
enum class CIniText {
    video_path,      // PATH/myVideo_path: folder of recordings
    picture_path,    // PATH/myPicture_path: folder of snapshots
    last_song,       // PLAYING/mus
    recording_path,  // RECORDING/path: file of the recording in progress
};

class CIniConfig {
public:
    // data_dir is the base of the default folders (with a trailing "/").
    explicit CIniConfig(std::string data_dir = {});

    // Reads every key of the file at path (which is remembered for the setters, also when the
    // file does not exist yet). False, reading nothing, when the file does not exist. Makes
    // sure the recording and snapshot folders exist (the defaults replace a vanished folder).
    bool load(const std::string& path);
    const std::string& file_name() const { return file_.path(); }

    int get(CIniKey key) const;
    // Stores the value (whitening and smoothing clamped to their ranges) and writes it.
    void set(CIniKey key, int value);
    const std::string& text(CIniText key) const;
    void set_text(CIniText key, const std::string& value);

    std::string default_video_path() const;
    std::string default_picture_path() const;

    // A stored volume as the service takes it: 75 when it lies outside 0..100.
    static int volume_for_service(int volume);

private:
    void load_folder(CIniText key, const std::string& fallback);

    std::string data_dir_;
    CIniFile file_;
    int ints_[static_cast<int>(CIniKey::recording_time) + 1];
    std::string texts_[static_cast<int>(CIniText::recording_path) + 1];
};
