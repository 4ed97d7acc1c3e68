// lumo_page_peer: plays the live-room page against a running service.
//
//   lumo_page_peer [--port N] [--out DIR] [--role R] [--seconds N] [--until FILE] [--vmt IP]
//                  [--send-port N] [--receive-port N]
//
// Connects, reads the policy, logs in, registers the six channels and the lyric receiver,
// starts sending for the role, receives for the given seconds (or, with --until, until FILE
// exists, at most those seconds), stops, logs out and prints what each channel received. The media
// goes to DIR (default: the current folder). The login names the media server IP with its send and
// receive ports (default 9100 and 9101).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "lumo_page_show.h"

namespace {

struct peer_options {
    uint16_t port = 9002;
    std::string out_dir = ".";
    uint32_t role = 0;
    int seconds = 5;
    std::string until_file;
    std::string vmt_ip = "127.0.0.1";
    uint32_t send_port = 9100;
    uint32_t receive_port = 9101;
};

bool parse(int argc, char** argv, peer_options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (name == "--port") {
            options.port = static_cast<uint16_t>(std::atoi(value));
        } else if (name == "--out") {
            options.out_dir = value;
        } else if (name == "--role") {
            options.role = static_cast<uint32_t>(std::atoi(value));
        } else if (name == "--seconds") {
            options.seconds = std::atoi(value);
        } else if (name == "--until") {
            options.until_file = value;
        } else if (name == "--vmt") {
            options.vmt_ip = value;
        } else if (name == "--send-port") {
            options.send_port = static_cast<uint32_t>(std::atoi(value));
        } else if (name == "--receive-port") {
            options.receive_port = static_cast<uint32_t>(std::atoi(value));
        } else {
            return false;
        }
    }
    return true;
}

// Receives for the given seconds, or less when the stop file appears.
void receive(const peer_options& options) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::seconds(options.seconds);
    constexpr auto kLook = std::chrono::milliseconds(100);
    while (clock::now() < end) {
        std::error_code error;
        if (!options.until_file.empty() && std::filesystem::exists(options.until_file, error))
            return;
        std::this_thread::sleep_for(std::min<clock::duration>(kLook, end - clock::now()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    peer_options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: lumo_page_peer [--port N] [--out DIR] [--role R] [--seconds N] "
                     "[--until FILE] [--vmt IP] [--send-port N] [--receive-port N]\n");
        return 2;
    }
    lumo_page_show show(options.port, options.out_dir);
    if (show.open(options.vmt_ip.c_str(), options.send_port, options.receive_port) != 0) {
        std::fprintf(stderr, "page session failed at: %s\n", show.error().c_str());
        return 1;
    }
    std::printf("logged in, channels registered\n");
    const int start_status = show.start(options.role, 40);
    std::printf("start role %u: status %d\n", options.role, start_status);
    std::fflush(stdout);
    receive(options);
    std::printf("stop: status %d\n", show.stop());
    for (int n = 0; n < 3; ++n) {
        std::printf("video%d: %llu frames, audio%d: %llu frames\n", n + 1,
                    static_cast<unsigned long long>(show.video_frames(n)), n + 1,
                    static_cast<unsigned long long>(show.audio_frames(n)));
    }
    std::printf("lyrics: %llu lines\n", static_cast<unsigned long long>(show.lyric_lines()));
    show.close();
    return start_status == 1 ? 0 : 1;
}
