/*
 * Implements effect resources: a table maps each effect kind to its folder and allowed extension,
 * catalogues are parsed into effects_path_t entries, and effect files become cached copies under
 * the temporary folder. Every copy goes through copy_file_with, which creates parent folders,
 * opens both files and removes the target when anything failed. The work inside is copy_words,
 * applying the word transform or unchanged depending on whether the source starts with the tag.
 * Both prepare functions return an existing ".tmp" copy without touching the source, so a cached
 * copy is not remade here.
 */
#include "lumo_effect_res.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lumo_log.h"

namespace fs = std::filesystem;

namespace {

// Searched linearly by lumo_effect_kind. An empty extension accepts any file. "arbk" is the one
// folder lumo_make_effect_folders does not create.
constexpr lumo_effect_kind_info kKinds[] = {
    {LUMO_EFFECT_BEAUTY, "bea", ".png"},  {LUMO_EFFECT_BROW, "bro", ".gif"},
    {LUMO_EFFECT_FULL, "full", ".gif"},   {LUMO_EFFECT_KIT, "kit", ".gif"},
    {LUMO_EFFECT_LIGHT, "light", ".gif"}, {LUMO_EFFECT_AR_BACK, "arbk", ""},
};

constexpr uint32_t kScrambleKey = 0x6C756D6Fu;
constexpr int kScrambleRotation = 11;

// Reads one line of at most max_chars characters (the rest of a longer line is dropped), without
// its CR LF or LF. False at the end of the file.
bool read_line(std::ifstream& in, std::string& line, size_t max_chars) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > max_chars)
        line.resize(max_chars);
    return true;
}

// True when folder/relative, with every symbolic link on the way resolved, lies inside the
// folder: neither "..", an absolute path nor a link that points elsewhere leads out of it.
bool stays_inside(const fs::path& folder, const std::string& relative) {
    // Fails when the folder does not exist. weakly_canonical resolves the existing part of the
    // path through its links and normalises the rest lexically, so ".." cannot survive. For
    // example, folder /d/bea with "../x.png" resolves to /d/x.png, whose third part differs from
    // "bea".
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || relative.empty())
        return false;
    const fs::path resolved = fs::weakly_canonical(root / relative, error);
    if (error)
        return false;
    auto part = resolved.begin();
    for (const auto& root_part : root) {
        if (part == resolved.end() || *part != root_part)
            return false;
        ++part;
    }
    // At least one part must follow the folder, so "." or a path back to the folder itself is
    // refused.
    return part != resolved.end();
}

void copy_text(char* out, size_t capacity, const std::string& text) {
    // snprintf truncates to capacity - 1 characters and always writes the terminating zero.
    std::snprintf(out, capacity, "%s", text.c_str());
}

uint32_t load_le(const unsigned char* b) {
    // Only b[3] is widened before its shift, because a byte of 0x80 or more shifted left by 24
    // would overflow int. The lower three shifts fit in int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void store_le(unsigned char* b, uint32_t w) {
    b[0] = static_cast<unsigned char>(w);
    b[1] = static_cast<unsigned char>(w >> 8);
    b[2] = static_cast<unsigned char>(w >> 16);
    b[3] = static_cast<unsigned char>(w >> 24);
}

// Copies in to out word by word through transform; trailing bytes are copied unchanged.
bool copy_words(FILE* in, FILE* out, uint32_t (*transform)(uint32_t)) {
    unsigned char word[4];
    for (;;) {
        const size_t got = std::fread(word, 1, 4, in);
        // A short read without an error is the end of the file: its 0 to 3 remaining bytes are
        // written as they are. A read error returns false instead.
        if (got < 4) {
            if (std::ferror(in))
                return false;
            return std::fwrite(word, 1, got, out) == got;
        }
        store_le(word, transform(load_le(word)));
        if (std::fwrite(word, 1, 4, out) != 4)
            return false;
    }
}

uint32_t unchanged(uint32_t word) {
    return word;
}

bool make_parent_folders(const std::string& target) {
    // A target that is empty or ends in a separator names no file. An existing parent is not an
    // error for create_directories.
    if (target.empty() || target.back() == '/' || target.back() == '\\')
        return false;
    std::error_code error;
    const fs::path parent = fs::path(target).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, error);
    return !error;
}

// Opens both files, hands them to copy, closes them; true when everything succeeded.
template <typename Copy>
bool copy_file_with(const std::string& source, const std::string& target, Copy copy) {
    if (!make_parent_folders(target))
        return false;
    FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr)
        return false;
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    bool ok = copy(in, out);
    // fclose is evaluated first so the output is always closed, and a failed final flush also
    // counts as failure. A failed copy is removed so the exists checks in the prepare functions
    // never find a half-written ".tmp".
    ok = std::fclose(out) == 0 && ok;
    std::fclose(in);
    if (!ok)
        std::remove(target.c_str());
    return ok;
}

bool has_scramble_tag(FILE* in) {
    // A file shorter than the tag counts as untagged. On a match the position stays just past the
    // tag, so copying starts at the scrambled words. Otherwise the file is rewound so it is copied
    // whole.
    char tag[kLumoScrambleTagBytes];
    const bool tagged = std::fread(tag, 1, sizeof tag, in) == sizeof tag &&
                        std::memcmp(tag, kLumoScrambleTag, sizeof tag) == 0;
    if (!tagged)
        std::rewind(in);
    return tagged;
}

}  // namespace

const lumo_effect_kind_info* lumo_effect_kind(uint32_t kind) {
    for (const auto& info : kKinds) {
        if (info.kind == kind)
            return &info;
    }
    return nullptr;
}

