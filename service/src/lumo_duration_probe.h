// Measures the duration of the music files pages name (LUMO_UI_MUSIC_DURATION) on a thread of its
// own ("music-duration"), so that a slow or odd file holds up no page connection. A page gets no
// answer to this message, so the duration goes to the log. One file at a time: a request that
// arrives while one is measured is refused.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "lumo_thread.h"

class lumo_duration_probe final : private _lumo_thread_base {
public:
    lumo_duration_probe() = default;
    ~lumo_duration_probe() override;
    lumo_duration_probe(const lumo_duration_probe&) = delete;
    lumo_duration_probe& operator=(const lumo_duration_probe&) = delete;

    // Takes the path (NUL-terminated within the payload) for measuring; starts the thread on the
    // first request. 0 when taken, -1 with a log line when refused. Any thread.
    int request(const uint8_t* payload, uint32_t length);
    // Stops the thread, waiting for a measurement in progress. Idempotent.
    void stop();

private:
    int run() override;

    std::mutex lock_;  // guards the fields below
    std::string path_;
    bool busy_ = false;
    bool stopping_ = false;
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
};
