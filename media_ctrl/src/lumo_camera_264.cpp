/*
 * Encodes camera pictures on a separate thread: push copies each I420 picture into a bounded deque
 * and signals the semaphore, and run takes one picture per signal, encodes it and hands each
 * access unit to deliver. The thread starts only when the encoder was built; otherwise ready_
 * stays false and push drops everything.
 */
#include "lumo_camera_264.h"

#include "lumo_log.h"
#include "media_param.h"

namespace {
constexpr int kStateSending = 2;
constexpr int kStateStopped = 3;
}  // namespace

lumo_camera_264::lumo_camera_264(int size_code, lumo_media_data* page_endpoint,
                                 media_endpoint_slot* slot, int level)
    : size_code_(size_code),
      page_endpoint_(page_endpoint),
      slot_(slot),
      page_sender_(page_endpoint) {
    const lumo_picture_size size = lumo_size_of_code(size_code);
    // I420 size: for example, 176 x 144 gives 38016 bytes, and push accepts only this exact count.
    picture_bytes_ = static_cast<size_t>(size.width) * size.height * 3 / 2;
    if (!build_encoder(level))
        return;
    ready_ = true;
    thread_.start(this, "h264-enc");
}

lumo_camera_264::~lumo_camera_264() {
    if (ready_) {
        // Cleared before the wake, so run leaves its loop; the encoder is freed only after the
        // thread is joined.
        ready_ = false;
        wake_up_.unlock();
        thread_.stop();
    }
    encoder_.reset();
    std::lock_guard<std::mutex> guard(queue_lock_);
    pictures_.clear();
}

bool lumo_camera_264::build_encoder(int level) {
    const std::optional<media_param> param = get_media_param();
    if (!param) {
        debug_info("get video param err");
        return false;
    }
    // Size code QCIF uses small_h264_br; every other size uses local_h264_br.
    const int bit_rate = size_code_ == LUMO_SIZE_QCIF ? param->small_h264_br : param->local_h264_br;
    encoder_.reset(create_H264Encoder(bit_rate));
    if (!encoder_) {
        debug_info("new H264Encoder(600000) err");
        return false;
    }
    if (!encoder_->init(size_code_, param->frame_rate, param->local_h264_gop, level,
                        LUMO_H264_SENDING)) {
        debug_info("h264enc->init err");
        encoder_.reset();
        return false;
    }
    unsigned char* sps = nullptr;
    unsigned char* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    // Copied into owned vectors, so get_headers hands out pointers that stay valid as long as the
    // sender. If this call fails they stay empty, and get_headers returns -1.
    if (encoder_->get_headers(&sps, &sps_len, &pps, &pps_len) == 0) {
        sps_.assign(sps, sps + sps_len);
        pps_.assign(pps, pps + pps_len);
    }
    return true;
}

int lumo_camera_264::get_headers(void** sps, int* sps_len, void** pps, int* pps_len) {
    if (!ready_ || sps_.empty())
        return -1;
    *sps = sps_.data();
    *sps_len = static_cast<int>(sps_.size());
    *pps = pps_.data();
    *pps_len = static_cast<int>(pps_.size());
    return 0;
}

void lumo_camera_264::push(const unsigned char* i420, int bytes, uint32_t capture_time_ms) {
    if (!ready_ || static_cast<size_t>(bytes) != picture_bytes_)
        return;
    {
        std::lock_guard<std::mutex> guard(queue_lock_);
        // Checked before copying, so a full queue costs no allocation.
        if (pictures_.size() > kMaxWaiting) {
            debug_info("lumo_camera_264 list size=%u", static_cast<unsigned>(pictures_.size()));
            return;
        }
        pictures_.push_back({std::vector<unsigned char>(i420, i420 + bytes), capture_time_ms});
    }
    wake_up_.unlock();
}

void lumo_camera_264::notify_endpoint(int code) {
    if (!slot_)
        return;
    // The slot's lock is held while its endpoint is notified or fed, so the endpoint cannot change
    // in between.
    lumo_mutex guard(slot_->lock);
    if (slot_->endpoint)
        slot_->endpoint->notify_state(code);
}

void lumo_camera_264::deliver(const unsigned char* access_unit, int length,
                              uint32_t capture_time_ms) {
    if (slot_) {
        lumo_mutex guard(slot_->lock);
        if (slot_->endpoint)
            slot_->endpoint->on_media_data(access_unit, length, capture_time_ms);
    }
    if (page_endpoint_)
        page_sender_.push(access_unit, length, capture_time_ms);
}

int lumo_camera_264::run() {
    notify_endpoint(kStateSending);
    while (ready_) {
        wake_up_.lock();
        picture next;
        {
            std::lock_guard<std::mutex> guard(queue_lock_);
            // A wake with no picture, such as the one from the destructor, goes back to the loop
            // test, which then sees ready_ false.
            if (pictures_.empty())
                continue;
            next = std::move(pictures_.front());
            pictures_.pop_front();
        }
        unsigned char* access_unit = nullptr;
        int length = 0;
        // Only a successful encode with a nonempty access unit is delivered; otherwise the picture
        // is dropped.
        if (encoder_->encode(next.i420.data(), LUMO_PICTURE_I420, &access_unit, &length) &&
            length > 0)
            deliver(access_unit, length, next.capture_time_ms);
    }
    notify_endpoint(kStateStopped);
    return 0;
}
