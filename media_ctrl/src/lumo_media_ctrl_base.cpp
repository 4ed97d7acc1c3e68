/*
 * Implements the controller: each operation takes lock_, checks that the pipeline it needs exists,
 * forwards to the camera, the relay or a helper, and returns -1 when that pipeline is missing.
 * Opening and closing the camera keeps the lyric track pointed at the current camera's overlays.
 * Sending installs a per-role encoder sender on the camera and pauses the relay for that role
 * until sending stops. Base64 photos are read back from the file the camera wrote and handed out
 * in a buffer that lumo_destory_photo frees. The record slots and the operations in the last
 * section only log and return -1 in most paths.
 */
#include "lumo_media_ctrl_base.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "h264_level.h"
#include "lumoVideo.h"
#include "lumo_log.h"
#include "photo_base64.h"
#include "x264_header_cache.h"

namespace {

// Values of lumo_take_photo's mode: write to the file only, or also return the file as base64
// text.
constexpr int kPhotoToFile = 0;
constexpr int kPhotoToBase64 = 1;
// A single wait, taken only when the snapshot file is not there yet.
constexpr auto kPhotoFileWait = std::chrono::milliseconds(50);

// Roles 0..2 index the three per-role slots of media_channel_table (video, audio, page_video).
bool is_network_role(int role) {
    return role >= 0 && role <= 2;
}

// Reads the whole file at path; false with the failing step's log line.
bool read_photo_file(const char* path, std::vector<unsigned char>* bytes) {
    // The size from stat sizes the buffer; the read count then trims it, so a short read yields
    // fewer bytes and an empty file yields an empty vector with true.
    struct stat info {};
    if (stat(path, &info) != 0) {
        debug_info("stat %s error", path);
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        debug_info("open file err");
        return false;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    const size_t read = std::fread(bytes->data(), 1, bytes->size(), file);
    std::fclose(file);
    bytes->resize(read);
    return true;
}

}  // namespace

lumo_media_ctrl_base::lumo_media_ctrl_base(lumo_media_data* preview_sink)
    : preview_sink_(preview_sink) {
    // Paired with lumo_video_destory in the destructor, which runs after every pipeline has been
    // released.
    lumo_video_init();
}

lumo_media_ctrl_base::~lumo_media_ctrl_base() {
    {
        // The voice pipeline goes first because its music chain steps the lyric track, and the
        // lyric track goes before the camera whose overlays it points at.
        lumo_thread_critical guard(lock_);
        voice_.reset();
        destroy_lyric_track();
        camera_.reset();
        relay_.reset();
    }
    lumo_video_destory();
}

// ---- camera ---------------------------------------------------------------------------------

int lumo_media_ctrl_base::open_camera(int device_id, int second_device_id) {
    debug_info("open_camera");
    lumo_thread_critical guard(lock_);
    // The lyric track leaves the old camera's overlays before they go.
    detach_lyrics_from_camera();
    // The old camera is destroyed before the new one is built, so two cameras never exist at once.
    camera_.reset();
    // Nothrow new: allocation failure leaves camera_ null and returns -1.
    camera_.reset(new (std::nothrow) lumo_camera(get_h264enc_level()));
    if (!camera_) {
        debug_info("lumo_2D_anchor::open_camera new lumo_camera(PicSize_VGA) err\n");
        return -1;
    }
    // The lyric track is bound to the new camera before open, and camera_ is kept even if open
    // below fails.
    move_lyrics_to_camera();
    return camera_->open(device_id, second_device_id, preview_sink_);
}

int lumo_media_ctrl_base::close_camera() {
    debug_info("close_camera");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("camera has not open");
        return 0;
    }
    // Stopping music also destroys the lyric track when a voice pipeline exists; without one the
    // track survives and move_lyrics_to_camera below points it at no overlays.
    musicfile_stop();
    camera_->stop();
    camera_.reset();
    move_lyrics_to_camera();
    // AR state belonged to the dropped camera, so start_ar is needed again after the next open.
    ar_on_ = false;
    return 0;
}

int lumo_media_ctrl_base::set_video_effects(int cmd, const char* picture_path) {
    debug_info("set_video_effects");
    lumo_thread_critical guard(lock_);
    if (!camera_ || !picture_path)
        return -1;
    return camera_->set_video_effects(cmd, picture_path);
}

int lumo_media_ctrl_base::lumo_set_thin(int cmd, int level) {
    debug_info("lumo_set_thin");
    lumo_thread_critical guard(lock_);
    if (!camera_)
        return -1;
    return camera_->set_thin(cmd, level);
}

