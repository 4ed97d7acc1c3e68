#include "lumo_assemble.h"

lumo_assemble::lumo_assemble(size_t recording_offset) : recording_offset_(recording_offset) {}

lumo_assemble::~lumo_assemble() {
    stop();
    close_recorder();
}

int lumo_assemble::output(const uint8_t*, size_t) {
    return 0;
}

int lumo_assemble::start() {
    if (running_)
        return 0;
    running_ = true;
    if (thread_.start(this, "media-queue") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void lumo_assemble::stop() {
    running_ = false;
    wake_.unlock();
    thread_.stop();
    lumo_mutex guard(mutex_);
    queue_.clear();
}

void lumo_assemble::enqueue(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    {
        lumo_mutex guard(mutex_);
        if (queue_.size() >= kFlushPackets) {
            queue_.clear();
            return;
        }
        queue_.insert(data, length, stamp, kind);
    }
    wake_.unlock();
}

void lumo_assemble::attach_recorder(std::unique_ptr<lumo_record> recorder) {
    std::unique_ptr<lumo_record> old;
    {
        lumo_mutex guard(output_mutex_);
        old = std::move(recorder_);
        recorder_ = std::move(recorder);
    }
    if (old)
        old->close();
}

void lumo_assemble::close_recorder() {
    attach_recorder(nullptr);
}

bool lumo_assemble::has_recorder() {
    lumo_mutex guard(output_mutex_);
    return recorder_ != nullptr;
}

size_t lumo_assemble::queued_packets() {
    lumo_mutex guard(mutex_);
    return queue_.size();
}

int lumo_assemble::run() {
    while (running_) {
        wake_.lock(LUMO_INFINITE);
        if (running_)
            let_out_packets();
    }
    return 0;
}

// Takes the packets that may leave under the queue mutex, then sends and records them with only
// the output mutex held, so a slow stream or disk never holds up the threads that enqueue.
void lumo_assemble::let_out_packets() {
    {
        lumo_mutex guard(mutex_);
        while (queue_.video_count() > kVideoWindow)
            batch_.push_back(queue_.pop_front());
    }
    lumo_mutex guard(output_mutex_);
    for (const lumo_media_frame& packet : batch_) {
        output(packet.bytes.data(), packet.bytes.size());
        if (recorder_ && packet.bytes.size() > recording_offset_) {
            recorder_->put_frame(packet.bytes.data() + recording_offset_,
                                 packet.bytes.size() - recording_offset_, packet.stamp,
                                 packet.kind);
        }
    }
    batch_.clear();
}
