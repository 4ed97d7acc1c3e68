/*
 * Checks, masks, joins and splits publish URLs for RTMP (rtmp and rtmps) and SRT. Every public
 * function starts from split_url, which cuts a URL into scheme, authority, path and query, and
 * protocol_of then picks the RTMP or SRT handling. Masking replaces the password and the stream
 * secrets with "****" for logs and notices, joining adds a separate key to a URL, and splitting
 * moves the secret parts out of the URL into named options.
 */
#include "lumo_publish_url.h"

#include <cctype>
#include <cstdio>
#include <vector>

const char LUMO_PUBLISH_MASK[] = "****";

namespace {

struct url_parts {
    std::string scheme;     // lower case, without "://"
    std::string authority;  // [user[:password]@]host[:port]
    std::string path;       // from the first '/' after the authority, without the query
    std::string query;      // after '?', without it
};

bool split_url(const std::string& url, url_parts& parts) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0)
        return false;
    for (size_t i = 0; i < scheme_end; ++i)
        parts.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    const size_t rest = scheme_end + 3;
    const size_t query_start = url.find('?', rest);
    const std::string before_query = url.substr(rest, query_start - rest);
    if (query_start != std::string::npos)
        parts.query = url.substr(query_start + 1);
    const size_t path_start = before_query.find('/');
    parts.authority = before_query.substr(0, path_start);
    if (path_start != std::string::npos)
        parts.path = before_query.substr(path_start);
    return true;
}

// user:password@host -> user:****@host
std::string mask_authority(const std::string& authority) {
    // The last '@' ends the user info and its first ':' starts the password, so "u:p:q@h" becomes
    // "u:****@h"; without '@' or without ':' nothing is masked.
    const size_t at = authority.rfind('@');
    if (at == std::string::npos)
        return authority;
    const std::string user_info = authority.substr(0, at);
    const size_t colon = user_info.find(':');
    if (colon == std::string::npos)
        return authority;
    return user_info.substr(0, colon + 1) + LUMO_PUBLISH_MASK + authority.substr(at);
}

// Drops the user info and a trailing port: "u@h:80" gives "h", "[::1]:1935" keeps "[::1]", and
// "u:p@:80" gives an empty host, which lumo_parse_publish_url rejects. A '[' without ']' also
// yields an empty host, because npos + 1 wraps to 0.
std::string host_of(const std::string& authority) {
    const size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host[0] == '[')
        return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
}

// rtmp: keeps the application (first path segment) and masks what follows, query included.
std::string mask_rtmp_path(const url_parts& parts) {
    const size_t app_end = parts.path.find('/', 1);
    const std::string app = parts.path.substr(0, app_end);
    const bool has_secret =
        (app_end != std::string::npos && app_end + 1 < parts.path.size()) || !parts.query.empty();
    return has_secret ? app + "/" + LUMO_PUBLISH_MASK : parts.path;
}

// The name=value pairs of a query, in order; a pair without '=' has no value.
struct query_pair {
    std::string name;
    std::string value;
    bool has_value;
};

// Splits on '&' without decoding; empty pieces are skipped, so "a&&b=1" gives a without a value
// and b with "1".
std::vector<query_pair> pairs_of(const std::string& query) {
    std::vector<query_pair> pairs;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (!pair.empty()) {
            pairs.push_back(query_pair{pair.substr(0, equals),
                                       equals == std::string::npos ? "" : pair.substr(equals + 1),
                                       equals != std::string::npos});
        }
        start = end + 1;
    }
    return pairs;
}

std::string join_pairs(const std::vector<query_pair>& pairs) {
    std::string query;
    for (const query_pair& pair : pairs) {
        query += (query.empty() ? "" : "&") + pair.name;
        if (pair.has_value)
            query += "=" + pair.value;
    }
    return query;
}

bool is_secret_parameter(const query_pair& pair) {
    // Names are compared exactly and case-sensitively; a bare "streamid" without '=' is not
    // treated as secret.
    return pair.has_value && (pair.name == "streamid" || pair.name == "passphrase");
}

// srt: masks the values of the secret parameters, keeps the others.
std::string mask_srt_query(const std::string& query) {
    std::vector<query_pair> pairs = pairs_of(query);
    for (query_pair& pair : pairs) {
        if (is_secret_parameter(pair))
            pair.value = LUMO_PUBLISH_MASK;
    }
    return join_pairs(pairs);
}

