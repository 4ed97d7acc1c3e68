// Publish targets as URLs: which container a URL takes, how it is shown in logs and notices
// (stream key masked), and how a URL and a separate stream key make one target. Pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class lumo_publish_protocol { none, rtmp, srt };

// What a publish URL says, as far as the publisher needs it.
struct lumo_publish_url {
    lumo_publish_protocol protocol = lumo_publish_protocol::none;
    const char* container = "";  // "flv" for rtmp:// and rtmps://, "mpegts" for srt://
    std::string masked;          // the URL with the stream key and any password masked
};

// The text that stands for a masked secret.
extern const char LUMO_PUBLISH_MASK[];

// Parses url. False with a reason in error (which never holds the URL itself) for a scheme other
// than rtmp, rtmps or srt, a missing host, or control characters or spaces.
bool lumo_parse_publish_url(const std::string& url, lumo_publish_url& out, std::string& error);

// The URL with its secrets masked: for rtmp(s), everything after the application (the first
// path segment) and any password; for srt, the values of streamid and passphrase. A URL that
// does not parse is masked whole after its scheme.
std::string lumo_mask_publish_url(const std::string& url);

// One target from a server URL and a separate stream key (empty: the URL as it is): rtmp(s) gets
// the key as the last path segment, srt as the percent-encoded streamid parameter.
std::string lumo_join_publish_url(const std::string& url, const std::string& key);

// How a target is handed to libavformat: a URL without secrets and the secrets as protocol
// options, so that no library log line that names the URL can show them. rtmp(s): the URL up to
// the application, the rest as "rtmp_playpath"; srt: the URL without the streamid and passphrase
// parameters, which become options of those names (percent-decoded).
struct lumo_publish_connection {
    std::string url;
    std::vector<std::pair<std::string, std::string>> secret_options;
};
lumo_publish_connection lumo_split_publish_url(const std::string& url);
