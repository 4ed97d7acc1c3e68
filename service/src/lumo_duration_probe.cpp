/*
 * Measures a music file's duration on a lazily started worker thread, one request at a time.
 * `request` stores the path and sets `busy_` under `lock_`, then wakes the worker through `wake_`.
 * `run` measures the file, logs the result and clears `busy_`. `stop` sets `stopping_`, wakes the
 * worker and joins it.
 */
#include "lumo_duration_probe.h"

#include "lumo_log.h"
#include "lumo_media_ctrl.h"
#include "lumo_msg.h"
#include "lumo_proc_msg_rules.h"

lumo_duration_probe::~lumo_duration_probe() {
    stop();
}

int lumo_duration_probe::request(const uint8_t* payload, uint32_t length) {
    // The payload is read as a path only after `lumo_record_fits` accepts the record.
    if (!lumo_record_fits(LUMO_UI_MUSIC_DURATION, payload, length)) {
        debug_info("msg_id:%u record of %u bytes refused", LUMO_UI_MUSIC_DURATION, length);
        return -1;
    }
    const char* path = reinterpret_cast<const char*>(payload);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_ || busy_) {
            debug_info("music duration of %s refused: another file is being measured", path);
            return -1;
        }
        busy_ = true;
        path_ = path;
    }
    // If the thread fails to start, `busy_` is cleared so a later request can try again.
    if (!thread_.is_running() && thread_.start(this, "music-duration") != 0) {
        std::lock_guard<std::mutex> guard(lock_);
        busy_ = false;
        return -1;
    }
    wake_.unlock();
    return 0;
}

void lumo_duration_probe::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.unlock();
    thread_.stop();
}

int lumo_duration_probe::run() {
    for (;;) {
        // A wake with nothing pending (`busy_` false) just waits again. Only `stopping_` ends the
        // loop.
        wake_.lock();
        std::string path;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_)
                return 0;
            if (!busy_)
                continue;
            path = path_;
        }
        const int duration_ms = lumo_get_music_file_duration(path.c_str());
        debug_info("music duration of %s: %d ms", path.c_str(), duration_ms);
        // `busy_` is cleared only after the measurement, so requests during it are refused.
        std::lock_guard<std::mutex> guard(lock_);
        busy_ = false;
    }
}
