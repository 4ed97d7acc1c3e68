/*
 * Reads and writes the settings file line by line. Each lookup reads every line again and finds
 * the section header, then the key inside it, comparing names without regard to case. Each write
 * edits the line list in memory and writes it whole to a temporary file, which is then renamed
 * over the original. find_key serves both reads and writes: besides the key's line it reports
 * where a new key must go. A write therefore replaces the line, inserts after the section's last
 * non-blank line, or appends a new section at the end. Nothing but the path is kept between calls.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Strips spaces, tabs, CR and LF at both ends; a blank or empty line gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const std::string& b) {
    // The cast to unsigned char keeps UTF-8 bytes above 127 within the range std::tolower accepts;
    // in the default C locale only ASCII letters fold, so other letters must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // Binary mode keeps the CR of CRLF files, which is stripped below. A missing or unreadable
    // file gives no lines: readers then see every key as missing, and writers start from an empty
    // file.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string> section_of(const std::string& line) {
    const std::string text = trimmed(line);
    // Example: "  [ VOLUME ]" gives "VOLUME", and "[]" gives an empty name.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return trimmed(text.substr(1, text.size() - 2));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string> key_of(const std::string& line) {
    const auto equals = line.find('=');
    // A header such as "[a=b]" counts as a section, not as the key "[a".
    if (equals == std::string::npos || section_of(line))
        return std::nullopt;
    return trimmed(line.substr(0, equals));
}

// Index of the key's line inside the section, or -1. section_end receives the index just past
// the section's last line (-1 when the section is missing).
int find_key(const std::vector<std::string>& lines, const std::string& section,
             const std::string& key, int& section_end) {
    bool inside = false;
    int found = -1;
    section_end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = section_of(lines[i])) {
            // The next header after the wanted section ends the search, so only the first section
            // with that name is searched.
            if (inside)
                return found;
            inside = same_name(*name, section);
            if (inside)
                section_end = static_cast<int>(i) + 1;
            continue;
        }
        if (!inside)
            continue;
        // section_end follows the last non-blank line, so a new key goes before the blank lines
        // that separate sections. Example: for [A], x=1, blank, [B], looking for y in A gives
        // section_end 2, and y lands between x=1 and the blank.
        if (!trimmed(lines[i]).empty())
            section_end = static_cast<int>(i) + 1;
        const auto name = key_of(lines[i]);
        // found < 0 keeps the first of duplicate keys, which is the one get_string returns and
        // write_string replaces.
        if (found < 0 && name && same_name(*name, key))
            found = static_cast<int>(i);
    }
    return found;
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
    const std::string temporary = path + ".new";
    {
        // Writing goes to path + ".new" first, so a failed write leaves the old file as it was.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines)
            out << line << '\n';
        out.flush();
        // Also false when the temporary file could not be opened at all.
        if (!out)
            return false;
    }
    // When the rename fails, the temporary file is removed and the original stays untouched.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool CIniFile::exists() const {
    std::error_code ignored;
    // The error_code overload reports a failed check as false instead of throwing.
    return !path_.empty() && std::filesystem::is_regular_file(path_, ignored);
}

std::string CIniFile::get_string(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    const auto lines = read_lines(path_);
    int section_end = -1;
    const int index = find_key(lines, section, key, section_end);
    if (index < 0)
        return fallback;
    const std::string& line = lines[static_cast<size_t>(index)];
    // The value is everything after the first '=', trimmed: "k = a=b " gives "a=b".
    return trimmed(line.substr(line.find('=') + 1));
}

int CIniFile::get_int(const std::string& section, const std::string& key, int fallback) const {
    const std::string text = get_string(section, key, {});
    char* end = nullptr;
    // strtol stops at the first non-digit: "12px" gives 12 and "-3" gives -3. An empty value or
    // "abc" leaves end at the start, so the fallback is returned.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return fallback;
    return static_cast<int>(value);
}

bool CIniFile::write_string(const std::string& section, const std::string& key,
                            const std::string& value) const {
    if (path_.empty())
        return false;
    auto lines = read_lines(path_);
    int section_end = -1;
    const int index = find_key(lines, section, key, section_end);
    // The caller's spelling of the key replaces the file's spelling, and the value is written as
    // given, with no quoting.
    const std::string line = key + "=" + value;
    if (index >= 0) {
        lines[static_cast<size_t>(index)] = line;
    } else if (section_end >= 0) {
        lines.insert(lines.begin() + section_end, line);
    } else {
        // When the section is missing, it is appended with the key at the end of the file; this is
        // also how a missing file gets created.
        lines.push_back("[" + section + "]");
        lines.push_back(line);
    }
    return write_lines(path_, lines);
}

bool CIniFile::write_int(const std::string& section, const std::string& key, int value) const {
    return write_string(section, key, std::to_string(value));
}