int lumo_media_ctrl_base::set_rgb(int reset, double r, double g, double b) {
    debug_info("set_rgb");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("set_rgb err");
        return -1;
    }
    return camera_->set_rgb(reset, r, g, b);
}

int lumo_media_ctrl_base::lumo_mirror_turn_round(int mirror) {
    debug_info("lumo_mirror_turn_round");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("lumo_mirror_turn_round err");
        return -1;
    }
    return camera_->set_mirror(mirror);
}

int lumo_media_ctrl_base::three_dimensions_camera_xchange() {
    debug_info("three_dimensions_camera_xchange");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("three_dimensions_camera_xchange err");
        return -1;
    }
    // The pipeline never opens a second camera device, so there is nothing to swap.
    debug_info("has not open two camera");
    // Returns -1 in every case; with a camera open it only logs the extra message.
    return -1;
}

int lumo_media_ctrl_base::set_pre_display(int enable) {
    lumo_thread_critical guard(lock_);
    if (!camera_)
        return -1;
    camera_->set_preview(enable);
    return 0;
}

// ---- beauty ---------------------------------------------------------------------------------

void lumo_media_ctrl_base::set_white_level(int level) {
    lumo_thread_critical guard(lock_);
    if (camera_)
        camera_->set_white_level(level);
}

void lumo_media_ctrl_base::set_dermabrasion_level(int level) {
    lumo_thread_critical guard(lock_);
    if (camera_)
        camera_->set_smooth_level(level);
}

void lumo_media_ctrl_base::set_dream_level(int level) {
    lumo_thread_critical guard(lock_);
    if (camera_)
        camera_->set_dream_level(level);
}

void lumo_media_ctrl_base::set_dermabrasion(int off) {
    lumo_thread_critical guard(lock_);
    if (camera_)
        camera_->set_beauty_off(off);
}

// Both set_white and set_dream switch the same beauty-off setting as set_dermabrasion.
void lumo_media_ctrl_base::set_white(int off) {
    set_dermabrasion(off);
}

void lumo_media_ctrl_base::set_dream(int off) {
    set_dermabrasion(off);
}

void lumo_media_ctrl_base::beauty_reset(int flag) {
    lumo_thread_critical guard(lock_);
    if (camera_)
        camera_->set_beauty_reset(flag);
}

// ---- AR -------------------------------------------------------------------------------------

int lumo_media_ctrl_base::start_ar() {
    debug_info("start_ar");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("camera has not open");
        return -1;
    }
    ar_on_ = true;
    camera_->start_ar();
    return 0;
}

int lumo_media_ctrl_base::stop_ar() {
    debug_info("stop_ar");
    lumo_thread_critical guard(lock_);
    // stop_ar and the AR setters below require a start_ar since the last close_camera.
    if (!camera_ || !ar_on_) {
        debug_info("stop_ar err");
        return -1;
    }
    ar_on_ = false;
    camera_->stop_ar();
    return 0;
}

int lumo_media_ctrl_base::lumo_set_ar_background(int cmd, const char* path) {
    debug_info("lumo_set_ar_background, cmd : %d", cmd);
    lumo_thread_critical guard(lock_);
    if (!camera_ || !ar_on_) {
        debug_info("lumo_set_ar_background err");
        return -1;
    }
    return camera_->set_ar_background(cmd, path);
}

int lumo_media_ctrl_base::lumo_set_ar_scale(float scale) {
    debug_info("lumo_set_ar_scale");
    lumo_thread_critical guard(lock_);
    if (!camera_ || !ar_on_) {
        debug_info("lumo_set_ar_scale err");
        return -1;
    }
    // Any nonzero result from the camera becomes -1.
    if (camera_->set_ar_scale(scale) != 0) {
        debug_info("has not start ar");
        return -1;
    }
    return 0;
}

int lumo_media_ctrl_base::lumo_set_ar_position(int x, int y) {
    debug_info("lumo_set_ar_position");
    lumo_thread_critical guard(lock_);
    if (!camera_ || !ar_on_) {
        debug_info("lumo_set_ar_position err");
        return -1;
    }
    if (camera_->set_ar_position(x, y) != 0) {
        debug_info("has not start ar");
        return -1;
    }
    return 0;
}

// ---- photo ----------------------------------------------------------------------------------

