/*
 * Pure helpers for version text, the server's version answer, the local VERSION file and package
 * file names. lumo_parse_version_answer fills a local copy and writes the caller's struct only on
 * success. lumo_parse_version writes its output as soon as the dot count passes.
 */
#include "lumo_update_version.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <tuple>

namespace {

bool is_string(const Json::Value& object, const char* key) {
    return object.isMember(key) && object[key].isString();
}

}  // namespace

bool lumo_parse_version(const std::string& text, lumo_version* version) {
    // Only the dot count is checked. Each part goes through atoi, so an empty or non-numeric part
    // reads as 0: "2.x.3" gives 2.0.3.
    if (std::count(text.begin(), text.end(), '.') != 2)
        return false;
    const size_t first = text.find('.');
    const size_t second = text.find('.', first + 1);
    version->major = std::atoi(text.substr(0, first).c_str());
    version->minor = std::atoi(text.substr(first + 1, second - first - 1).c_str());
    version->patch = std::atoi(text.substr(second + 1).c_str());
    return true;
}

bool lumo_is_newer(const lumo_version& web, const lumo_version& local) {
    // Tuple comparison stops at the first part that differs. For 2.1.0 against 2.0.99 it decides
    // at minor, where 1 > 0.
    return std::tie(web.major, web.minor, web.patch) >
           std::tie(local.major, local.minor, local.patch);
}

bool lumo_parse_version_answer(const std::string& json, lumo_web_version_info* info) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject())
        return false;
    // The code must be a JSON integer, so the string "0" is rejected.
    if (!root.isMember("code") || !root["code"].isIntegral() || root["code"].asInt() != 0)
        return false;
    const Json::Value& body = root["body"];
    if (!body.isObject() || !is_string(body, "version_no") || !is_string(body, "version_path") ||
        !is_string(body, "version_type"))
        return false;
    lumo_web_version_info parsed;
    parsed.version_no = body["version_no"].asString();
    if (!lumo_parse_version(parsed.version_no, &parsed.version))
        return false;
    parsed.package_url = body["version_path"].asString();
    // version_type is a string holding a number; any text that atoi reads as non-zero marks the
    // update as forced, and "abc" reads as 0.
    parsed.forced = std::atoi(body["version_type"].asString().c_str()) != 0;
    // A missing or non-string md5 leaves md5 empty, and the version check then treats the package
    // as having no digest.
    if (is_string(body, "version_md5"))
        parsed.md5 = body["version_md5"].asString();
    *info = parsed;
    return true;
}

bool lumo_read_local_version(const std::string& path, lumo_version* version) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return false;
    // Trailing whitespace, such as a carriage return that getline leaves behind, is trimmed before
    // parsing.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return lumo_parse_version(line, version);
}

std::string lumo_package_extension(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t start = path.find('/', scheme + 3);
        path = start == std::string::npos ? std::string() : path.substr(start);
    }
    const std::string segment = path.substr(path.find_last_of('/') + 1);
    const size_t dot = segment.find_last_of('.');
    if (dot == std::string::npos)
        return ".deb";
    const std::string extension = segment.substr(dot);
    // The size includes the dot: ".msi" is 4, and at most 8 characters may follow the dot. A lone
    // "." fails.
    const bool plain = extension.size() > 1 && extension.size() <= 9 &&
                       std::all_of(extension.begin() + 1, extension.end(),
                                   [](unsigned char c) { return std::isalnum(c) != 0; });
    return plain ? extension : ".deb";
}

std::string lumo_package_name(const lumo_version& version, const std::string& extension) {
    return "Lumo_setup_v" + std::to_string(version.major) + "_" + std::to_string(version.minor) +
           "_" + std::to_string(version.patch) + extension;
}
