/*
 * Runs the camera pipeline: open creates the grabber, which fills frames_, and starts the
 * processing thread, whose run loop passes each record through process. process holds the camera
 * lock for a whole picture, so every setter that takes that lock waits until the current picture
 * is done. The sender and the background wrapper are moved out under the lock and destroyed after
 * it is released.
 */
#include "lumo_camera.h"

#include "lumo_log.h"
#include "media_param.h"

namespace {
constexpr int kBeautyMode = 2;
}

// Sets the encoder width and height from the default size code, so send_to_encoder has a size
// before any set_encoder_size call.
lumo_camera::lumo_camera(int encoder_level) : encoder_level_(encoder_level) {
    const lumo_picture_size size = lumo_size_of_code(kCameraSizeCode);
    width_ = size.width;
    height_ = size.height;
    picture_bytes_ = width_ * height_ * 3;
    set_encoder_size(encoder_size_code_);
}

lumo_camera::~lumo_camera() {
    stop();
    free_beauty_filter();
}

int lumo_camera::open(int device_id, int second_device_id, lumo_media_data* preview_sink) {
    if (device_id < 0) {
        debug_info("open_camera err");
        return -1;
    }
    const std::optional<media_param> param = get_media_param();
    if (!param) {
        debug_info("get video param err");
        return -1;
    }
    // Keeps an existing grabber, so a second open does not create another.
    if (!grabber_) {
        grabber_ =
            std::make_unique<lumo_get_frame>(frames_, device_id, second_device_id, kCameraSizeCode);
        if (!grabber_->open(param->frame_rate)) {
            grabber_.reset();
            debug_info("camera_is_open false");
            return -1;
        }
    }
    device_id_ = device_id;
    second_camera_ = second_device_id >= 0;
    preview_sink_ = preview_sink;
    // I420 needs 1.5 bytes per pixel: 480 x 360 gives 259200 bytes.
    i420_.resize(static_cast<size_t>(width_) * height_ * 3 / 2);
    beauty_out_.resize(picture_bytes_);
    running_ = true;
    thread_.start(this, "cam-proc");
    return 0;
}

void lumo_camera::stop() {
    if (running_) {
        // Cleared before the wake, so run sees false as soon as its wait returns and leaves the
        // loop.
        running_ = false;
        frames_.wake();
        thread_.stop();
    }
    grabber_.reset();
    frames_.clear();
    // set_sender and stop_ar take the camera lock themselves, so they run before the guard below
    // is taken.
    set_sender(nullptr);
    text_.remove_lyric();
    stop_ar();
    lumo_mutex guard(lock_);
    thin_.reset();
    effects_.clear();
}

void lumo_camera::free_beauty_filter() {
    lumo_mutex guard(lock_);
    // Detached before deletion, so no later picture reaches a freed filter.
    active_beauty_ = nullptr;
    Lumo19EffectFcBtfctn_Delete(beauty_filter_);
    beauty_filter_ = nullptr;
}

int lumo_camera::set_video_effects(int cmd, const char* path) {
    if (cmd == 0) {
        // Created outside the lock, so creating the effect does not hold up the pictures.
        std::unique_ptr<lumo_video_effects> effect = lumo_video_effects::create(path);
        if (!effect) {
            debug_info("0 new lumo_video_effects err");
            return -1;
        }
        lumo_mutex guard(lock_);
        effects_.push_back(std::move(effect));
        return 0;
    }
    if (cmd == 1) {
        lumo_mutex guard(lock_);
        for (auto it = effects_.begin(); it != effects_.end(); ++it) {
            // Removes only the first match; a path with no match still returns 0.
            if ((*it)->name() == path) {
                effects_.erase(it);
                break;
            }
        }
        return 0;
    }
    debug_info("set_video_effects cmd err : %d", cmd);
    return -1;
}

int lumo_camera::take_photo(const char* path) {
    debug_info("take photo file name is %s\n", path);
    lumo_mutex guard(lock_);
    // The photo goes through run_effects like any overlay and is erased there once its one_shot
    // reports true.
    effects_.push_back(std::make_unique<lumo_camera_photo>(path));
    return 0;
}

int lumo_camera::set_thin(int cmd, int amount) {
    switch (cmd) {
        case 0: {
            if (!thin_stretch::valid_amount(amount, height_)) {
                debug_info("lumo_set_thin level err : %d", amount);
                return -1;
            }
            lumo_mutex guard(lock_);
            // An existing stretcher is retuned in place rather than rebuilt.
            if (thin_)
                thin_->set_amount(amount);
            else
                thin_ = std::make_unique<thin_stretch>(width_, height_, amount);
            return 0;
        }
        case 1:
            return 0;
        case 2: {
            lumo_mutex guard(lock_);
            thin_.reset();
            return 0;
        }
        default:
            debug_info("lumo_set_thin cmd err : %d", cmd);
            return -1;
    }
}

int lumo_camera::set_rgb(int reset, double r, double g, double b) {
    if (!grabber_)
        return -1;
    grabber_->set_rgb(reset, r, g, b);
    return 0;
}

int lumo_camera::set_mirror(int mirror) {
    if (!grabber_)
        return -1;
    grabber_->set_mirror(mirror);
    return 0;
}

bool lumo_camera::ensure_ar_wrapper() {
    if (!ar_)
        ar_ = lumo_ar::create(width_, height_);
    return ar_ != nullptr;
}

void lumo_camera::start_ar() {
    lumo_mutex guard(lock_);
    if (ar_) {
        debug_info("lumo_camera::start_ar exist");
        return;
    }
    debug_info("lumo_camera::start_ar");
    ensure_ar_wrapper();
}

