// A stand-in for the platform's web server, for tests and for trying the programs on one machine.
// It answers the machine-identity request; the updater's requests join it later.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct MHD_Daemon;

class lumo_web_peer {
public:
    lumo_web_peer() = default;
    ~lumo_web_peer();
    lumo_web_peer(const lumo_web_peer&) = delete;
    lumo_web_peer& operator=(const lumo_web_peer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). Returns the port, or -1.
    int start(uint16_t port = 0);
    void stop();

    // The identity handed out by "/idserver/service/getMachineId".
    void set_machine_id(const std::string& id);
    int machine_id_requests() const { return machine_id_requests_; }

    // Answers one request; public for the C callback of the HTTP library.
    int answer(const std::string& url, std::string& body, std::string& content_type);

private:
    MHD_Daemon* daemon_ = nullptr;
    std::mutex mutex_;
    std::string machine_id_ = "0123456789abcdef0123456789abcdef";
    std::atomic<int> machine_id_requests_{0};
};
