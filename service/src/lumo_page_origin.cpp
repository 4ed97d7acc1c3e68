/*
 * Builds and checks the list of page origins that may open the page link. Entries come from
 * defaults or from a setting string. A candidate Origin must match one entry exactly, ignoring
 * letter case. An empty origin or "null" is always rejected.
 */
#include "lumo_page_origin.h"

#include <algorithm>
#include <cctype>

namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Characters go through unsigned char because std::tolower is undefined for
               // negative values other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<std::string> lumo_default_page_origins(const std::string& web_host,
                                                   uint16_t page_ws_port) {
    std::vector<std::string> origins;
    // An empty web host adds no entries, and port 0 adds no local entries, so both empty gives an
    // empty list that no origin matches.
    if (!web_host.empty()) {
        origins.push_back("https://" + web_host);
        origins.push_back("http://" + web_host);
    }
    if (page_ws_port != 0) {
        const std::string port = std::to_string(page_ws_port);
        origins.push_back("http://127.0.0.1:" + port);
        origins.push_back("http://localhost:" + port);
    }
    return origins;
}

std::vector<std::string> lumo_parse_page_origins(std::string_view text) {
    std::vector<std::string> origins;
    size_t at = 0;
    while (at < text.size()) {
        // A missing separator gives npos, which is clamped to the text's end so the last piece is
        // taken whole.
        const size_t end = std::min(text.find_first_of(" ,\t", at), text.size());
        std::string_view one = text.substr(at, end - at);
        while (!one.empty() && one.back() == '/')
            one.remove_suffix(1);
        // Empty pieces from repeated separators are skipped: "a.com/, b.com" gives "a.com" and
        // "b.com".
        if (!one.empty())
            origins.emplace_back(one);
        at = end + 1;
    }
    return origins;
}

bool lumo_page_origin_allowed(const std::vector<std::string>& allowed, std::string_view origin) {
    if (origin.empty() || origin == "null")
        return false;
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& one) {
        return same_text_ignoring_case(one, origin);
    });
}
