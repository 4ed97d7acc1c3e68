// lumo_web_peer [--port N] [--machine-id ID] [--version X.Y.Z --package FILE [--forced]]
//               [--token T]
// Serves the platform's web requests on 127.0.0.1 until interrupted. With --package the file is
// served at /files/<its name> and offered by "uploads/getVersion" as version X.Y.Z with its MD5.
// Commands on standard input switch faults per route path and print the counters:
//   cut PATH K | stall PATH K MS | corrupt PATH K | nocontent PATH | badjson PATH | clear PATH
//   stats | quit
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

struct options {
    int port = 8080;
    std::string machine_id, version, package, token;
    bool forced = false;
};

bool parse(int argc, char** argv, options* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--port" && has_value)
            out->port = std::atoi(argv[++i]);
        else if (arg == "--machine-id" && has_value)
            out->machine_id = argv[++i];
        else if (arg == "--version" && has_value)
            out->version = argv[++i];
        else if (arg == "--package" && has_value)
            out->package = argv[++i];
        else if (arg == "--token" && has_value)
            out->token = argv[++i];
        else if (arg == "--forced")
            out->forced = true;
        else
            return false;
    }
    return out->package.empty() == out->version.empty();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One command line of standard input; false for "quit".
bool run_command(const std::string& line, lumo_web_peer& peer) {
    std::istringstream words(line);
    std::string command, path;
    words >> command >> path;
    lumo_web_fault fault;
    if (command == "quit")
        return false;
    if (command == "stats") {
        for (const auto& [counted, count] : peer.counters())
            std::printf("%s %d\n", counted.c_str(), count);
        std::fflush(stdout);
        return true;
    }
    if (command == "cut")
        words >> fault.cut_after_bytes;
    else if (command == "stall")
        words >> fault.stall_after_bytes >> fault.stall_ms;
    else if (command == "corrupt")
        words >> fault.corrupt_at;
    else if (command == "nocontent")
        fault.no_content = true;
    else if (command == "badjson")
        fault.malformed_json = true;
    if (command == "clear") {
        peer.clear_fault(path);
    } else if (!path.empty()) {
        peer.set_fault(path, fault);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    if (!parse(argc, argv, &opt)) {
        std::fprintf(stderr,
                     "usage: %s [--port N] [--machine-id ID] [--version X.Y.Z --package FILE "
                     "[--forced]] [--token T]\n",
                     argv[0]);
        return 2;
    }
    lumo_web_peer peer;
    lumo_web_update_routes update(peer);
    if (!opt.machine_id.empty())
        peer.set_machine_id(opt.machine_id);
    if (!opt.token.empty())
        update.set_token(opt.token);
    const int bound = peer.start(static_cast<uint16_t>(opt.port));
    if (bound < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", opt.port);
        return 1;
    }
    if (!opt.package.empty()) {
        const std::string name = opt.package.substr(opt.package.find_last_of('/') + 1);
        std::printf(
            "package %s\n",
            update.offer_package(opt.version, name, read_file(opt.package), opt.forced).c_str());
    }
    std::printf("web peer on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::string line;
    while (!g_stop && std::getline(std::cin, line)) {
        if (!run_command(line, peer))
            return 0;
    }
    while (!g_stop)
        pause();
    return 0;
}
