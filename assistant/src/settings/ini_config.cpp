/*
 * Keeps integer and text settings in arrays indexed by CIniKey and CIniText, mirrored to an ini
 * file through file_. The constructor fills in fallbacks and default folders. load reads the file
 * when it exists, clamping numbers and checking folders, and set and set_text change a value and
 * write it at once. The tables give each key its section and name, and row_of finds a row by the
 * key's value.
 */
#include "settings/ini_config.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iterator>

#include "app/trace.h"
#include "lumo_paths.h"

namespace {

// Both limits bound the value. For whitening (0 to 10), a stored or set 12 becomes 10.
struct int_row {
    CIniKey key;
    const char* section;
    const char* name;
    int fallback;
    int minimum;  // clamped after reading and on setting
    int maximum;
};

// One row per integer key, in the order of CIniKey.
constexpr int_row kIntRows[] = {
    {CIniKey::audio_input, "ADVANCED_AUDIO", "audio_input", 0, INT_MIN, INT_MAX},
    {CIniKey::audio_output, "ADVANCED_AUDIO", "aduio_output", 0, INT_MIN, INT_MAX},
    {CIniKey::music_mode, "PLAY_MODE", "music_mode", 1, INT_MIN, INT_MAX},
    {CIniKey::music_volume, "VOLUME", "mus", 75, INT_MIN, INT_MAX},
    {CIniKey::mic_volume, "VOLUME", "mus_mic", 75, INT_MIN, INT_MAX},
    {CIniKey::camera, "OPT", "opt1", 0, INT_MIN, INT_MAX},
    {CIniKey::ktv_mode, "KTV_MODE", "ktv", 1, INT_MIN, INT_MAX},
    {CIniKey::ar_selected, "AR_SELECTED", "last_selected", -1, INT_MIN, INT_MAX},
    {CIniKey::denoise, "MUS_DENOISE", "denoise", 0, INT_MIN, INT_MAX},
    {CIniKey::echo, "MUS_DENOISE", "bowel", 0, INT_MIN, INT_MAX},
    {CIniKey::inhibition, "MUS_DENOISE", "inhibition", 0, INT_MIN, INT_MAX},
    {CIniKey::special_effect, "SPE_STATE", "bea_select", -1, INT_MIN, INT_MAX},
    {CIniKey::flip, "OPT", "flip", 1, INT_MIN, INT_MAX},
    {CIniKey::whitening, "BEAUTY", "white", 5, 0, 10},
    {CIniKey::smoothing, "BEAUTY", "buffing", 7, 0, 14},
    {CIniKey::beauty_on, "BEAUTY", "start", 0, INT_MIN, INT_MAX},
    {CIniKey::recording_time, "RECORDING", "time", 0, INT_MIN, INT_MAX},
};

struct text_row {
    CIniText key;
    const char* section;
    const char* name;
};

constexpr text_row kTextRows[] = {
    {CIniText::video_path, "PATH", "myVideo_path"},
    {CIniText::picture_path, "PATH", "myPicture_path"},
    {CIniText::last_song, "PLAYING", "mus"},
    {CIniText::recording_path, "RECORDING", "path"},
};

// Indexes the table directly by the enum value, which is correct only while the rows keep the
// enum's order.
const int_row& row_of(CIniKey key) {
    return kIntRows[static_cast<int>(key)];
}

const text_row& row_of(CIniText key) {
    return kTextRows[static_cast<int>(key)];
}

int clamped(const int_row& row, int value) {
    return std::clamp(value, row.minimum, row.maximum);
}

// constexpr, so the compiler runs it inside the static_assert, and a row out of place stops the
// build.
constexpr bool rows_in_order() {
    for (size_t i = 0; i < std::size(kIntRows); ++i) {
        if (static_cast<size_t>(kIntRows[i].key) != i)
            return false;
    }
    for (size_t i = 0; i < std::size(kTextRows); ++i) {
        if (static_cast<size_t>(kTextRows[i].key) != i)
            return false;
    }
    return true;
}
static_assert(rows_in_order(), "the rows follow the order of CIniKey and CIniText");

}  // namespace

// Text settings other than the two folders start empty.
CIniConfig::CIniConfig(std::string data_dir) : data_dir_(lumo_with_slash(data_dir)) {
    for (const auto& row : kIntRows)
        ints_[static_cast<int>(row.key)] = row.fallback;
    texts_[static_cast<int>(CIniText::video_path)] = default_video_path();
    texts_[static_cast<int>(CIniText::picture_path)] = default_picture_path();
}

// Both defaults sit under the data folder, and the picture folder is a sub-folder of the video
// folder.
std::string CIniConfig::default_video_path() const {
    return data_dir_ + "halvorn录制目录/";
}

std::string CIniConfig::default_picture_path() const {
    return data_dir_ + "halvorn录制目录/海报/";
}

// With no file, load returns false and the constructor's values stay, but the path is still kept
// in file_. Folders are loaded first, then every integer is read and clamped.
bool CIniConfig::load(const std::string& path) {
    file_.set_path(path);
    if (!file_.exists())
        return false;
    load_folder(CIniText::video_path, default_video_path());
    load_folder(CIniText::picture_path, default_picture_path());
    for (const auto& row : kIntRows)
        ints_[static_cast<int>(row.key)] =
            clamped(row, file_.get_int(row.section, row.name, row.fallback));
    // The last song and the in-progress recording path are empty when absent from the file.
    for (const auto key : {CIniText::last_song, CIniText::recording_path}) {
        const auto& row = row_of(key);
        texts_[static_cast<int>(key)] = file_.get_string(row.section, row.name, {});
    }
    return true;
}

// A folder setting: the stored folder when it exists, else the default, written back; the
// folder is created when missing.
void CIniConfig::load_folder(CIniText key, const std::string& fallback) {
    const auto& row = row_of(key);
    std::string folder = file_.get_string(row.section, row.name, fallback);
    std::error_code ignored;
    // The stored folder is kept only if it is an existing directory. For example, a stored folder
    // that has been deleted is replaced by the fallback, written back and read again.
    if (folder.empty() || !std::filesystem::is_directory(folder, ignored)) {
        file_.write_string(row.section, row.name, fallback);
        folder = file_.get_string(row.section, row.name, fallback);
    }
    // A folder that cannot be created is only logged; the setting still holds it.
    if (lumo_make_dirs(folder) != 0)
        lumo_trace("settings: cannot create the folder %s\n", folder.c_str());
    texts_[static_cast<int>(key)] = folder;
}

int CIniConfig::get(CIniKey key) const {
    return ints_[static_cast<int>(key)];
}

// The clamped value is both kept and written, so the file never holds a value outside the row's
// range.
void CIniConfig::set(CIniKey key, int value) {
    const auto& row = row_of(key);
    ints_[static_cast<int>(key)] = clamped(row, value);
    file_.write_int(row.section, row.name, ints_[static_cast<int>(key)]);
}

const std::string& CIniConfig::text(CIniText key) const {
    return texts_[static_cast<int>(key)];
}

// The value is written to the file at once, with no check on it.
void CIniConfig::set_text(CIniText key, const std::string& value) {
    const auto& row = row_of(key);
    texts_[static_cast<int>(key)] = value;
    file_.write_string(row.section, row.name, value);
}

// A volume outside 0 to 100 becomes 75: 120 gives 75, while 0 and 100 pass unchanged.
int CIniConfig::volume_for_service(int volume) {
    return volume < 0 || volume > 100 ? 75 : volume;
}
