// The live monitor: keeps a connection to the web launcher on 127.0.0.1 and starts the launcher
// program whenever that connection cannot be made or breaks, so that the page can always reach
// the launcher. Owns its thread ("live-monitor"), started at construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lumo_thread.h"

// The launcher's port and program name.
constexpr uint16_t LUMO_LAUNCHER_PORT = 9003;
constexpr const char* LUMO_LAUNCHER_NAME = "LumoLive";

class lumo_live_monitor final : private _lumo_thread_base {
public:
    // launcher_path: the program started when the port cannot be reached.
    lumo_live_monitor(std::string launcher_path, uint16_t launcher_port);
    ~lumo_live_monitor() override;
    lumo_live_monitor(const lumo_live_monitor&) = delete;
    lumo_live_monitor& operator=(const lumo_live_monitor&) = delete;

    // Clears the run flag, wakes and joins the thread, closes the socket. Idempotent.
    void stop();
    // Number of launcher starts tried, and of those the system accepted.
    int launcher_attempts() const { return launcher_attempts_; }
    int launcher_starts() const { return launcher_starts_; }

private:
    int run() override;
    // Connects and announces the service (a header with msg_id 1). True when connected.
    bool connect_and_announce();
    // Waits up to 100 ms for a launcher message and reads it. False when the connection failed.
    bool read_once();
    void start_launcher();
    void close_socket();

    const std::string launcher_path_;
    const uint16_t launcher_port_;
    std::atomic<bool> running_{true};
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
    int socket_ = -1;
    int last_start_errno_ = 0;
    bool connect_failing_ = false;
    std::atomic<int> launcher_attempts_{0};
    std::atomic<int> launcher_starts_{0};
};
