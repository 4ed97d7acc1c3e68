// Effect resources: kinds, catalogues, scrambled files and their prepared copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumo_assistant.h"  // effects_path_t

// Effect kinds (lumo_event_t), as the character codes the desktop and the catalogues use.
constexpr uint32_t LUMO_EFFECT_BEAUTY = 87;   // "W": overlay pictures (.png)
constexpr uint32_t LUMO_EFFECT_BROW = 88;     // "X": animated pictures (.gif)
constexpr uint32_t LUMO_EFFECT_FULL = 89;     // "Y"
constexpr uint32_t LUMO_EFFECT_KIT = 90;      // "Z"
constexpr uint32_t LUMO_EFFECT_LIGHT = 91;    // "["
constexpr uint32_t LUMO_EFFECT_AR_BACK = 92;  // "\": background-replacement items, any extension

// What a kind is: its folder under the data and temporary folders, and the one extension it
// accepts (empty: any).
struct lumo_effect_kind_info {
    uint32_t kind;
    const char* folder;
    const char* extension;
};

// The kind's row, or nullptr for an unknown kind.
const lumo_effect_kind_info* lumo_effect_kind(uint32_t kind);

// Folder of the voice effects (any extension).
constexpr const char* kLumoVoiceFolder = "voice";

// Reads "<data_dir>/<kind folder>/eff.db" into entries (file order). 0, or -1 with its log line
// for an unknown kind, a missing or unreadable file. Entries whose path leaves the kind folder are
// skipped with a log line.
int lumo_read_catalogue(const std::string& data_dir, uint32_t kind,
                        std::vector<effects_path_t>& entries);

// The reversible transform of scrambled files, one little-endian 32-bit word at a time.
uint32_t lumo_scramble_word(uint32_t word);
uint32_t lumo_unscramble_word(uint32_t word);

// The 7-byte tag that starts a scrambled file.
constexpr char kLumoScrambleTag[] = "viggirl";
constexpr size_t kLumoScrambleTagBytes = 7;

// Copies source to target, undoing the scrambling when the source starts with the tag (a plain
// file is copied byte for byte). An empty target means source + ".de". Missing folders along the
// target are created. True when both files opened and the copy ran to the end.
bool lumo_unscramble_file(const std::string& source, std::string target);

// Writes source to target scrambled: the tag, the words transformed, up to three trailing bytes
// plain. A source that already carries the tag is copied unchanged. True on success.
bool lumo_scramble_file(const std::string& source, const std::string& target);

// Prepares an effect file of a kind: checks kind and extension (case-sensitive), then returns in
// prepared the cached copy "<temp_dir>/<kind folder>/<name>.tmp", making it from spe_path when it
// does not exist yet (or spe_path itself when unscrambling fails). Only the file name of spe_path
// is used for the copy's name, so the copy stays inside its folder. 0, or -1 with the log line.
int lumo_prepare_effect(const std::string& temp_dir, uint32_t kind, const std::string& spe_path,
                        std::string& prepared);

// Prepares a voice effect file into "<temp_dir>/voice/<name>.tmp". 0, or -1 ("is_decrypt_ok err").
int lumo_prepare_voice_effect(const std::string& temp_dir, const std::string& path,
                              std::string& prepared);

// Creates the per-kind folders of the temporary folder ("arbk" is made on first use).
void lumo_make_effect_folders(const std::string& temp_dir);