uint32_t lumo_scramble_word(uint32_t word) {
    // XOR with the key, then rotate left by 11. lumo_unscramble_word rotates right by 11 and then
    // applies the XOR, undoing both steps.
    const uint32_t mixed = word ^ kScrambleKey;
    return (mixed << kScrambleRotation) | (mixed >> (32 - kScrambleRotation));
}

uint32_t lumo_unscramble_word(uint32_t word) {
    const uint32_t mixed = (word >> kScrambleRotation) | (word << (32 - kScrambleRotation));
    return mixed ^ kScrambleKey;
}

int lumo_read_catalogue(const std::string& data_dir, uint32_t kind,
                        std::vector<effects_path_t>& entries) {
    // Entries are cleared first, so every failure return leaves them empty.
    entries.clear();
    const lumo_effect_kind_info* info = lumo_effect_kind(kind);
    if (info == nullptr)
        return -1;
    const std::string folder = (fs::path(data_dir) / info->folder).string() + "/";
    const std::string catalogue = folder + "eff.db";
    if (!fs::exists(catalogue)) {
        debug_info("%s not exist", catalogue.c_str());
        return -1;
    }
    std::ifstream in(catalogue, std::ios::binary);
    if (!in) {
        debug_info("fopen %s error", catalogue.c_str());
        return -1;
    }
    std::string marker, path, name, value;
    // A catalogue is groups of four lines: a marker starting with '[', then path, name and value.
    // Reading stops at the first marker line that does not start with '[', or when a path or name
    // line is missing. The path is cut to 259 characters minus the folder, so folder plus path
    // stays within 259. A missing or non-numeric value becomes 0 through strtol. A catalogue with
    // no entries still returns 0.
    read_line(in, marker, 259);
    while (!marker.empty() && marker[0] == '[') {
        if (!read_line(in, path, 259 - folder.size()) || !read_line(in, name, 63))
            break;
        read_line(in, value, 19);
        if (stays_inside(folder, path)) {
            effects_path_t entry{};
            copy_text(entry.path, sizeof entry.path, folder + path);
            copy_text(entry.name, sizeof entry.name, name);
            entry.value = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
            entries.push_back(entry);
        } else {
            debug_info("catalogue %s: entry %s leaves its folder", catalogue.c_str(), path.c_str());
        }
        if (!read_line(in, marker, 259))
            break;
    }
    return 0;
}

bool lumo_unscramble_file(const std::string& source, std::string target) {
    // Unlike lumo_scramble_file, the target is taken by value so it can fall back to source +
    // ".de".
    if (target.empty())
        target = source + ".de";
    return copy_file_with(source, target, [](FILE* in, FILE* out) {
        return copy_words(in, out, has_scramble_tag(in) ? lumo_unscramble_word : unchanged);
    });
}

bool lumo_scramble_file(const std::string& source, const std::string& target) {
    return copy_file_with(source, target, [](FILE* in, FILE* out) {
        if (has_scramble_tag(in)) {
            // has_scramble_tag left the position after the tag, and the unchanged copy must
            // include the tag too.
            std::rewind(in);
            return copy_words(in, out, unchanged);
        }
        return std::fwrite(kLumoScrambleTag, 1, kLumoScrambleTagBytes, out) ==
                   kLumoScrambleTagBytes &&
               copy_words(in, out, lumo_scramble_word);
    });
}

void lumo_make_effect_folders(const std::string& temp_dir) {
    std::error_code ignored;
    for (const auto& info : kKinds) {
        if (info.kind != LUMO_EFFECT_AR_BACK)
            fs::create_directories(fs::path(temp_dir) / info.folder, ignored);
    }
    fs::create_directories(fs::path(temp_dir) / kLumoVoiceFolder, ignored);
}

int lumo_prepare_effect(const std::string& temp_dir, uint32_t kind, const std::string& spe_path,
                        std::string& prepared) {
    debug_info("spe type : %u", kind);
    const lumo_effect_kind_info* info = lumo_effect_kind(kind);
    if (info == nullptr) {
        debug_info("spe->type:%d err", static_cast<int>(kind));
        return -1;
    }
    const fs::path source(spe_path);
    const std::string extension = source.extension().string();
    // The extension includes its dot and is compared case-sensitively, so "star.PNG" is refused
    // for LUMO_EFFECT_BEAUTY.
    if (info->extension[0] != '\0' && extension != info->extension) {
        debug_info("spe->type:%d ext : %s err", static_cast<int>(kind), extension.c_str());
        return -1;
    }
    const std::string name = source.stem().string();
    // Only the stem is used: "/x/y/star.png" gives "<temp_dir>/bea/star.tmp".
    prepared = (fs::path(temp_dir) / info->folder / (name + ".tmp")).string();
    // A cached copy is returned even when the source has since disappeared.
    if (fs::exists(prepared))
        return 0;
    if (name.empty() || !fs::exists(source)) {
        debug_info("file %s not exist", spe_path.c_str());
        return -1;
    }
    // When the copy fails, copy_file_with has removed the partial target, and the source path
    // itself is returned with 0.
    if (!lumo_unscramble_file(spe_path, prepared))
        prepared = spe_path;
    return 0;
}

// No kind or extension check is made here. A failed copy returns -1 instead of falling back to the
// source, though prepared is already set to the intended ".tmp" path.
int lumo_prepare_voice_effect(const std::string& temp_dir, const std::string& path,
                              std::string& prepared) {
    const std::string name = fs::path(path).stem().string();
    prepared = (fs::path(temp_dir) / kLumoVoiceFolder / (name + ".tmp")).string();
    if (!name.empty() && fs::exists(prepared))
        return 0;
    if (name.empty() || !lumo_unscramble_file(path, prepared)) {
        debug_info("is_decrypt_ok err");
        return -1;
    }
    return 0;
}
