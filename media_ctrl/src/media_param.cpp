/*
 * Reads the encoder parameters from a fixed file in the install folder and parses them strictly in
 * one order, each name followed by blanks and an integer. A parsed set is cached in function
 * statics behind a mutex, so later callers get a copy without reading the file.
 */
#include "media_param.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "lumo_log.h"
#include "lumo_registry.h"

namespace {

constexpr const char* kParamFileName = "media_param.conf";

// Matches "<name> <int>" at the front of text, then skips the following white space.
bool take_entry(std::string_view& text, std::string_view name, int* value) {
    // This is a prefix match only: a longer name such as hevc_brx passes here but then fails the
    // blank check.
    if (text.substr(0, name.size()) != name)
        return false;
    text.remove_prefix(name.size());
    size_t blank = 0;
    while (blank < text.size() && std::isspace(static_cast<unsigned char>(text[blank])))
        ++blank;
    if (blank == 0)
        return false;
    text.remove_prefix(blank);
    // from_chars takes an optional '-' and base-10 digits and writes value only on success. A
    // leading '+' or a missing number fails the entry.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (error != std::errc())
        return false;
    text.remove_prefix(end - text.data());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<media_param> parse_media_param(std::string_view text) {
    media_param p;
    const std::pair<std::string_view, int*> entries[] = {
        {"hevc_br", &p.hevc_br},
        {"local_h264_br", &p.local_h264_br},
        {"remote_h264_br", &p.remote_h264_br},
        {"small_h264_br", &p.small_h264_br},
        {"hevc_gop", &p.hevc_gop},
        {"local_h264_gop", &p.local_h264_gop},
        {"remote_h264_gop", &p.remote_h264_gop},
        {"frame_rate", &p.frame_rate},
        {"force_h264", &p.force_h264},
    };
    for (const auto& [name, value] : entries)
        if (!take_entry(text, name, value))
            return std::nullopt;
    return p;
}

std::optional<media_param> get_media_param() {
    static std::mutex lock;
    static media_param cached;
    std::lock_guard<std::mutex> guard(lock);
    // A nonzero remote_h264_gop marks the cache as filled. A file whose value is 0 still parses,
    // but it is read again on each call.
    if (cached.remote_h264_gop != 0)
        return cached;

    const std::string path = lumo_install_location() + kParamFileName;
    std::ifstream file(path);
    if (!file) {
        debug_info("open %s err", path.c_str());
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<media_param> read = parse_media_param(text.str());
    if (read)
        cached = *read;
    return read;
}
