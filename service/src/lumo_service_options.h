// Where the service listens, whom it restarts and where it keeps its files. The product uses
// the defaults; the environment (and tests, directly) may override them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_service_parts.h"

constexpr uint16_t LUMO_PAGE_PORT = 9002;
// The WebSocket page link and the page's own files (http://127.0.0.1:9004/).
constexpr uint16_t LUMO_PAGE_WS_PORT = 9004;

struct lumo_service_options {
    uint16_t page_port = LUMO_PAGE_PORT;        // 0: a free port
    uint16_t page_ws_port = LUMO_PAGE_WS_PORT;  // 0: a free port
    std::string web_dir;                        // the page's files; empty: none served
    // Origins allowed on the WebSocket page link; empty: the platform's web host and the page
    // served by the service.
    std::vector<std::string> page_origins;
    uint16_t launcher_port = 9003;
    std::string launcher_path;  // the launcher program
    std::string data_dir;       // ends with '/'; empty: the folder cannot be found
    // Makes the media controller around the preview sink.
    std::function<lumo_media_ctrl*(lumo_media_data*)> create_controller = create_media_ctrl;
    // Make the parts beside the dispatcher; a factory returning null leaves that part out.
    std::function<std::unique_ptr<lumo_media_transport>(const lumo_service_context&)>
        create_transport = lumo_create_media_transport;
    std::function<std::unique_ptr<lumo_show_recorder>(const lumo_service_context&,
                                                      lumo_media_transport*)>
        create_recorder = lumo_create_show_recorder;
    std::function<std::unique_ptr<lumo_effect_store>(const lumo_service_context&)> create_effects =
        lumo_create_effect_store;
    std::function<std::unique_ptr<lumo_show_publisher>(const lumo_service_context&,
                                                       lumo_media_transport*)>
        create_publisher = lumo_create_show_publisher;

    // Defaults, overridden by LUMO_PAGE_PORT, LUMO_PAGE_WS_PORT, LUMO_WEB_DIR (default: "web/"
    // beside the program), LUMO_PAGE_ORIGINS, LUMO_LAUNCHER_PORT, LUMO_LAUNCHER_PATH and the data
    // folder ($LUMO_DATA_HOME, else $XDG_DATA_HOME/halvorn/, else ~/.local/share/halvorn/,
    // created when missing).
    static lumo_service_options from_environment();
};
