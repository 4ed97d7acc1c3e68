// CJobThread: runs slow jobs of a window (reading song lengths, hashing videos) on a named thread
// of its own, so the UI thread never waits for the disk. Jobs run one after the other in the
// order posted; each result is handed back to the UI thread by a queued call on `context`, which
// must outlive the job thread (the window owns it as a member). At most kMaxJobs wait: more are
// dropped with a log line. stop() (also the destructor) ends the thread after the job that runs;
// jobs not started are dropped and their results never arrive. post() and stop(): UI thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CJobThread {
public:
    static constexpr size_t kMaxJobs = 4096;

    explicit CJobThread(std::string name) : name_(std::move(name)) {}
    ~CJobThread() { stop(); }
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    // work() runs on the job thread, then done(result) on context's thread. False when the job
    // was dropped (queue full or stopped).
    template <typename Result>
    bool post(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
        return post_job([context, work = std::move(work), done = std::move(done)] {
            Result result = work();
            QMetaObject::invokeMethod(
                context, [done, result = std::move(result)] { done(result); },
                Qt::QueuedConnection);
        });
    }
    void stop();
    // True when no job waits or runs.
    bool idle() const;

private:
    bool post_job(std::function<void()> job);
    void run();

    const std::string name_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool running_ = false;
    bool stopped_ = false;
    bool busy_ = false;
};