lumo_publish_protocol protocol_of(const std::string& scheme) {
    if (scheme == "rtmp" || scheme == "rtmps")
        return lumo_publish_protocol::rtmp;
    if (scheme == "srt")
        return lumo_publish_protocol::srt;
    return lumo_publish_protocol::none;
}

bool has_control_or_space(const std::string& text) {
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7F)
            return true;
    }
    return false;
}

// Keeps only unreserved characters, so "a b/c" becomes "a%20b%2Fc"; the four-byte buffer holds
// '%', two hex digits and the terminator.
std::string percent_encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; a malformed sequence such as "%G1" or
        // a trailing "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

lumo_publish_connection split_rtmp(const url_parts& parts) {
    lumo_publish_connection connection;
    const size_t app_end = parts.path.find('/', 1);
    connection.url = parts.scheme + "://" + parts.authority + parts.path.substr(0, app_end);
    std::string play_path =
        app_end == std::string::npos ? std::string() : parts.path.substr(app_end + 1);
    if (!parts.query.empty())
        play_path += "?" + parts.query;
    if (!play_path.empty())
        connection.secret_options.emplace_back("rtmp_playpath", play_path);
    return connection;
}

lumo_publish_connection split_srt(const url_parts& parts) {
    lumo_publish_connection connection;
    std::vector<query_pair> kept;
    for (const query_pair& pair : pairs_of(parts.query)) {
        if (is_secret_parameter(pair))
            connection.secret_options.emplace_back(pair.name, percent_decode(pair.value));
        else
            kept.push_back(pair);
    }
    connection.url = parts.scheme + "://" + parts.authority + parts.path;
    if (!kept.empty())
        connection.url += "?" + join_pairs(kept);
    return connection;
}

}  // namespace

lumo_publish_connection lumo_split_publish_url(const std::string& url) {
    url_parts parts;
    if (!split_url(url, parts))
        return lumo_publish_connection{url, {}};
    switch (protocol_of(parts.scheme)) {
        case lumo_publish_protocol::rtmp:
            return split_rtmp(parts);
        case lumo_publish_protocol::srt:
            return split_srt(parts);
        case lumo_publish_protocol::none:
            break;
    }
    return lumo_publish_connection{url, {}};
}

// Expects the key to be joined into url already; out is written only when every check passes, with
// FLV for RTMP and MPEG-TS for SRT.
bool lumo_parse_publish_url(const std::string& url, lumo_publish_url& out, std::string& error) {
    url_parts parts;
    if (has_control_or_space(url)) {
        error = "the publish URL holds spaces or control characters";
        return false;
    }
    if (!split_url(url, parts) || protocol_of(parts.scheme) == lumo_publish_protocol::none) {
        error = "the publish URL must start with rtmp://, rtmps:// or srt://";
        return false;
    }
    if (host_of(parts.authority).empty()) {
        error = "the publish URL has no host";
        return false;
    }
    out.protocol = protocol_of(parts.scheme);
    out.container = out.protocol == lumo_publish_protocol::rtmp ? "flv" : "mpegts";
    out.masked = lumo_mask_publish_url(url);
    return true;
}

std::string lumo_mask_publish_url(const std::string& url) {
    url_parts parts;
    if (!split_url(url, parts))
        return LUMO_PUBLISH_MASK;
    std::string masked = parts.scheme + "://" + mask_authority(parts.authority);
    switch (protocol_of(parts.scheme)) {
        case lumo_publish_protocol::rtmp:
            return masked + mask_rtmp_path(parts);
        case lumo_publish_protocol::srt:
            masked += parts.path;
            return parts.query.empty() ? masked : masked + "?" + mask_srt_query(parts.query);
        case lumo_publish_protocol::none:
            break;
    }
    return parts.scheme + "://" + LUMO_PUBLISH_MASK;
}

std::string lumo_join_publish_url(const std::string& url, const std::string& key) {
    if (key.empty())
        return url;
    url_parts parts;
    if (split_url(url, parts) && protocol_of(parts.scheme) == lumo_publish_protocol::srt)
        return url + (parts.query.empty() ? "?" : "&") + "streamid=" + percent_encode(key);
    std::string joined = url;
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    return joined + "/" + key;
}
