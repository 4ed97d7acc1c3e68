/*
 * Stores string values in an INI-style text file under the user's config directory, as [key]
 * sections of name=value lines, in the manner of a registry. Keys are normalised to single
 * backslash separators, and keys and names are matched case-insensitively. Each read parses the
 * whole file. Each write goes through rewrite, which takes an exclusive lock on a separate .lock
 * file, re-reads the file, lets an edit change its lines, and replaces the file by renaming a
 * freshly written temporary file over it. Values are escaped so that backslashes, newlines and
 * carriage returns fit on one line.
 */
#include "lumo_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "lumo_paths.h"
#include "lumo_platform_util.h"

namespace {

std::string trim(const std::string& text) {
    // Carriage returns are trimmed as well, so files with CRLF line ends parse the same.
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// "Software/halv\" -> "Software\halv": one separator, no leading or trailing one.
std::string normal_key(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '/')
            c = '\\';
        // Runs of separators collapse and leading ones are dropped: "/a//b" becomes "a\b".
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            // Backslashes are doubled, so literal text such as backslash-n round-trips. "a\nb" is
            // stored as "a\\nb", and unescape turns "\\" back into a single backslash followed by
            // n.
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Unknown escapes such as \t are kept as two characters.
        if (text[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The section header text of a line ("[key]" -> "key"), or false.
bool section_of(const std::string& line, std::string* key) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    *key = normal_key(trim(t.substr(1, t.size() - 2)));
    return true;
}

// Splits "name=value" (name trimmed, value raw).
bool value_of(const std::string& line, std::string* name, std::string* raw_value) {
    // The split is at the first '=', so a value may contain '='. Names cannot, because set rejects
    // them.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    *name = trim(line.substr(0, eq));
    *raw_value = line.substr(eq + 1);
    // A line with an empty name is not a value.
    return !name->empty();
}

// Where key's section is: [header, end) of its lines; header = npos when missing.
void find_section(const std::vector<std::string>& lines, const std::string& key, size_t* header,
                  size_t* end) {
    *header = std::string::npos;
    *end = lines.size();
    const std::string wanted = lumo_platform::to_lower(normal_key(key));
    std::string found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!section_of(lines[i], &found))
            continue;
        // Once the key's header is found, the next header ends its section; otherwise the section
        // runs to the end of the file. Later duplicate sections of the same key are ignored.
        if (*header != std::string::npos) {
            *end = i;
            return;
        }
        if (lumo_platform::to_lower(found) == wanted)
            *header = i;
    }
}

// Index of value `name` in [begin, end), or npos.
size_t find_value(const std::vector<std::string>& lines, size_t begin, size_t end,
                  const std::string& name, std::string* raw_value) {
    // The first matching line in the section wins.
    const std::string wanted = lumo_platform::to_lower(trim(name));
    std::string found;
    std::string raw;
    for (size_t i = begin; i < end; ++i) {
        if (value_of(lines[i], &found, &raw) && lumo_platform::to_lower(found) == wanted) {
            if (raw_value != nullptr)
                *raw_value = raw;
            return i;
        }
    }
    return std::string::npos;
}

// Rewrites the file: edit(lines) changes the lines; then a new file replaces the old one.
template <typename Edit>
int rewrite(Edit edit) {
    const std::string path = lumo_registry_path();
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return -1;
    // The directory is created private to the user (0700).
    if (lumo_make_dirs(path.substr(0, slash), 0700) != 0)
        return -1;
    const std::string lock_path = path + ".lock";
    // The lock lives on a separate file because the registry file itself is replaced by rename
    // while the lock is held.
    const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0)
        return -1;
    int result = -1;
    if (lumo_platform::lock_exclusive(lock_fd) == 0) {
        std::string text;
        // A missing file reads as empty text, so the edit starts from no lines.
        lumo_platform::read_text_file(path, &text);
        std::vector<std::string> lines = split_lines(text);
        edit(lines);
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        // The temporary file sits next to the target, so the rename stays on one file system and
        // replaces the file in one step. Readers see either the old file or the new one.
        const std::string temp_path = path + ".tmp" + std::to_string(getpid());
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A short write or a failed fsync leaves the old file in place and removes the
            // temporary file.
            const bool written =
                write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) &&
                fsync(fd) == 0;
            close(fd);
            if (written && rename(temp_path.c_str(), path.c_str()) == 0) {
                result = 0;
            } else {
                unlink(temp_path.c_str());
            }
        }
    }
    // Closing the descriptor releases the lock.
    close(lock_fd);
    return result;
}

}  // namespace

std::string lumo_registry_path() {
    const std::string config = lumo_config_home();
    // With no config home the path is empty, and every read and write fails.
    return config.empty() ? config : config + "halv/registry.ini";
}

int lumo_reg_get_string(const std::string& key, const std::string& name, std::string* data) {
    std::string text;
    // A missing file returns -1, the same as a missing value.
    if (!lumo_platform::read_text_file(lumo_registry_path(), &text))
        return -1;
    const std::vector<std::string> lines = split_lines(text);
    size_t header, end;
    find_section(lines, key, &header, &end);
    if (header == std::string::npos)
        return -1;
    std::string raw;
    if (find_value(lines, header + 1, end, name, &raw) == std::string::npos)
        return -1;
    if (data != nullptr)
        *data = unescape(trim(raw));
    return 0;
}

int lumo_reg_set_string(const std::string& key, const std::string& name, const std::string& data) {
    const std::string clean_name = trim(name);
    // Names containing '=', '[', ']' or a newline would not parse back, so they are refused.
    if (normal_key(key).empty() || clean_name.empty() ||
        clean_name.find_first_of("=[]\n") != std::string::npos) {
        return -1;
    }
    return rewrite([&](std::vector<std::string>& lines) {
        const std::string line = clean_name + "=" + escape(data);
        size_t header, end;
        find_section(lines, key, &header, &end);
        if (header == std::string::npos) {
            // A blank line separates a new section from the one before it.
            if (!lines.empty() && !trim(lines.back()).empty())
                lines.push_back("");
            lines.push_back(std::string(1, '[').append(normal_key(key)).append("]"));
            lines.push_back(line);
            return;
        }
        const size_t at = find_value(lines, header + 1, end, clean_name, nullptr);
        if (at != std::string::npos) {
            lines[at] = line;
            return;
        }
        size_t insert = end;  // after the section's last non-blank line
        while (insert > header + 1 && trim(lines[insert - 1]).empty())
            --insert;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
    });
}

int lumo_reg_delete_value(const std::string& key, const std::string& name) {
    // Deleting an absent value succeeds without touching the file.
    if (lumo_reg_get_string(key, name, nullptr) != 0)
        return 0;
    return rewrite([&](std::vector<std::string>& lines) {
        size_t header, end;
        find_section(lines, key, &header, &end);
        // The lookup is repeated under the lock, because the file may have changed since the check
        // above.
        if (header == std::string::npos)
            return;
        const size_t at = find_value(lines, header + 1, end, name, nullptr);
        if (at != std::string::npos)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

std::string lumo_install_location() {
    std::string location;
    // An empty stored location falls back to the program directory.
    if (lumo_reg_get_string(LUMO_REG_KEY_HALV, LUMO_REG_VALUE_LOCATION, &location) == 0 &&
        !location.empty()) {
        return lumo_with_slash(location);
    }
    return lumo_program_dir();
}
