/*
 * A lazily started single worker: post_job queues under lock_ and starts the thread with the first
 * job, run() takes jobs from the front and runs each with the lock released, and stop() sets
 * stopped_, clears the queue, wakes and joins. busy_ covers the time between taking a job and
 * finishing it, which idle() needs.
 */
#include "ui/job_thread.h"

#include <pthread.h>

#include "app/trace.h"

bool CJobThread::post_job(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopped_)
            return false;
        if (jobs_.size() >= kMaxJobs) {
            lumo_trace("%s: %zu jobs wait, one dropped\n", name_.c_str(), jobs_.size());
            return false;
        }
        jobs_.push_back(std::move(job));
        // running_ is never reset, so the thread starts at most once; after stop() the stopped_
        // test above refuses posts.
        if (!running_) {
            running_ = true;
            thread_ = std::thread([this] {
                // Linux thread names hold at most 15 characters plus the terminator.
                pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
                run();
            });
        }
    }
    wake_.notify_one();
    return true;
}

void CJobThread::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // stopped_ is tested before the queue, so jobs still queued are abandoned.
        wake_.wait(guard, [this] { return stopped_ || !jobs_.empty(); });
        if (stopped_)
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the job runs, so posts and idle() do not wait for it.
        guard.unlock();
        job();
        guard.lock();
        busy_ = false;
    }
}

void CJobThread::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool CJobThread::idle() const {
    std::lock_guard<std::mutex> guard(lock_);
    return jobs_.empty() && !busy_;
}
