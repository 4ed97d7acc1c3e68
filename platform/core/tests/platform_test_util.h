// Helpers for the platform tests: unique object names and the helper process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo_named_object.h"
#include "lumo_process.h"
#include "lumo_test_support.h"

namespace platform_test {

// Exit codes of platform_test_helper.
enum helper_exit : int {
    kOk = 0,
    kNo = 1,           // timed out, refused, or "already existed"
    kFailed = 2,       // could not open, bad arguments
    kAbandoned = 4,    // lock-mutex got an abandoned mutex
    kDiedHolding = 3,  // hold-mutex ... exit
};

// A name no other test run uses: prefix + "lumo_test_<pid>_" + purpose.
inline std::string unique_name(const std::string& purpose, const std::string& prefix = "Global\\") {
    return prefix + "lumo_test_" + std::to_string(getpid()) + "_" + purpose;
}

// Removes the shared memory of a name a test used (a crashed helper may leave one behind).
inline void unlink_object(const std::string& name) {
    const std::string shm = lumo_named_object_shm_name(name.c_str());
    if (!shm.empty())
        shm_unlink(shm.c_str());
}

// Starts the helper with args and returns its pid (or -1).
inline pid_t start_helper(const std::vector<std::string>& args) {
    lumo_process_options options;
    options.detached = false;
    pid_t pid = -1;
    if (lumo_start_process(LUMO_PLATFORM_TEST_HELPER, args, options, &pid) != 0)
        return -1;
    return pid;
}

// Waits for a helper started with start_helper; its exit code, or -1000 when it did not end.
inline int finish_helper(pid_t pid, uint32_t timeout_ms = 30000) {
    int code = -1000;
    if (lumo_wait_process(pid, timeout_ms, &code) != 0)
        return -1000;
    return code;
}

// Runs the helper to its end and returns its exit code.
inline int run_helper(const std::vector<std::string>& args) {
    const pid_t pid = start_helper(args);
    return pid > 0 ? finish_helper(pid) : -2000;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the helper has written its ready file; false after the test support's limit.
inline bool wait_for_file(const std::string& path) {
    return lumo_test::wait_until([&] { return access(path.c_str(), F_OK) == 0; });
}

}  // namespace platform_test
