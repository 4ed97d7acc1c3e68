// The settings file format: "[section]" headers and "key=value" lines, read and written the way
// the Windows private-profile functions do (GetPrivateProfileInt/String,
// WritePrivateProfileString).
//
// Section and key names compare without regard to ASCII case; blanks around names and values
// are dropped. Every call reads the file anew; a write replaces the file atomically (a new file
// renamed over the old), keeping every other line as it was. Text is UTF-8. UI thread.
#pragma once

#include <string>

class CIniFile {
public:
    explicit CIniFile(std::string path = {}) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    void set_path(std::string path) { path_ = std::move(path); }
    bool exists() const;

    // The integer at the start of the value (an optional sign, then digits), or fallback when
    // the key is missing or its value does not start with a number.
    int get_int(const std::string& section, const std::string& key, int fallback) const;
    // The value, or fallback when the key is missing.
    std::string get_string(const std::string& section, const std::string& key,
                           const std::string& fallback) const;

    // Writes the key (creating the file, the section or the key as needed). False when the
    // file cannot be written.
    bool write_string(const std::string& section, const std::string& key,
                      const std::string& value) const;
    bool write_int(const std::string& section, const std::string& key, int value) const;

private:
    std::string path_;
};
