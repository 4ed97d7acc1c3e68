/*
 * Re-arms on each progress notice. A 100 ms timer disarms while no music plays, and otherwise
 * fires silent() once after more than a second with no notice.
 */
#include "ui/music_watchdog.h"

#include "lumo_clock.h"

CMusicWatchdog::CMusicWatchdog(std::function<bool()> music_playing, QObject* parent)
    : QObject(parent), music_playing_(std::move(music_playing)) {
    connect(&timer_, &QTimer::timeout, this, &CMusicWatchdog::check);
    timer_.start(kCheckMs);
}

void CMusicWatchdog::on_step() {
    // 0 means "not armed"; a clock that reads 0 is taken as 1.
    const uint32_t now = lumo_time_ms();
    last_step_ms_ = now != 0 ? now : 1;
}

void CMusicWatchdog::check() {
    if (!music_playing_()) {
        disarm();
        return;
    }
    if (armed() && lumo_time_ms() - last_step_ms_ > kSilenceMs) {
        // Disarming before the emit makes silent() fire once per silence; only the next progress
        // notice arms it again.
        disarm();
        emit silent();
    }
}
