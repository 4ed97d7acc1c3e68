// lumo_web_peer [--port N] [--machine-id ID] [--version X.Y.Z --package FILE [--forced]]
//               [--token T] [--gift ID:TYPE:SUBTYPE:BIG:SMALL:NAME ...]
// Serves the platform's web requests on 127.0.0.1 until interrupted. With --package the file is
// served at /files/<its name> and offered by "uploads/getVersion" as version X.Y.Z with its MD5.
// Each --gift offers a gift in "uploads/getGiftList" (version 1, level 1) whose files BIG and
// SMALL are served at /gifts/<their names>; SUBTYPE -1 leaves "gift_subtype" out.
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
#include <vector>

#include "lumo_web_gift_routes.h"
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
    std::vector<std::string> gifts;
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
        else if (arg == "--gift" && has_value)
            out->gifts.push_back(argv[++i]);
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

std::string file_name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// "ID:TYPE:SUBTYPE:BIG:SMALL:NAME" (the name may hold ':'); false when a field is missing.
bool parse_gift(const std::string& text, lumo_web_gift* gift) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t colon = text.find(':', start);
        if (colon == std::string::npos)
            return false;
        fields.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    gift->id = std::atoll(fields[0].c_str());
    gift->type = std::atoi(fields[1].c_str());
    gift->subtype = std::atoi(fields[2].c_str());
    gift->big_path = "/gifts/" + file_name(fields[3]);
    gift->big_data = read_file(fields[3]);
    gift->small_path = "/gifts/" + file_name(fields[4]);
    gift->small_data = read_file(fields[4]);
    gift->name = text.substr(start);
    return true;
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
                     "[--forced]] [--token T] [--gift ID:TYPE:SUBTYPE:BIG:SMALL:NAME ...]\n",
                     argv[0]);
        return 2;
    }
    lumo_web_peer peer;
    lumo_web_update_routes update(peer);
    lumo_web_gift_routes gifts(peer, update);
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
    for (const std::string& text : opt.gifts) {
        lumo_web_gift gift;
        if (!parse_gift(text, &gift)) {
            std::fprintf(stderr, "--gift %s: want ID:TYPE:SUBTYPE:BIG:SMALL:NAME\n", text.c_str());
            return 2;
        }
        gifts.offer_gift(gift);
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
