/*
 * Reads the updater's settings with a small line-based INI reader that scans the file anew for
 * each key. Loading first copies the program's file into the data folder unless one is already
 * there. It then fills base_url, the installer, the speed limit and the gift port, keeping
 * defaults for keys that are absent.
 */
#include "lumo_update_settings.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lumo_log.h"
#include "lumo_update_installer.h"

namespace {

constexpr const char* kFileName = "serverip.ini";
constexpr size_t kMaxUrlBytes = 49;
constexpr int64_t kDefaultSpeedKiB = 4096;

// Strips spaces, tabs, CR and LF from both ends; a blank line becomes empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool lumo_ini_value(const std::string& path, const std::string& section, const std::string& key,
                    std::string* value) {
    std::ifstream in(path);
    std::string line;
    bool in_section = false;
    // A file that cannot be opened yields no lines, so the result is false. A later header with
    // the same name reopens the section, and the first matching key wins.
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            in_section = strcasecmp(line.substr(1, line.size() - 2).c_str(), section.c_str()) == 0;
            continue;
        }
        const size_t equals = line.find('=');
        if (in_section && equals != std::string::npos &&
            strcasecmp(trimmed(line.substr(0, equals)).c_str(), key.c_str()) == 0) {
            *value = trimmed(line.substr(equals + 1));
            return true;
        }
    }
    return false;
}

int lumo_load_update_settings(const std::string& data_dir, const std::string& program_dir,
                              lumo_update_settings* settings) {
    const std::string path = data_dir + kFileName;
    std::error_code error;
    // skip_existing keeps an existing file in the data folder. Copy errors go unreported, and only
    // the existence check below decides.
    std::filesystem::copy_file(program_dir + kFileName, path,
                               std::filesystem::copy_options::skip_existing, error);
    if (!std::filesystem::exists(path)) {
        debug_info("[no %s in %s or %s]", kFileName, data_dir.c_str(), program_dir.c_str());
        return -1;
    }
    std::string url = kLumoDefaultServerUrl;
    lumo_ini_value(path, "SER_IP", "ip", &url);
    // Cut to 49 bytes before the slash is added, so at most 50 remain. An empty ip gives -1, while
    // a missing key keeps the default.
    url = url.substr(0, kMaxUrlBytes);
    if (url.empty()) {
        debug_info("[%s has no server address]", path.c_str());
        return -1;
    }
    if (url.back() != '/')
        url += '/';
    settings->base_url = url;
    settings->installer = kLumoDefaultInstaller;
    lumo_ini_value(path, "UPDATE", "installer", &settings->installer);
    std::string speed;
    // KiB/s times 1024: the default 4096 gives 4194304 bytes/s, and a value atoll cannot read
    // gives 0, meaning no limit.
    settings->max_download_bytes_per_s =
        (lumo_ini_value(path, "UPDATE", "max_download_kib_s", &speed) ? std::atoll(speed.c_str())
                                                                      : kDefaultSpeedKiB) *
        1024;
    std::string port;
    if (lumo_ini_value(path, "UPDATE", "gift_server_port", &port)) {
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        // The whole value must be digits strtol reads, from 0 to 65535. A value such as "8562x" or
        // "70000" is logged, and the port keeps its earlier value.
        if (end != port.c_str() && *end == '\0' && number >= 0 && number <= 65535)
            settings->gift_server_port = static_cast<uint16_t>(number);
        else
            debug_info("[%s: gift_server_port %s is no port]", path.c_str(), port.c_str());
    }
    return 0;
}