int lumo_media_ctrl_base::lumo_take_photo(int mode, const char* path, char** out, int* out_len) {
    debug_info("lumo_take_photo");
    {
        lumo_thread_critical guard(lock_);
        if (!camera_) {
            debug_info("camera has not open");
            return -1;
        }
        // path is needed in both modes; out and out_len only in base64 mode.
        if (!path || (mode == kPhotoToBase64 && (!out || !out_len))) {
            debug_info("lumo_take_photo err");
            return -1;
        }
        // File mode ends here with the camera's result, still under the lock.
        if (mode == kPhotoToFile)
            return camera_->take_photo(path);
    }
    // Modes other than 0 and 1 are refused only after the lock is released.
    if (mode != kPhotoToBase64) {
        debug_info("lumo_take_photo err");
        return -1;
    }
    // The wait for the snapshot and the file read need no pipeline: they hold up no other
    // operation.
    if (!std::filesystem::exists(path))
        std::this_thread::sleep_for(kPhotoFileWait);
    std::vector<unsigned char> bytes;
    // If the file is still absent after the wait, stat fails and -1 is returned.
    if (!read_photo_file(path, &bytes))
        return -1;
    const size_t text_len = base64_encoded_size(bytes.size());
    // The caller owns this buffer and must release it with lumo_destory_photo, which matches this
    // new[].
    char* text = new (std::nothrow) char[text_len];
    if (!text) {
        debug_info("new err\n");
        return -1;
    }
    base64_encode(bytes.data(), bytes.size(), text);
    *out = text;
    *out_len = static_cast<int>(text_len);
    return 0;
}

void lumo_media_ctrl_base::lumo_destory_photo(void* buffer) {
    debug_info("lumo_destory_photo");
    delete[] static_cast<char*>(buffer);
}

// ---- video recording slots (not used by the caller) ----------------------------------------

int lumo_media_ctrl_base::start_video_record(void*) {
    debug_info("start_video_record");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("camera has not open");
        return -1;
    }
    // A second start returns 0 and changes nothing.
    if (video_record_on_)
        return 0;
    video_record_on_ = true;
    camera_->set_encoder_size(camera_->size_code());
    debug_info("start_video_record err");
    return -1;
}

int lumo_media_ctrl_base::stop_video_record() {
    debug_info("stop_video_record");
    lumo_thread_critical guard(lock_);
    if (!camera_) {
        debug_info("camera has not open");
        return -1;
    }
    if (!video_record_on_)
        return 0;
    debug_info("stop_video_record err");
    video_record_on_ = false;
    camera_->set_sender(nullptr);
    return 0;
}

// ---- sending --------------------------------------------------------------------------------

int lumo_media_ctrl_base::start_voice_send(media_channel_table* table, int value) {
    if (!table)
        return -1;
    const int role = table->role;
    // A null table or a role that is neither 0..2 nor LUMO_ROLE_NO_NETWORK is refused before the
    // lock is taken.
    if (!is_network_role(role) && role != LUMO_ROLE_NO_NETWORK)
        return -1;
    lumo_thread_critical guard(lock_);
    debug_info("start_voice_send");
    // The table is kept so open_voice can later attach a new voice pipeline's sender to this
    // role's audio slot.
    channels_ = table;
    send_value_ = value;
    attach_voice_sender(role);
    // The no-network role gets no slot and no page endpoint, so start_video_send only sets the
    // encoder size and builds no sender.
    if (is_network_role(role))
        start_video_send(role, &table->video[role], table->page_video[role]);
    else
        start_video_send(role, nullptr, nullptr);
    voice_send_on_ = true;
    return 0;
}

void lumo_media_ctrl_base::start_video_send(int role, media_endpoint_slot* slot,
                                            lumo_media_data* page_endpoint) {
    debug_info("start_video_send");
    // The relay stops this role's threads and remembers the role; stop_video_send resumes it. The
    // pause happens even when no camera is open.
    if (relay_)
        relay_->pause_role(role);
    if (!camera_) {
        debug_info("start_video_send err");
        return;
    }
    // Roles 1 and 2 encode at LUMO_SIZE_QCIF; role 0 and the no-network role keep the camera's own
    // size code.
    const int size_code = role == 1 || role == 2 ? LUMO_SIZE_QCIF : camera_->size_code();
    camera_->set_encoder_size(size_code);
    // An existing sender is kept, so a repeated start only changes the encoder size.
    if (camera_->has_sender() || !page_endpoint)
        return;
    std::unique_ptr<lumo_camera_264> sender(new (std::nothrow) lumo_camera_264(
        size_code, page_endpoint, slot, camera_->encoder_level()));
    if (!sender) {
        debug_info("new lumo_camera_264 error");
        return;
    }
    // The camera takes ownership of the sender; stop_video_send removes it with
    // set_sender(nullptr).
    camera_->set_sender(std::move(sender));
}

