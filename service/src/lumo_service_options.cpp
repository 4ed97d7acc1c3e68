#include "lumo_service_options.h"

#include <cstdlib>
#include <filesystem>

#include "lumo_live_monitor.h"
#include "lumo_process.h"

namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

uint16_t env_port(const char* name, uint16_t fallback) {
    const std::string text = env_text(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    return (*end == '\0' && port >= 0 && port <= 65535) ? static_cast<uint16_t>(port) : fallback;
}

std::string with_slash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

std::string lumo_service_data_dir() {
    std::string dir = env_text("LUMO_DATA_HOME");
    if (dir.empty()) {
        const std::string xdg = env_text("XDG_DATA_HOME");
        const std::string home = env_text("HOME");
        if (!xdg.empty()) {
            dir = with_slash(xdg) + "halvorn";
        } else if (!home.empty()) {
            dir = with_slash(home) + ".local/share/halvorn";
        } else {
            return "";
        }
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!std::filesystem::is_directory(dir, error))
        return "";
    return with_slash(dir);
}

lumo_service_options lumo_service_options::from_environment() {
    lumo_service_options options;
    options.page_port = env_port("LUMO_PAGE_PORT", LUMO_PAGE_PORT);
    options.launcher_port = env_port("LUMO_LAUNCHER_PORT", LUMO_LAUNCHER_PORT);
    options.launcher_path = env_text("LUMO_LAUNCHER_PATH");
    if (options.launcher_path.empty()) {
        options.launcher_path = lumo_executable_dir() + LUMO_LAUNCHER_NAME;
    }
    options.data_dir = lumo_service_data_dir();
    return options;
}
