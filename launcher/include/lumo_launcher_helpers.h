// The launcher's two background threads: one that keeps the updater running and one that makes
// sure the machine identity file exists, without ever holding up the launcher's start.
#pragma once

#include <atomic>
#include <string>

#include "lumo_thread.h"

// Every five seconds (or the given period) starts the updater when no process of its name runs.
class lumo_updater_starter : private _lumo_thread_base {
public:
    lumo_updater_starter() = default;
    ~lumo_updater_starter() override { stop(); }
    lumo_updater_starter(const lumo_updater_starter&) = delete;
    lumo_updater_starter& operator=(const lumo_updater_starter&) = delete;

    // program: the updater's path ("<install folder>LumoUpdate"). Thread "updater-start".
    int start(const std::string& program, uint32_t period_ms = 5000);
    void stop();
    int starts() const { return starts_; }

private:
    int run() override;

    std::string program_;
    uint32_t period_ms_ = 5000;
    std::atomic<bool> running_{false};
    std::atomic<int> starts_{0};
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
};

// Reads "lumosn.eac" in the data folder, or fetches the identity from the web host every second
// until it has it, then writes the file. Thread "identity".
class lumo_identity_keeper : private _lumo_thread_base {
public:
    lumo_identity_keeper() = default;
    ~lumo_identity_keeper() override { stop(); }
    lumo_identity_keeper(const lumo_identity_keeper&) = delete;
    lumo_identity_keeper& operator=(const lumo_identity_keeper&) = delete;

    int start(const std::string& data_dir, const std::string& web_host);
    void stop();
    bool has_identity() const { return has_identity_; }

private:
    int run() override;

    std::string data_dir_;
    std::string web_host_;
    std::atomic<bool> has_identity_{false};
    lumo_thread_sem cancel_;
    lumo_thread_base thread_;
};
