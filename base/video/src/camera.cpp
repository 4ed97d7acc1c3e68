// The Camera object: picks the back end by device id and applies colour balance and mirroring
// to every picture, whatever the kind of camera.
#include <atomic>
#include <mutex>
#include <new>

#include "camera_list.h"
#include "camera_source.h"
#include "lumoVideo.h"
#include "lumo_log.h"
#include "picture_adjust.h"

namespace {

constexpr int kMaxFrameRateFps = 60;

// Any kind other than V4L2 or test pattern gets the file source.
std::unique_ptr<lumo_video::camera_source> make_source(const lumo_video::camera_entry& entry) {
    switch (entry.kind) {
        case LUMO_CAMERA_V4L2:
            return lumo_video::make_v4l2_camera_source(entry.device_path);
        case LUMO_CAMERA_TEST_PATTERN:
            return lumo_video::make_pattern_camera_source();
        default:
            return lumo_video::make_file_camera_source(entry.device_path);
    }
}

// The size, rate, id, kind and count fields are used by the grabbing thread. Colour balance and
// mirror can be changed from other threads through the mutex and atomics.
class lumo_camera_device final : public Camera {
public:
    bool open(int size_code, int device_id, int frame_rate_fps) override {
        // Closing first means a failed open leaves the camera closed, with the previous device
        // already released.
        close();
        const lumo_picture_size size = lumo_size_of_code(size_code);
        // Code 2 gives 480*360*3 = 518400 bytes, which exactly fits the frame record. Code 3 gives
        // 640*480*3 = 921600 bytes and is refused, as is code 4.
        if (size.width * size.height * 3 > LUMO_CAMERA_PICTURE_BYTES) {
            debug_info("Camera::open size code %d (%dx%d) is larger than a frame record", size_code,
                       size.width, size.height);
            return false;
        }
        if (frame_rate_fps < 1 || frame_rate_fps > kMaxFrameRateFps) {
            debug_info("Camera::open bad frame rate %d", frame_rate_fps);
            return false;
        }
        // The list is rebuilt on every open, so device_id means a position in the current list.
        const std::vector<lumo_video::camera_entry> cameras = lumo_video::list_cameras();
        if (device_id < 0 || device_id >= int(cameras.size())) {
            debug_info("Camera::open no camera with id %d (%zu cameras)", device_id,
                       cameras.size());
            return false;
        }
        std::unique_ptr<lumo_video::camera_source> source = make_source(cameras[device_id]);
        if (!source->open(size.width, size.height, frame_rate_fps)) {
            debug_info("Camera::open %s failed", cameras[device_id].name.c_str());
            return false;
        }
        // State is stored only after the source has opened, so a failure leaves every field as
        // close() set it.
        source_ = std::move(source);
        size_ = size;
        frame_rate_fps_ = frame_rate_fps;
        device_id_ = device_id;
        kind_ = cameras[device_id].kind;
        frames_grabbed_ = 0;
        return true;
    }

    void close() override {
        source_.reset();
        size_ = {0, 0};
        frame_rate_fps_ = 0;
        device_id_ = -1;
        kind_ = -1;
    }

    bool is_open() const override { return source_ != nullptr; }

    int grab(lumo_frame_record* frame) override {
        if (!source_ || !frame || !source_->read(frame->picture))
            return 0;
        // A balance set since the last grab is picked up before this picture is adjusted.
        take_new_balance();
        if (!balance_.is_identity())
            balance_.apply(frame->picture, size_.width * size_.height);
        if (mirrored_.load())
            lumo_video::mirror_picture(frame->picture, size_.width, size_.height);
        ++frames_grabbed_;
        return 1;
    }

    int width() const override { return size_.width; }
    int height() const override { return size_.height; }
    int frame_rate() const override { return frame_rate_fps_; }
    int device_id() const override { return device_id_; }
    int kind() const override { return kind_; }
    uint64_t frames_grabbed() const override { return frames_grabbed_; }

    int set_rgb(double r, double g, double b) override {
        std::lock_guard<std::mutex> guard(settings_lock_);
        if (!pending_balance_.set(r, g, b)) {
            debug_info("Camera::set_rgb refused non-finite values");
            return -1;
        }
        // The version is raised while the lock is still held, so a grabber that sees the new
        // version finds the matching values under the lock.
        balance_version_.fetch_add(1);
        return 0;
    }

    void get_rgb(double* r, double* g, double* b) const override {
        std::lock_guard<std::mutex> guard(settings_lock_);
        pending_balance_.get(r, g, b);
    }

    bool is_mirrored() const override { return mirrored_.load(); }
    lumo_picture_size native_size() const override {
        return source_ ? source_->native_size() : lumo_picture_size{0, 0};
    }

    int set_mirror(int mirror) override {
        mirrored_.store(mirror != 0);
        return 0;
    }

private:
    // Copies a colour balance set from another thread; the lock is taken only after a change.
    void take_new_balance() {
        // The version is first read without the lock, so a grab with no new settings never touches
        // the mutex.
        const uint32_t version = balance_version_.load();
        if (version == applied_balance_version_)
            return;
        std::lock_guard<std::mutex> guard(settings_lock_);
        balance_ = pending_balance_;
        // The version is re-read under the lock rather than reusing the earlier read: a set_rgb
        // between the two reads is then recorded as applied together with its values, which were
        // copied in the same locked step.
        applied_balance_version_ = balance_version_.load();
    }

    std::unique_ptr<lumo_video::camera_source> source_;
    lumo_picture_size size_{0, 0};
    int frame_rate_fps_ = 0;
    int device_id_ = -1;
    int kind_ = -1;
    uint64_t frames_grabbed_ = 0;

    mutable std::mutex settings_lock_;
    lumo_video::colour_balance pending_balance_;  // guarded by settings_lock_
    // Incremented by each accepted set_rgb; it is only compared for equality, so wrap-around does
    // not matter.
    std::atomic<uint32_t> balance_version_{0};
    lumo_video::colour_balance balance_;  // grabber thread only
    uint32_t applied_balance_version_ = 0;
    std::atomic<bool> mirrored_{false};
};

}  // namespace

Camera* create_camera() {
    return new (std::nothrow) lumo_camera_device();
}
