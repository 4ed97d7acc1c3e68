// Page connection bytes as they arrive: reassembled into messages in random read sizes and each
// message handed to the whole service as the page connector hands it over, so the dispatcher's
// checks and handlers run with the real media controller, transport, recorder, effects and
// publisher. One service lives for the whole run, in a data folder of its own; every input ends
// with the connection closing, so a session an input opened does not outlive it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "lumo_assistant_main.h"
#include "lumo_page_codec.h"

namespace {

// A page connection the service never accepted: replies to it are dropped.
constexpr int kConnection = 1000;

std::string& data_dir() {
    static std::string path;
    return path;
}

void remove_data_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(data_dir(), ignored);
}

LumoAssistantMain& service() {
    static std::unique_ptr<LumoAssistantMain> main = [] {
        const char* folder = getenv("TMPDIR");
        data_dir() = std::string(folder != nullptr ? folder : "/tmp") + "/lumo-fuzz-data-" +
                     std::to_string(getpid()) + "/";
        std::filesystem::create_directories(data_dir());
        std::atexit(remove_data_dir);
        lumo_service_options options;
        options.page_port = 0;
        options.page_ws_port = 0;
        options.launcher_port = 1;  // nothing listens: the monitor only retries
        options.launcher_path = data_dir() + "no-launcher";
        options.data_dir = data_dir();
        return std::make_unique<LumoAssistantMain>(options);
    }();
    return *main;
}

// The media server a login names is moved to loopback: the fuzzer sends nothing to the network.
void keep_on_loopback(MsgHead& head, uint8_t* payload) {
    if (head.msg_id == LUMO_WEB_LOGIN && head.data_len >= sizeof(tLUMO_WEB_LOGIN::vmt_ip)) {
        static const char kLoopback[sizeof(tLUMO_WEB_LOGIN::vmt_ip)] = "127.0.0.1";
        std::memcpy(payload + offsetof(tLUMO_WEB_LOGIN, vmt_ip), kLoopback, sizeof kLoopback);
    }
}

void deliver(const MsgHead& head, const uint8_t* payload) {
    static uint8_t copy[LUMO_PAGE_REQUEST_MAX_PAYLOAD];
    MsgHead message = head;
    if (head.data_len > 0)
        std::memcpy(copy, payload, head.data_len);
    keep_on_loopback(message, copy);
    service().procMsg(kConnection, message, copy, message.data_len, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the read size, as the socket splits the stream.
    const size_t read_size = 1 + data[0] % 64;
    lumo_page_assembler assembler;
    for (size_t at = 1; at < size; at += read_size) {
        const size_t chunk = size - at < read_size ? size - at : read_size;
        if (!assembler.feed(data + at, chunk, deliver))
            break;
    }
    MsgHead closed{};
    service().procMsg(kConnection, closed, nullptr, 0, true);
    return 0;
}
