// The origins whose pages may open the WebSocket page link. Any web site the presenter visits
// could otherwise open a WebSocket to 127.0.0.1 and drive the show, so the link takes only the
// platform's own web host and the page the service serves itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The default list: https:// and http:// with the platform's web host (optionally "host:port"),
// and the locally served page, http://127.0.0.1:<page_ws_port> and http://localhost:<port>.
std::vector<std::string> lumo_default_page_origins(const std::string& web_host,
                                                   uint16_t page_ws_port);

// Origins from a setting: separated by spaces or commas; a trailing '/' is dropped.
std::vector<std::string> lumo_parse_page_origins(std::string_view text);

// True when origin is on the list, compared without regard to letter case (scheme and host are
// case-insensitive). An empty origin (no Origin header) and "null" are never allowed.
bool lumo_page_origin_allowed(const std::vector<std::string>& allowed, std::string_view origin);
