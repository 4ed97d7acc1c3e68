/*
 * Finds the install folder. It uses the Location line of a per-user ini file, else the folder of
 * the running program read from /proc/self/exe, else "./". Every non-empty result ends with '/'.
 */
#include "registry_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string_view trim(std::string_view s) {
    // Strips spaces, tabs and carriage returns, so files with CRLF line ends match too.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::filesystem::path registry_file() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home && *config_home)
        return std::filesystem::path(config_home) / "halv/registry.ini";
    const char* home = std::getenv("HOME");
    // With HOME unset, the path is relative to the working directory.
    return std::filesystem::path(home ? home : "") / ".config/halv/registry.ini";
}

std::string program_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("./") : with_separator(exe.parent_path().string());
}

}  // namespace

std::string location_from_registry_text(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        // The first Location line wins. Example: "Location = /opt/halv" gives "/opt/halv/".
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "Location")
            continue;
        return with_separator(std::string(trim(line.substr(equals + 1))));
    }
    return {};
}

std::string registry_location() {
    std::ifstream file(registry_file());
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        std::string location = location_from_registry_text(text.str());
        // An empty value stays empty after with_separator, so the search falls through to the
        // program folder.
        if (!location.empty())
            return location;
    }
    return program_folder();
}
