/*
 * Loads and saves the list of publish targets as plain text, where each "[target]" line opens an
 * entry and the "url=" and "key=" lines after it fill that entry. Saving builds the whole text
 * first, writes it to "<path>.tmp" with owner-only rights, syncs it and renames it over the file,
 * so the file is replaced as a whole.
 */
#include "lumo_publish_targets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "lumo_log.h"

const char LUMO_PUBLISH_TARGETS_FILE[] = "publish.ini";

namespace {

bool has_line_break(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Loops because write may accept fewer bytes than asked; an interrupted call is retried, and a
// zero or negative result returns false.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool lumo_load_publish_targets(const std::string& path, std::vector<lumo_publish_target>& out) {
    out.clear();
    std::ifstream file(path);
    if (!file) {
        // A missing file means no targets yet and counts as success, with out left empty.
        if (errno == ENOENT)
            return true;
        debug_info("publish targets %s: cannot read: %s", path.c_str(), strerror(errno));
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "[target]") {
            out.emplace_back();
        } else if (!out.empty() && line.rfind("url=", 0) == 0) {
            out.back().url = line.substr(4);
        } else if (!out.empty() && line.rfind("key=", 0) == 0) {
            out.back().key = line.substr(4);
        }
    }
    return true;
}

bool lumo_save_publish_targets(const std::string& path,
                               const std::vector<lumo_publish_target>& targets) {
    std::string text;
    for (const auto& target : targets) {
        // A line break inside a value would read back as extra lines, so a key of "x\n[target]"
        // would add a target; the whole save is refused instead.
        if (has_line_break(target.url) || has_line_break(target.key)) {
            debug_info("publish targets %s: a value holds a line break", path.c_str());
            return false;
        }
        text += "[target]\nurl=" + target.url + "\nkey=" + target.key + "\n";
    }
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        debug_info("publish targets %s: cannot write: %s", path.c_str(), strerror(errno));
        return false;
    }
    // An older temporary file may have been made with other rights.
    const bool written = fchmod(fd, 0600) == 0 && write_all(fd, text) && fsync(fd) == 0;
    ::close(fd);
    // The rename follows only a successful sync; on any failure the temporary file is removed and
    // the existing file is left as it was.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        debug_info("publish targets %s: cannot write: %s", path.c_str(), strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
