// Helpers shared by the sources of lumo_platform; not part of its interface.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace lumo_platform {

// Turns a Windows object or window name into one safe file-name component: a leading "Global\"
// becomes "Global_", a leading "Local\" is dropped (Windows treats it as the default namespace),
// letters, digits, '_', '-' and '.' stay, every other byte becomes "%XX". When the environment
// variable LUMO_OBJECT_NAMESPACE is set and not empty, it goes in front (encoded the same way)
// with a '.': programs started with one namespace, as tests start them, meet only each other.
std::string encode_name(const std::string& name);

// Repeats a system call while it fails with EINTR.
template <typename Call>
auto retry_eintr(Call call) -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// True when the open file belongs to the effective user (a file planted by another user in a
// shared folder is refused).
bool owned_by_me(int fd);

// Takes an exclusive flock on fd, waiting without limit. 0 or -1.
int lock_exclusive(int fd);

// The whole file as bytes; false when it cannot be opened.
bool read_text_file(const std::string& path, std::string* text);

// ASCII letters made lower case (names compared without regard to case).
std::string to_lower(std::string text);

// Milliseconds of CLOCK_MONOTONIC (no offset), for deadlines.
uint64_t monotonic_ms();

}  // namespace lumo_platform
