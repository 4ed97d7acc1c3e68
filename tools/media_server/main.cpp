// lumo_media_server [--send-port N] [--receive-port N]: a media server for shows on one machine.
// Commands on standard input: "drop N" (drop every N-th packet, 0 for none), "delay MS",
// "cut" (close every connection), "stats", "quit".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "lumo_media_server.h"

int main(int argc, char** argv) {
    int send_port = 0, receive_port = 0;
    for (int i = 1; i < argc; ++i) {
        // A flag without a value or any unknown argument prints the usage and exits with 2.
        if (std::strcmp(argv[i], "--send-port") == 0 && i + 1 < argc) {
            // atoi yields 0 for non-numeric text, which lets start pick a free port.
            send_port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--receive-port") == 0 && i + 1 < argc) {
            receive_port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--send-port N] [--receive-port N]\n", argv[0]);
            return 2;
        }
    }
    lumo_media_server server;
    if (!server.start(send_port, receive_port)) {
        std::fprintf(stderr, "cannot listen on the media ports\n");
        return 1;
    }
    std::printf("media server: send port %d, receive port %d\n", server.send_port(),
                server.receive_port());
    // Flushed so a parent reading through a pipe sees the ports at once.
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        int value = 0;
        // A missing or non-numeric value leaves value at 0, so a bare "drop" turns dropping off.
        words >> command >> value;
        if (command == "drop") {
            server.set_drop_every(value);
        } else if (command == "delay") {
            server.set_delay_ms(value);
        } else if (command == "cut") {
            server.cut_connections();
        } else if (command == "stats") {
            std::printf("streams %d, registrations A %d B %d, media packets %d, relayed %d\n",
                        server.open_streams(), server.registrations_a(), server.registrations_b(),
                        server.media_packets(), server.relayed_packets());
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            std::printf("commands: drop N, delay MS, cut, stats, quit\n");
        }
        std::fflush(stdout);
    }
    // On end of input or quit, the server's destructor stops it.
    return 0;
}
