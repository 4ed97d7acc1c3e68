/*
 * Backs the debug log. Each debug_info call first builds its whole line in a stack buffer, with
 * the timestamp and kernel thread id in front. It then takes one process-wide mutex to write that
 * line to the open file, or to standard error. The file, path and size counter live in a LogState
 * that is never freed, and vfs_log_init, vfs_log_set_rotation and vfs_log_close change it under
 * the same mutex. Rotation happens inside the write that would make the file too large.
 */
#include "lumo_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// The limit covers the whole line, prefix and newline included; longer text is cut, so a line is
// at most 4095 bytes.
constexpr size_t kMaxLineBytes = 4096;

struct LogState {
    std::mutex mutex;
    FILE* file = nullptr;
    std::string path;
    uint64_t size_bytes = 0;
    uint64_t max_bytes = 8u << 20;
    int keep = 3;
};

LogState& state() {
    static LogState* s = new LogState;  // never destroyed: threads may log during exit
    return *s;
}

std::string rotated_name(const std::string& path, int index) {
    return path + "." + std::to_string(index);
}

// Called with the mutex held.
void rotate(LogState& s) {
    fclose(s.file);
    s.file = nullptr;
    std::remove(rotated_name(s.path, s.keep).c_str());
    // Renames run from the highest index down so each one targets a name already freed: with keep
    // 3, .2 becomes .3, then .1 becomes .2.
    for (int i = s.keep - 1; i >= 1; --i) {
        std::rename(rotated_name(s.path, i).c_str(), rotated_name(s.path, i + 1).c_str());
    }
    if (s.keep > 0) {
        std::rename(s.path.c_str(), rotated_name(s.path, 1).c_str());
    } else {
        // With keep 0 no copies are kept, so the full file is deleted.
        std::remove(s.path.c_str());
    }
    // If reopening fails, file stays null and later calls fall back to standard error.
    s.file = fopen(s.path.c_str(), "a");
    s.size_bytes = 0;
}

size_t format_prefix(char* out, size_t capacity) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    int n = snprintf(out, capacity, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%ld] ",
                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, now.tv_nsec / 1000000L,
                     static_cast<long>(syscall(SYS_gettid)));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

extern "C" void debug_info(const char* format, ...) {
    char line[kMaxLineBytes];
    size_t len = format_prefix(line, sizeof line);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line + len, sizeof line - len - 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length; clamping it to the capacity minus 2 keeps len at
    // most 4094, so the newline below always fits.
    if (n > 0) len += std::min(static_cast<size_t>(n), sizeof line - len - 2);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
    line[len++] = '\n';

    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.file == nullptr) {
        fwrite(line, 1, len, stderr);
        return;
    }
    // The check comes before the write, so a file only passes max_bytes when a single line is
    // longer than the limit.
    if (s.size_bytes + len > s.max_bytes) rotate(s);
    if (s.file == nullptr) return;
    fwrite(line, 1, len, s.file);
    fflush(s.file);
    s.size_bytes += len;
}

extern "C" int vfs_log_init(const char* path) {
    if (path == nullptr) return -1;
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.file != nullptr) return 0;
    s.file = fopen(path, "a");
    if (s.file == nullptr) return -1;
    s.path = path;
    // The file is opened for appending; counting the bytes already there makes rotation include
    // what earlier runs wrote.
    fseek(s.file, 0, SEEK_END);
    long pos = ftell(s.file);
    s.size_bytes = pos > 0 ? static_cast<uint64_t>(pos) : 0;
    return 0;
}

extern "C" void vfs_log_set_rotation(uint64_t max_bytes, int keep) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.max_bytes = max_bytes;
    // A negative keep becomes 0; the new limits apply from the next write.
    s.keep = keep < 0 ? 0 : keep;
}

extern "C" void vfs_log_close(void) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.file != nullptr) fclose(s.file);
    s.file = nullptr;
    s.path.clear();
}
