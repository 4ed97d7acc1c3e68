/*
 * Registers a finished AR item or special effect in its category folder. lumo_effect_category
 * picks the folder, and last_number reads the catalogue's last line to choose the next number. The
 * two files are then copied under that number, and a four-line entry is appended to eff.db through
 * lumo_replace_file. one_line and display_name shape the entry's name line.
 */
#include "lumo_effect_register.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lumo_file_replace.h"
#include "lumo_log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kArItem = 1;
constexpr int kSpecialEffect = 4;
constexpr const char* kEffectKinds[] = {"bro", "kit", "light", "bea", "full"};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number on the catalogue's last line, 0 for an empty catalogue, -1 when it is no number.
long last_number(const std::string& catalogue) {
    std::string text = catalogue;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return 0;
    // With a single line, find_last_of gives npos and npos + 1 wraps to 0, so the whole text is
    // the line; e.g. "[arbk1]\nres/1.png\nA_1\n1\n" trims to a last line "1" and gives 1.
    const size_t line_start = text.find_last_of('\n') + 1;
    const std::string line = text.substr(line_start);
    char* end = nullptr;
    const long number = std::strtol(line.c_str(), &end, 10);
    // The whole line must be digits: "12" gives 12, while "12a", "x" or "-3" give -1.
    return end != line.c_str() && *end == '\0' && number >= 0 ? number : -1;
}

// The name as one catalogue line: line breaks would start a new entry.
std::string one_line(std::string name) {
    for (char& c : name) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return name;
}

std::string display_name(const lumo_mission_item& item) {
    std::string name = one_line(item.name);
    // An AR item's name gets "_1" when its big file's name holds no ".png" and "_0" when it does;
    // e.g. "gifts/a.png" turns "Star" into "Star_0".
    if (item.type == kArItem)
        name += fs::path(item.big_local).filename().string().find(".png") == std::string::npos
                    ? "_1"
                    : "_0";
    return name;
}

}  // namespace

const char* lumo_effect_category(int type, int spe_type) {
    if (type == kArItem)
        return "arbk";
    // spe_type 1 to 5 indexes kEffectKinds, e.g. 3 gives "light"; any other value gives no
    // category.
    if (type == kSpecialEffect && spe_type >= 1 && spe_type <= 5)
        return kEffectKinds[spe_type - 1];
    return nullptr;
}

int lumo_register_effect(const std::string& data_dir, const lumo_mission_item& item) {
    const char* category = lumo_effect_category(item.type, item.spe_type);
    std::error_code error;
    if (category == nullptr || item.name.empty() || !fs::is_regular_file(item.big_local, error) ||
        !fs::is_regular_file(item.small_local, error)) {
        debug_info("[gift] %s cannot be registered", item.name.c_str());
        return -1;
    }
    const std::string folder = data_dir + category + "/";
    const std::string catalogue_path = folder + "eff.db";
    fs::create_directories(folder + "res", error);
    if (error)
        return -1;
    const std::string catalogue = read_all(catalogue_path);
    const long last = last_number(catalogue);
    // A last line that is no number writes nothing but still returns 0, so register_finished marks
    // the mission reported.
    if (last < 0)
        return 0;
    // Example: a catalogue ending in "7" gives n "8", so the files go to <folder>8 and
    // <folder>res/8.png.
    const std::string n = std::to_string(last + 1);
    // The small file is copied only after the big one succeeded. overwrite_existing lets a number
    // whose files exist without a catalogue entry be written again.
    fs::copy_file(item.big_local, folder + n, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::copy_file(item.small_local, folder + "res/" + n + ".png",
                      fs::copy_options::overwrite_existing, error);
    if (error) {
        debug_info("[gift] copy for %s failed: %s", catalogue_path.c_str(),
                   error.message().c_str());
        return -1;
    }
    // Only an empty catalogue's first entry starts without a line break. The old text's trailing
    // breaks are trimmed first, so entries are always separated by exactly one.
    std::string entry = last == 0 ? std::string() : std::string("\n");
    entry +=
        "[" + std::string(category) + n + "]\nres/" + n + ".png\n" + display_name(item) + "\n" + n;
    std::string grown = catalogue;
    while (!grown.empty() && (grown.back() == '\n' || grown.back() == '\r'))
        grown.pop_back();
    return lumo_replace_file(catalogue_path, grown + entry);
}