int lumo_media_ctrl_base::stop_voice_send() {
    debug_info("stop_voice_send");
    lumo_thread_critical guard(lock_);
    if (voice_)
        voice_->stop_all();
    stop_video_send();
    voice_send_on_ = false;
    // Voice and video sending are stopped either way; the result only tells whether a camera is
    // open.
    return camera_ ? 0 : -1;
}

void lumo_media_ctrl_base::stop_video_send() {
    debug_info("stop_video_send");
    if (camera_)
        camera_->set_sender(nullptr);
    if (relay_)
        relay_->resume();
}

// ---- receive relay --------------------------------------------------------------------------

int lumo_media_ctrl_base::start_recv(media_channel_table* table, int value) {
    debug_info("start_recv");
    lumo_thread_critical guard(lock_);
    // An existing relay is kept: a second start returns 0 and ignores the new table and value.
    if (relay_)
        return 0;
    if (!table) {
        debug_info("mts = new lumo_mts_proc error \n");
        return -1;
    }
    // Constructing the relay starts all its threads; stop_recv stops them by destroying it.
    relay_.reset(new (std::nothrow) lumo_mts_proc(table, value));
    if (!relay_) {
        debug_info("mts = new lumo_mts_proc error \n");
        return -1;
    }
    return 0;
}

int lumo_media_ctrl_base::stop_recv() {
    debug_info("stop_recv");
    lumo_thread_critical guard(lock_);
    relay_.reset();
    return 0;
}

// ---- encoder information --------------------------------------------------------------------

int lumo_media_ctrl_base::get_x264_encode_info(void** first, int* first_len, void** second,
                                               int* second_len) {
    if (!first || !first_len || !second || !second_len)
        return -1;
    {
        lumo_thread_critical guard(lock_);
        // Headers from the camera's sender win; with no camera, no sender or a failing call the
        // lock is released and cached headers for the current encoder level are returned.
        if (camera_ && camera_->sender_headers(first, first_len, second, second_len) == 0)
            return 0;
    }
    return cached_x264_headers(get_h264enc_level(), first, first_len, second, second_len);
}

int lumo_media_ctrl_base::get_h264enc_level() {
    // The level comes from the CPU brand string, with lumo_h264enc_level() passed as the other
    // input.
    return h264_level_from_brand(cpu_brand_string(), lumo_h264enc_level());
}

int lumo_media_ctrl_base::get_thumbnail(const char* video, const char* picture, int width,
                                        int height) {
    if (!video || !picture || !std::filesystem::exists(video)) {
        debug_info("file %s not exist", video ? video : "(null)");
        return -1;
    }
    // Each side must be 1..4096; at the largest, 4096 x 4096 x 3 = 50,331,648 bytes still fits in
    // int.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        debug_info("decode file %s err", video);
        return -1;
    }
    std::unique_ptr<common_video_decode> decoder(
        create_comm_video_decoder(video, width, height, 0));
    if (!decoder || !decoder->open()) {
        debug_info("decode file %s err", video);
        return -1;
    }
    // Three bytes per pixel: 640 x 480 gives 921,600 bytes.
    const int picture_bytes = width * height * 3;
    std::vector<unsigned char> frame(picture_bytes);
    int result = 0;
    // Polls without sleeping while the decoder reports not ready; any other result ends the loop
    // and a negative one is an error.
    while ((result = decoder->read(frame.data(), picture_bytes)) == LUMO_DECODE_NOT_READY) {
    }
    // The decoder is released before the picture is written.
    decoder.reset();
    if (result < 0) {
        debug_info("decode file %s err 1", video);
        return -1;
    }
    return lumo_create_picture(picture, frame.data(), width, height, 0);
}

// ---- operations without effect --------------------------------------------------------------

int lumo_media_ctrl_base::videofile_play(void*) {
    debug_info("videofile_play");
    return -1;
}

int lumo_media_ctrl_base::videofile_stop() {
    debug_info("videofile_stop");
    return -1;
}

int lumo_media_ctrl_base::intercut_play(void*) {
    debug_info("intercut_play");
    return -1;
}

int lumo_media_ctrl_base::intercut_stop() {
    debug_info("intercut_stop");
    return -1;
}

int lumo_media_ctrl_base::lumo_set_lrc(void*) {
    debug_info("lumo_set_lrc");
    return -1;
}

// ---- exported functions ---------------------------------------------------------------------

lumo_media_ctrl* create_media_ctrl(lumo_media_data* preview_sink) {
    // Nothrow new: the caller gets null on allocation failure and owns the controller otherwise.
    return new (std::nothrow) lumo_media_ctrl_base(preview_sink);
}
