/*
 * Implements the helpers that lumo_platform sources share: turning object names into file-name
 * components, checking who owns a file, taking flock with EINTR retries, reading whole files,
 * lower-casing ASCII and reading the monotonic clock in milliseconds. All of them are stateless
 * apart from reading the LUMO_OBJECT_NAMESPACE environment variable during encoding.
 */
#include "lumo_platform_util.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace lumo_platform {

namespace {

// Every byte outside [A-Za-z0-9_.-] as "%XX".
std::string escape_bytes(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (safe) {
            out += static_cast<char>(c);
        } else {
            // Each unsafe byte becomes '%' and two upper-case hex digits, high nibble first: "a b"
            // becomes "a%20b".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string encode_name(const std::string& name) {
    static const char kGlobal[] = "Global\\";
    static const char kLocal[] = "Local\\";
    std::string rest = name;
    std::string out;
    const char* name_space = std::getenv("LUMO_OBJECT_NAMESPACE");
    if (name_space != nullptr && *name_space != '\0')
        out = escape_bytes(name_space) + ".";
    // rfind with position 0 only tests for a prefix. Only one leading prefix is removed, so
    // "Global\x" becomes "Global_x".
    if (rest.rfind(kGlobal, 0) == 0) {
        out += "Global_";
        rest.erase(0, sizeof kGlobal - 1);
    } else if (rest.rfind(kLocal, 0) == 0) {
        rest.erase(0, sizeof kLocal - 1);
    }
    out += escape_bytes(rest);
    return out;
}

bool owned_by_me(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_uid == geteuid();
}

int lock_exclusive(int fd) {
    // Waits until the lock is held; a signal only restarts the wait.
    return retry_eintr([fd] { return flock(fd, LOCK_EX); });
}

bool read_text_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    // Reads through rdbuf, so an empty file gives empty text and true.
    content << in.rdbuf();
    *text = content.str();
    return true;
}

std::string to_lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds times 1000 plus whole milliseconds of the nanoseconds: 2 s and 500000000 ns
    // give 2500.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace lumo_platform
