// Versions of the assistant: the web server's version answer, the local "VERSION" file, their
// comparison and the package names made from them. Pure functions.
#pragma once

#include <string>

struct lumo_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The newest version as "uploads/getVersion" describes it.
struct lumo_web_version_info {
    lumo_version version;
    std::string version_no;   // as sent ("2.0.10")
    std::string package_url;  // "version_path"
    bool forced = false;      // "version_type" non-zero
    std::string md5;          // "version_md5", empty when the answer had none
};

// "major.minor.patch": exactly two dots, each part read as atoi reads it. False otherwise.
bool lumo_parse_version(const std::string& text, lumo_version* version);

// True when web is newer than local, compared part by part (2.0.10 is newer than 2.0.9, 2.1.0
// newer than 2.0.99).
bool lumo_is_newer(const lumo_version& web, const lumo_version& local);

// Reads the version answer: a JSON object with "code" 0, "body" with "version_no" (two dots),
// "version_path", "version_type" and optionally "version_md5". False for anything else
// (malformed JSON, a missing field, another code).
bool lumo_parse_version_answer(const std::string& json, lumo_web_version_info* info);

// The version in the "VERSION" file written by the build beside the programs (first line
// "major.minor.patch"). False when the file is missing or holds no version.
bool lumo_read_local_version(const std::string& path, lumo_version* version);

// The package's extension from its URL: the last path segment's suffix from its last dot
// (".deb", ".msi"); ".deb" when the segment has none or an odd one (more than 8 characters or
// anything but letters and digits).
std::string lumo_package_extension(const std::string& url);

// "Lumo_setup_v<major>_<minor>_<patch>" + extension; the finished download carries "ok_" in front.
std::string lumo_package_name(const lumo_version& version, const std::string& extension);
