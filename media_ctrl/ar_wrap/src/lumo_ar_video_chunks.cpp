#include "lumo_ar_video_chunks.h"

namespace {

// Bound on "not ready" answers in a row, so that a broken file cannot hold the reader forever.
constexpr int kMaxNotReadyReads = 10000;

}  // namespace

lumo_ar_video_chunks::lumo_ar_video_chunks(int width, int height)
    : width_(width), height_(height), picture_bytes_(width * height * 3) {
    for (auto& chunk : chunks_)
        chunk.assign(static_cast<size_t>(picture_bytes_) * kChunkFrames, 0);
}

lumo_ar_video_chunks::~lumo_ar_video_chunks() {
    stop_thread();
}

void lumo_ar_video_chunks::stop_thread() {
    running_.store(false);
    decode_sem_.unlock();
    pace_sem_.unlock();
    thread_.stop();
}

unsigned char* lumo_ar_video_chunks::picture_in_chunk(int chunk, int index) {
    return chunks_[chunk].data() + static_cast<size_t>(index) * picture_bytes_;
}

// Starts the stored video again from its beginning; false (no decoder left) when it cannot.
bool lumo_ar_video_chunks::reopen_locked() {
    decoder_.reset(create_comm_video_decoder(path_.c_str(), width_, height_, 0));
    if (decoder_ && decoder_->open())
        return true;
    decoder_.reset();
    return false;
}

// Reads the next picture of the video, starting the file again at its end. False when nothing
// can be read even from the beginning.
bool lumo_ar_video_chunks::read_next_locked(unsigned char* picture) {
    bool reopened = false;
    int not_ready_reads = 0;
    while (decoder_) {
        const int result = decoder_->read(picture, picture_bytes_);
        if (result > 0)
            return true;
        if (result == 0) {
            if (++not_ready_reads > kMaxNotReadyReads)
                return false;
            continue;
        }
        if (reopened || !reopen_locked())
            return false;
        reopened = true;
    }
    return false;
}

const unsigned char* lumo_ar_video_chunks::open(const char* path) {
    if (path == nullptr)
        return nullptr;
    lumo_mutex lock(decoder_lock_);
    std::unique_ptr<common_video_decode> fresh(create_comm_video_decoder(path, width_, height_, 0));
    if (!fresh || !fresh->open())
        return nullptr;
    std::unique_ptr<common_video_decode> previous = std::move(decoder_);
    std::string previous_path = std::move(path_);
    decoder_ = std::move(fresh);
    path_ = path;
    for (int i = 0; i < kChunkFrames; ++i) {
        if (!read_next_locked(picture_in_chunk(lent_chunk_, i))) {
            decoder_ = std::move(previous);
            path_ = std::move(previous_path);
            return nullptr;
        }
    }
    ++video_generation_;
    spare_ready_ = false;
    if (!running_.load()) {
        running_.store(true);
        if (thread_.start(this, "ar-video") != 0)
            running_.store(false);
    }
    decode_sem_.unlock();
    return picture_in_chunk(lent_chunk_, 0);
}

const unsigned char* lumo_ar_video_chunks::next_chunk() {
    lumo_mutex lock(decoder_lock_);
    if (spare_ready_) {
        lent_chunk_ = 1 - lent_chunk_;
        spare_ready_ = false;
        decode_sem_.unlock();
    }
    return picture_in_chunk(lent_chunk_, 0);
}

bool lumo_ar_video_chunks::next_chunk_ready() {
    lumo_mutex lock(decoder_lock_);
    return spare_ready_;
}

int lumo_ar_video_chunks::run() {
    while (running_.load()) {
        decode_sem_.lock(LUMO_INFINITE);
        if (!running_.load())
            break;
        fill_spare_chunk();
    }
    return 0;
}

// Fills the chunk that is not lent, one picture per lock, resting kPaceMs after each. A video
// change meanwhile starts the chunk again with the new video. The lent chunk cannot change while
// the spare one is not ready, so the chunk being filled is never the one the library reads.
void lumo_ar_video_chunks::fill_spare_chunk() {
    uint64_t generation = 0;
    int stored = 0;
    {
        lumo_mutex lock(decoder_lock_);
        if (spare_ready_)
            return;
        generation = video_generation_;
    }
    while (stored < kChunkFrames && running_.load()) {
        {
            lumo_mutex lock(decoder_lock_);
            if (generation != video_generation_) {
                generation = video_generation_;
                stored = 0;
            }
            if (!read_next_locked(picture_in_chunk(1 - lent_chunk_, stored)))
                return;
            spare_ready_ = ++stored == kChunkFrames;
        }
        pace_sem_.lock(kPaceMs);
    }
}
