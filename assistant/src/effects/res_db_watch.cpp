/*
 * Runs resource database reads on a thread of its own. start sets running_, starts the thread and
 * the timer. Each timer tick or request sets requested_ and wakes the thread, which takes both
 * named mutexes, reads, releases them and posts the rows to the object's thread. request sets
 * busy_, and only the posted lambda clears it, so at most one read is running or waiting for
 * delivery. stop clears running_ and joins.
 */
#include "effects/res_db_watch.h"

#include <pthread.h>

#include <algorithm>
#include <filesystem>

#include "app/trace.h"
#include "lumo_named_object.h"

namespace {
// The wait for a mutex is cut into slices so that stop() is seen in time.
constexpr uint32_t kSliceMs = 100;
}  // namespace

CResDbWatch::CResDbWatch(std::string db_path, uint32_t lock_wait_ms, QObject* parent)
    : QObject(parent), db_path_(std::move(db_path)), lock_wait_ms_(lock_wait_ms) {
    // The registration lets std::vector<CResRow> travel through queued signal connections.
    qRegisterMetaType<std::vector<CResRow>>("std::vector<CResRow>");
    // Timer ticks go through request, and a skipped request is simply dropped.
    connect(&timer_, &QTimer::timeout, this, &CResDbWatch::request);
}

CResDbWatch::~CResDbWatch() {
    stop();
}

void CResDbWatch::start(int period_ms) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A second start while running does nothing.
        if (running_)
            return;
        running_ = true;
    }
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "res-db");
        run();
    });
    // The first read is requested at once, instead of waiting a whole period.
    request();
    timer_.start(period_ms);
}

void CResDbWatch::stop() {
    // The timer is stopped first, so no new requests arrive. running_ is cleared under lock_, so
    // the wait predicate sees it. The join waits at most for the current slice of take or a read
    // already under way.
    timer_.stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool CResDbWatch::request() {
    // exchange returns the previous value: true means a read is still running or undelivered, so
    // this request is skipped.
    if (busy_.exchange(true))
        return false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requested_ = true;
    }
    wake_.notify_all();
    return true;
}

void CResDbWatch::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The predicate covers spurious wakeups and a notify that came before the wait.
            wake_.wait(guard, [this] { return requested_ || !running_; });
            // A stop wins over a pending request.
            if (!running_)
                return;
            requested_ = false;
        }
        std::vector<CResRow> rows;
        const bool ok = read_once(rows);
        stage_ = Stage::idle;
        QMetaObject::invokeMethod(
            this,
            [this, ok, rows = std::move(rows)] {
                busy_ = false;
                emit rows_read(ok, rows);
            },
            Qt::QueuedConnection);
    }
}

// Takes one mutex within the bounded wait, in slices; false when it stays taken or the thread
// is stopping.
bool CResDbWatch::take(lumo_named_mutex& mutex, const char* name) {
    if (!lumo_open_ok(mutex.open_or_create(name, false))) {
        lumo_trace("res.db: cannot open %s\n", name);
        return false;
    }
    // Example: 5000 ms gives 50 slices of 100 ms. 250 ms gives slices of 100, 100 and 50, because
    // the last slice is cut to what remains.
    for (uint32_t waited = 0; waited < lock_wait_ms_; waited += kSliceMs) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // running_ is checked before each slice, so stop is seen within one slice.
            if (!running_)
                return false;
        }
        const lumo_wait_result result = mutex.lock(std::min(kSliceMs, lock_wait_ms_ - waited));
        if (result == lumo_wait_result::abandoned)
            lumo_trace("res.db: %s was left by an ended holder\n", name);
        if (result == lumo_wait_result::signalled || result == lumo_wait_result::abandoned)
            return true;
        // A failed lock ends the wait at once; a timed-out slice moves on to the next one.
        if (result == lumo_wait_result::failed)
            return false;
    }
    lumo_trace("res.db: %s still taken after %u ms, next time\n", name, lock_wait_ms_);
    return false;
}

bool CResDbWatch::read_once(std::vector<CResRow>& rows) {
    lumo_named_mutex read_db;
    lumo_named_mutex refresh_ui;
    stage_ = Stage::waiting_read_db;
    if (!take(read_db, kReadMutex))
        return false;
    stage_ = Stage::waiting_refresh_ui;
    // If the second mutex cannot be taken, the first is released, so neither stays held until the
    // next read.
    if (!take(refresh_ui, kRefreshMutex)) {
        read_db.unlock();
        return false;
    }
    stage_ = Stage::reading;
    // The error from exists is ignored. An empty, missing or unreachable path counts as a failed
    // read, so ok is false and rows stay empty.
    std::error_code ignored;
    const bool ok = !db_path_.empty() && std::filesystem::exists(db_path_, ignored) &&
                    lumo_read_res_db(db_path_, rows) == 0;
    // Released in the reverse of the order they were taken.
    refresh_ui.unlock();
    read_db.unlock();
    return ok;
}
