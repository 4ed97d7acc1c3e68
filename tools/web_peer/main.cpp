// lumo_web_peer [--port N] [--machine-id ID]: serves the platform's web requests on 127.0.0.1
// until interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumo_web_peer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    int port = 8080;
    lumo_web_peer peer;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--machine-id") == 0 && i + 1 < argc) {
            peer.set_machine_id(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--machine-id ID]\n", argv[0]);
            return 2;
        }
    }
    const int bound = peer.start(static_cast<uint16_t>(port));
    if (bound < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("web peer on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop)
        pause();
    return 0;
}