void lumo_camera::stop_ar() {
    // The wrapper is moved out under the lock and destroyed when old leaves scope, after the lock
    // is released.
    std::unique_ptr<lumo_ar> old;
    {
        lumo_mutex guard(lock_);
        old = std::move(ar_);
    }
}

int lumo_camera::set_ar_background(int cmd, const char* path) {
    {
        lumo_mutex guard(lock_);
        if (!ensure_ar_wrapper())
            return -1;
    }
    // Outside the camera lock: decoding a video's first chunk must not stall the pictures. The
    // wrapper takes its own frame lock, and the controller lock keeps it alive.
    return ar_->set_background(cmd, path);
}

int lumo_camera::set_ar_scale(float scale) {
    lumo_mutex guard(lock_);
    if (!ar_)
        return -1;
    ar_->set_scale(scale);
    return 0;
}

int lumo_camera::set_ar_position(int x, int y) {
    lumo_mutex guard(lock_);
    if (!ar_)
        return -1;
    ar_->set_position(x, y);
    return 0;
}

void lumo_camera::set_beauty_off(int off) {
    lumo_mutex guard(lock_);
    // Turning the filter off only detaches it; it stays allocated and is reused when switched back
    // on.
    if (off) {
        active_beauty_ = nullptr;
        return;
    }
    // Already on: no re-initialisation is requested.
    if (active_beauty_)
        return;
    beauty_needs_init_ = true;
    if (!beauty_filter_)
        beauty_filter_ = Lumo19EffectFcBtfctn_Create();
    active_beauty_ = beauty_filter_;
}

void lumo_camera::set_beauty_reset(int flag) {
    lumo_mutex guard(lock_);
    beauty_needs_init_ = flag != 0;
}

void lumo_camera::set_preview(int enable) {
    lumo_mutex guard(lock_);
    preview_enabled_ = enable != 0;
}

void lumo_camera::set_encoder_size(int size_code) {
    // Taken under the lock because process reads the encoder size while scaling.
    lumo_mutex guard(lock_);
    const lumo_picture_size size = lumo_size_of_code(size_code);
    encoder_size_code_ = size_code;
    encoder_width_ = size.width;
    encoder_height_ = size.height;
}

int lumo_camera::encoder_size_code() {
    lumo_mutex guard(lock_);
    return encoder_size_code_;
}

void lumo_camera::set_sender(std::unique_ptr<lumo_camera_264> sender) {
    std::unique_ptr<lumo_camera_264> old;
    {
        lumo_mutex guard(lock_);
        old = std::move(sender_);
        sender_ = std::move(sender);
    }
    // Destroyed outside the camera lock: joining the encoder thread may take a while.
}

bool lumo_camera::has_sender() {
    lumo_mutex guard(lock_);
    return sender_ != nullptr;
}

int lumo_camera::sender_headers(void** sps, int* sps_len, void** pps, int* pps_len) {
    lumo_mutex guard(lock_);
    return sender_ ? sender_->get_headers(sps, sps_len, pps, pps_len) : -1;
}

int lumo_camera::run() {
    while (running_) {
        // Returns after a push or after the wake from stop; the flag is tested again because that
        // wake carries no picture.
        frames_.wait();
        if (!running_)
            break;
        std::unique_ptr<lumo_frame_record> frame = frames_.pop();
        if (frame)
            process(*frame);
    }
    return 0;
}

void lumo_camera::process(lumo_frame_record& frame) {
    lumo_mutex guard(lock_);
    // thin, the background wrapper and the effects change the record's own buffer. The beauty
    // filter may swap in beauty_out_, and the text, preview and encoder then use whichever buffer
    // it leaves.
    unsigned char* picture = frame.picture;
    if (thin_)
        thin_->apply(picture);
    if (ar_)
        ar_->process(picture);
    run_effects(picture);
    picture = apply_beauty(picture);
    text_.draw(picture, width_, height_, 1);
    if (preview_sink_ && preview_enabled_)
        preview_sink_->on_media_data(picture, picture_bytes_, frame.capture_time_ms);
    if (sender_)
        send_to_encoder(picture, frame.capture_time_ms);
}

void lumo_camera::run_effects(unsigned char* picture) {
    for (auto it = effects_.begin(); it != effects_.end();) {
        (*it)->process(picture, picture_bytes_, width_, height_);
        // erase returns the next element, so a one-shot effect runs once and is removed in the
        // same pass.
        it = (*it)->one_shot() ? effects_.erase(it) : std::next(it);
    }
}

unsigned char* lumo_camera::apply_beauty(unsigned char* picture) {
    if (!active_beauty_)
        return picture;
    // Re-initialised from the current picture after the filter is switched on or a reset is
    // requested.
    if (beauty_needs_init_) {
        active_beauty_->init(picture, width_, height_);
        beauty_needs_init_ = false;
    }
    // A nonzero result passes the unfiltered picture on.
    if (active_beauty_->apply(picture, width_, height_, white_level_, smooth_level_, kBeautyMode,
                              dream_level_, beauty_out_.data()) != 0)
        return picture;
    return beauty_out_.data();
}

void lumo_camera::send_to_encoder(const unsigned char* picture, uint32_t capture_time_ms) {
    if (PicScale3(picture, i420_.data(), width_, height_, encoder_width_, encoder_height_) != 0)
        return;
    // QCIF gives 176 x 144 x 3 / 2 = 38016 bytes. The sender drops pushes of any other size, so
    // its size code must match the encoder size set here.
    sender_->push(i420_.data(), encoder_width_ * encoder_height_ * 3 / 2, capture_time_ms);
}
