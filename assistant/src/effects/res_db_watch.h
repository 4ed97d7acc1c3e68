// CResDbWatch: reads the updater's resource database every 10 seconds on a thread of its own
// ("res-db"), so the windows never wait for the updater.
//
// A read takes the updater's mutexes in the updater's order, "Global\read_DB" then
// "Global\refresh_UI", each with a bounded wait (the updater may hold them while it copies the
// database); a read that cannot take them in time is given up and the lists stay as they are
// until the next one. A request that finds the previous read still busy is skipped. Results come
// back on the UI thread through rows_read. stop() ends the thread within one wait slice.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effects/res_db.h"

class lumo_named_mutex;

class CResDbWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kReadMutex = "Global\\read_DB";
    static constexpr const char* kRefreshMutex = "Global\\refresh_UI";
    static constexpr int kPeriodMs = 10000;
    static constexpr uint32_t kLockWaitMs = 5000;

    // What the read thread is doing (for logs and tests).
    enum class Stage { idle, waiting_read_db, waiting_refresh_ui, reading };

    explicit CResDbWatch(std::string db_path, uint32_t lock_wait_ms = kLockWaitMs,
                         QObject* parent = nullptr);
    ~CResDbWatch() override;

    // Starts the thread, reads at once and then every period_ms. UI thread.
    void start(int period_ms = kPeriodMs);
    // Asks for one read now. False (skipped) while the previous read is busy. UI thread.
    bool request();
    void stop();
    Stage stage() const { return stage_; }
    const std::string& db_path() const { return db_path_; }

signals:
    // A read finished: ok false when the mutexes could not be taken in time or the database
    // could not be read (rows is then empty). UI thread.
    void rows_read(bool ok, const std::vector<CResRow>& rows);

private:
    void run();
    bool read_once(std::vector<CResRow>& rows);
    bool take(lumo_named_mutex& mutex, const char* name);

    const std::string db_path_;
    const uint32_t lock_wait_ms_;
    QTimer timer_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool running_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<Stage> stage_{Stage::idle};
};
