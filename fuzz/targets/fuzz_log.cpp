// Every fuzz target logs into a small file of its own instead of standard error, which stays
// for the fuzzer's report; the file goes at exit.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lumo_log.h"

namespace {

std::string& log_path() {
    static std::string path;
    return path;
}

void remove_log() {
    vfs_log_close();
    unlink(log_path().c_str());
    unlink((log_path() + ".1").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = getenv("TMPDIR");
    log_path() = std::string(folder != nullptr ? folder : "/tmp") + "/lumo-fuzz-" +
                 std::to_string(getpid()) + ".log";
    vfs_log_init(log_path().c_str());
    vfs_log_set_rotation(1 << 20, 1);
    std::atexit(remove_log);
    return 0;
}
