// What the local gift server answers to a request path (pure, apart from looking at files):
//   first segment "crossdomain.xml"  the cross-domain policy document
//   first segment "1.xml"            the test document
//   anything else                    the gift named by the last segment: "gifts/<name>", or,
//                                    when missing (a synchronisation is asked for), the preview
//                                    "png_flv/<name without its last 8 characters>_swf.flv"
// Every answer stays inside its folder: a path with a ".." or "." segment, a name with a
// backslash or control character, and a file whose real path (symlinks followed) is outside
// the folder are not found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class lumo_gift_reply_kind { policy, hello, file, not_found };

struct lumo_gift_reply {
    lumo_gift_reply_kind kind = lumo_gift_reply_kind::not_found;
    std::string path;          // file: the file to send
    std::string content_type;  // file: by the path's extension
};

// The answer documents.
extern const char kLumoGiftPolicy[];
extern const char kLumoGiftHello[];

// The segments of a request path ("/a/b.flv" gives "a", "b.flv"); empty segments are dropped.
std::vector<std::string> lumo_gift_path_segments(const std::string& path);

// The reply for a request path (as the HTTP library decoded it). data_dir ends with '/';
// on_missing is called when the gift is not in "gifts/".
lumo_gift_reply lumo_resolve_gift_request(const std::string& path, const std::string& data_dir,
                                          const std::function<void()>& on_missing);

// The content type for a file extension without its dot ("flv" gives "video/x-flv").
std::string lumo_gift_content_type(const std::string& extension);
