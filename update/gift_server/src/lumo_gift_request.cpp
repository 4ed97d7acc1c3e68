/*
 * Turns a request path, already decoded by the HTTP library, into a reply. The path is split into
 * non-empty segments and every segment is screened. The first segment picks one of the two fixed
 * documents; otherwise the last segment is looked up in the data folder's "gifts", and then, after
 * the missing-gift callback, as a preview in "png_flv". File lookups compare canonical paths, so a
 * symlink cannot lead out of its folder, and the content type comes from the found file's
 * extension.
 */
#include "lumo_gift_request.h"

#include <filesystem>

#include "lumo_log.h"

namespace fs = std::filesystem;

const char kLumoGiftPolicy[] =
    "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n"
    "<site-control permitted-cross-domain-policies=\"master-only\"/>\n"
    "<allow-access-from domain=\"*\"/>\n</cross-domain-policy>\n";
const char kLumoGiftHello[] = "<xml>hello world, lumohttpd-1.0.0</xml>";

namespace {

// Characters taken off a requested name before "_swf.flv" for the preview.
constexpr size_t kPreviewCut = 8;

// A single unsafe segment anywhere in the path makes the whole request not found, before any route
// is chosen. This holds even for a segment that is not the gift's name.
bool safe_segment(const std::string& segment) {
    if (segment == "." || segment == "..")
        return false;
    for (unsigned char c : segment) {
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    return true;
}

// The real path of folder + name when it is a regular file inside the folder.
bool file_inside(const std::string& folder, const std::string& name, std::string* path) {
    std::error_code error;
    // Both paths are made canonical, so symlinks are followed. The parent must equal the folder
    // exactly, so only a direct child passes: a file in a subfolder, or a symlink pointing
    // elsewhere, fails. A missing file sets error and also fails.
    const fs::path real_folder = fs::canonical(folder, error);
    if (error)
        return false;
    const fs::path real = fs::canonical(fs::path(folder) / name, error);
    if (error || real.parent_path() != real_folder || !fs::is_regular_file(real, error))
        return false;
    *path = real.string();
    return true;
}

lumo_gift_reply file_reply(const std::string& path) {
    lumo_gift_reply reply;
    const std::string file_name = fs::path(path).filename().string();
    // A found file whose name has no dot is answered as not found rather than given a default
    // type.
    const size_t dot = file_name.find_last_of('.');
    if (dot == std::string::npos)
        return reply;
    reply.kind = lumo_gift_reply_kind::file;
    reply.path = path;
    reply.content_type = lumo_gift_content_type(file_name.substr(dot + 1));
    return reply;
}

}  // namespace

std::vector<std::string> lumo_gift_path_segments(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    // The test uses <= so the part after the last slash is taken too. Empty spans from leading or
    // doubled slashes are skipped: "/a//b" gives "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

lumo_gift_reply lumo_resolve_gift_request(const std::string& path, const std::string& data_dir,
                                          const std::function<void()>& on_missing) {
    const std::vector<std::string> segments = lumo_gift_path_segments(path);
    lumo_gift_reply reply;
    if (segments.empty()) {
        debug_info("req_url.req_n[%d].", 0);
        return reply;
    }
    std::string logged = "url:";
    for (const std::string& segment : segments)
        logged += segment + " ";
    debug_info("%s", logged.c_str());
    // Screening comes after logging, so rejected paths still appear in the log.
    for (const std::string& segment : segments) {
        if (!safe_segment(segment))
            return reply;
    }
    if (segments.front() == "crossdomain.xml") {
        reply.kind = lumo_gift_reply_kind::policy;
        return reply;
    }
    if (segments.front() == "1.xml") {
        reply.kind = lumo_gift_reply_kind::hello;
        reply.content_type = lumo_gift_content_type("xml");
        return reply;
    }
    const std::string& name = segments.back();
    std::string found;
    // on_missing fires whenever "gifts" lacks the name, even when a preview then answers. For
    // example, "lily1234.flv" (12 characters) loses 8 and becomes "lily_swf.flv". Names of 8
    // characters or fewer get no preview.
    if (!file_inside(data_dir + "gifts", name, &found)) {
        if (on_missing)
            on_missing();
        if (name.size() <= kPreviewCut ||
            !file_inside(data_dir + "png_flv",
                         name.substr(0, name.size() - kPreviewCut) + "_swf.flv", &found))
            return reply;
    }
    debug_info("[gifts play start(local_path)] %s", found.c_str());
    return file_reply(found);
}

std::string lumo_gift_content_type(const std::string& extension) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {"xml", "text/xml"},
        {"flv", "video/x-flv"},
        {"swf", "application/x-shockwave-flash"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"mp4", "video/mp4"},
        {"mp3", "audio/mpeg"},
        {"json", "application/json"},
        {"txt", "text/plain"},
    };
    // The match is case-sensitive, so "PNG" falls through to application/octet-stream.
    for (const auto& known : kTypes) {
        if (extension == known.extension)
            return known.type;
    }
    return "application/octet-stream";
}
