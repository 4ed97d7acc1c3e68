/*
 * Builds the service options from environment variables. It falls back to the compiled-in ports
 * and to folders beside the program when a variable is unset, empty or unparsable.
 */
#include "lumo_service_options.h"

#include <cstdlib>

#include "lumo_live_monitor.h"
#include "lumo_page_origin.h"
#include "lumo_paths.h"

namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one are treated alike, and both select the fallback.
    return value != nullptr ? value : "";
}

uint16_t env_port(const char* name, uint16_t fallback) {
    const std::string text = env_text(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    // The whole text must parse as a decimal number within 0..65535. "9005" gives 9005, while
    // "9005x" and "70000" give the fallback; "0" is accepted and means a free port.
    return (*end == '\0' && port >= 0 && port <= 65535) ? static_cast<uint16_t>(port) : fallback;
}

}  // namespace

lumo_service_options lumo_service_options::from_environment() {
    lumo_service_options options;
    options.page_port = env_port("LUMO_PAGE_PORT", LUMO_PAGE_PORT);
    options.page_ws_port = env_port("LUMO_PAGE_WS_PORT", LUMO_PAGE_WS_PORT);
    options.web_dir = env_text("LUMO_WEB_DIR");
    // An empty LUMO_WEB_DIR is treated as unset, so the web folder becomes "web" inside
    // lumo_program_dir.
    if (options.web_dir.empty())
        options.web_dir = lumo_program_dir() + "web";
    options.page_origins = lumo_parse_page_origins(env_text("LUMO_PAGE_ORIGINS"));
    options.launcher_port = env_port("LUMO_LAUNCHER_PORT", LUMO_LAUNCHER_PORT);
    options.launcher_path = env_text("LUMO_LAUNCHER_PATH");
    if (options.launcher_path.empty()) {
        options.launcher_path = lumo_program_dir() + LUMO_LAUNCHER_NAME;
    }
    options.data_dir = lumo_data_dir();
    return options;
}
