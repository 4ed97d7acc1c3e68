// The ordered media queue in front of a send stream and of the recorder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumo_media_frame.h"
#include "lumo_record.h"
#include "lumo_thread.h"

// Keeps packets in timestamp order and lets them out only while at least five video packets
// are queued, so that audio and video leave interleaved by time. Each packet let out goes to
// output() and, without its first recording_offset bytes, to the attached recorder. Packets are
// taken from the queue under its mutex and let out after it is released.
class lumo_assemble : public _lumo_thread_base {
public:
    // Packets at which the whole queue is emptied.
    static constexpr size_t kFlushPackets = 2001;
    // Video packets that stay queued as the reordering window.
    static constexpr size_t kVideoWindow = 4;

    explicit lumo_assemble(size_t recording_offset);
    ~lumo_assemble() override;

    // Sends one packet on; called on the queue thread. The base sends nowhere.
    virtual int output(const uint8_t* data, size_t length);

    // Starts the queue thread (no effect when it runs). 0, or -1 when no thread could start.
    int start();
    // Stops the queue thread and frees the packets still queued.
    void stop();
    bool is_running() const { return running_; }

    // Any thread: queues a copy of the packet (see the class comment for the order rules).
    void enqueue(const uint8_t* data, size_t length, uint32_t stamp, int kind);

    // Attaches a new recorder, closing the one attached before.
    void attach_recorder(std::unique_ptr<lumo_record> recorder);
    // Closes and drops the attached recorder, if any.
    void close_recorder();
    bool has_recorder();

    size_t queued_packets();

    int run() override;

private:
    void let_out_packets();

    const size_t recording_offset_;
    lumo_thread_mutex mutex_;         // the queue; taken by the threads that enqueue
    lumo_thread_mutex output_mutex_;  // the recorder and the output; never taken by them
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
    std::atomic<bool> running_{false};
    lumo_ordered_frames queue_;
    std::vector<lumo_media_frame> batch_;  // queue thread only: the packets being let out
    std::unique_ptr<lumo_record> recorder_;
};
