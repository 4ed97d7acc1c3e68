// CMusicWatchdog: the end of a song that the service did not report. While music plays, every
// progress notice re-arms the watchdog; when none came for more than one second it reports
// silent() once, as if the service had said the song was over. Checked every 100 ms on the UI
// thread; while no music plays it stays disarmed.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class CMusicWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 100;
    static constexpr uint32_t kSilenceMs = 1000;

    // music_playing tells whether a song plays now.
    explicit CMusicWatchdog(std::function<bool()> music_playing, QObject* parent = nullptr);

    // A progress notice arrived: arm (again).
    void on_step();
    // The song ended or the music stopped: disarm.
    void disarm() { last_step_ms_ = 0; }
    bool armed() const { return last_step_ms_ != 0; }

signals:
    void silent();

private:
    void check();

    std::function<bool()> music_playing_;
    QTimer timer_;
    uint32_t last_step_ms_ = 0;
};
