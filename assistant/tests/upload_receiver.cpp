// A stand-in for the outside upload program, for the tests of the upload hand-off: it opens the
// window "upload_msg", takes one copy-data message and writes it out for the test to read, then
// ends. $LUMO_UPLOAD_OUT names the file for the copied bytes; "<that file>.meta" gets a line
// "dw_data=<n> size=<bytes> sender=<pid>". The bytes file appears last (written beside and
// renamed), so a test that sees it may read both. Without a message it ends after 60 s.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_thread.h"
#include "lumo_window_msg.h"

namespace {

constexpr uint32_t kWaitMs = 60000;

bool write_file(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main() {
    const char* out = std::getenv("LUMO_UPLOAD_OUT");
    if (out == nullptr || *out == '\0') {
        std::fprintf(stderr, "LUMO_UPLOAD_OUT is not set\n");
        return 2;
    }
    const std::string out_path = out;
    lumo_event received;
    bool written = false;
    lumo_msg_window window;
    const int created = window.create(
        "upload_msg", nullptr,
        [&](uint64_t dw_data, const void* data, size_t size, int sender_pid) {
            if (written)
                return;
            const std::string meta = "dw_data=" + std::to_string(dw_data) +
                                     " size=" + std::to_string(size) +
                                     " sender=" + std::to_string(sender_pid) + "\n";
            written = write_file(out_path + ".meta", meta.data(), meta.size()) &&
                      write_file(out_path + ".part", data, size) &&
                      std::rename((out_path + ".part").c_str(), out_path.c_str()) == 0;
            received.set();
        });
    if (created != 0) {
        std::fprintf(stderr, "cannot open the window upload_msg\n");
        return 1;
    }
    received.wait(kWaitMs);
    window.destroy();
    return written ? 0 : 1;
}
