// H.264 encoder on libx264, set up for live sending: baseline profile, no B-frames, no
// look-ahead and one thread, so every picture in gives its access unit out at once.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "annexb.h"
#include "lumoVideo.h"
#include "lumo_log.h"

namespace {

// The lowest rate create_H264Encoder accepts; the rate is set in kbit/s, so this is 1 kbps.
constexpr int kMinBitRateBps = 1000;
// The highest rate init accepts; it also bounds the 1/fps timebase set in configure.
constexpr int kMaxFrameRateFps = 60;

// Maps the CPU level to an x264 preset. Levels at or below STRONG_CPU get veryfast, which is the
// slowest and compresses best of the three. MEDIUM gets superfast, and any other level gets
// ultrafast.
const char* preset_for_level(int level) {
    if (level <= LUMO_H264_LEVEL_STRONG_CPU)
        return "veryfast";
    if (level == LUMO_H264_LEVEL_MEDIUM_CPU)
        return "superfast";
    return "ultrafast";
}

// An x264 log callback that passes on only errors and warnings, since x264 levels are lower the
// more severe. Text past 511 characters is cut off.
void forward_x264_log(void*, int level, const char* format, va_list args) {
    if (level > X264_LOG_WARNING)
        return;
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    debug_info("x264: %s", line);
}

// Holds one x264 encoder at a time. init closes any earlier one and builds a new one, so calling
// init again changes size, rate or level. The bit rate stays fixed from creation.
class x264_h264_encoder final : public H264Encoder {
public:
    explicit x264_h264_encoder(int bit_rate_bps) : bit_rate_bps_(bit_rate_bps) {}
    ~x264_h264_encoder() override { close(); }

    // Also clears the size and the parameter sets, so after a close or a failed init, width and
    // height report 0 and get_headers returns -1.
    void close() override {
        if (encoder_)
            x264_encoder_close(encoder_);
        encoder_ = nullptr;
        width_ = height_ = 0;
        sps_.clear();
        pps_.clear();
    }

    bool init(int size_code, int frame_rate_fps, int gop_length, int level, int purpose) override {
        // Closing first means a failing init leaves no encoder from an earlier init behind.
        close();
        if (frame_rate_fps < 1 || frame_rate_fps > kMaxFrameRateFps || gop_length < 1 ||
            (purpose != LUMO_H264_SENDING && purpose != LUMO_H264_HEADER_PROBE)) {
            debug_info("H264Encoder::init bad arguments fps=%d gop=%d purpose=%d", frame_rate_fps,
                       gop_length, purpose);
            return false;
        }
        const lumo_picture_size size = lumo_size_of_code(size_code);
        x264_param_t param;
        if (!configure(&param, size, frame_rate_fps, gop_length, level))
            return false;
        encoder_ = x264_encoder_open(&param);
        if (!encoder_) {
            debug_info("H264Encoder::init x264_encoder_open err %dx%d", size.width, size.height);
            return false;
        }
        // Both an SPS and a PPS are required; without them the new encoder is closed and init
        // fails.
        if (!read_parameter_sets()) {
            close();
            return false;
        }
        width_ = size.width;
        height_ = size.height;
        // purpose_ is kept so that a HEADER_PROBE encoder serves get_headers but refuses encode.
        purpose_ = purpose;
        frame_index_ = 0;
        key_frame_requested_ = false;
        return true;
    }

    bool encode(const unsigned char* i420, int format, unsigned char** out, int* out_len) override {
        // Clears the length first, so every refusal or failure reports zero bytes.
        if (out_len)
            *out_len = 0;
        if (!encoder_ || purpose_ != LUMO_H264_SENDING || !i420 || !out || !out_len ||
            format != LUMO_PICTURE_I420) {
            debug_info("H264Encoder::encode refused");
            return false;
        }
        x264_picture_t picture_in;
        x264_picture_init(&picture_in);
        // The planes point straight into the caller's buffer, which must hold width*height*3/2
        // bytes (640x480 needs 460800).
        fill_planes(&picture_in, const_cast<unsigned char*>(i420));
        // Pictures are numbered 0, 1, 2 and so on, one tick each in the 1/fps timebase that
        // configure sets.
        picture_in.i_pts = frame_index_++;
        // A pending request forces an IDR and is then cleared, so one request gives one IDR.
        if (key_frame_requested_)
            picture_in.i_type = X264_TYPE_IDR;
        key_frame_requested_ = false;

        x264_picture_t picture_out;
        x264_nal_t* nals = nullptr;
        int nal_count = 0;
        const int bytes =
            x264_encoder_encode(encoder_, &nals, &nal_count, &picture_in, &picture_out);
        if (bytes < 0) {
            debug_info("H264Encoder::encode x264 err %d", bytes);
            return false;
        }
        if (bytes == 0 || nal_count == 0)
            return false;
        // x264 keeps the payloads of one picture contiguous in memory.
        *out = nals[0].p_payload;
        *out_len = bytes;
        // *out points into x264's own memory and is valid only until the next encode or close.
        return true;
    }

    // Takes effect on the next encode call.
    void request_key_frame() override { key_frame_requested_ = true; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    // Returns views into sps_ and pps_, which stay valid until the next init or close. Returns -1
    // without an encoder or for any null output pointer.
    int get_headers(unsigned char** sps, int* sps_len, unsigned char** pps, int* pps_len) override {
        if (!encoder_ || !sps || !sps_len || !pps || !pps_len)
            return -1;
        *sps = sps_.data();
        *sps_len = int(sps_.size());
        *pps = pps_.data();
        *pps_len = int(pps_.size());
        return 0;
    }

private:
    bool configure(x264_param_t* param, lumo_picture_size size, int frame_rate_fps, int gop_length,
                   int level) const {
        // The preset comes from the CPU level, with the zerolatency tune. The settings after it
        // override threads, look-ahead and B-frames explicitly.
        if (x264_param_default_preset(param, preset_for_level(level), "zerolatency") < 0) {
            debug_info("H264Encoder::init preset err");
            return false;
        }
        param->i_threads = 1;
        param->b_sliced_threads = 0;
        param->i_sync_lookahead = 0;
        param->rc.i_lookahead = 0;
        param->i_bframe = 0;
        param->i_width = size.width;
        param->i_height = size.height;
        param->i_csp = X264_CSP_I420;
        param->i_fps_num = uint32_t(frame_rate_fps);
        param->i_fps_den = 1;
        param->i_timebase_num = 1;
        param->i_timebase_den = uint32_t(frame_rate_fps);
        param->b_vfr_input = 0;
        // Key frames exactly every GOP: no scene-cut frames in between, closed GOPs.
        param->i_keyint_max = gop_length;
        param->i_keyint_min = gop_length;
        param->i_scenecut_threshold = 0;
        param->b_open_gop = 0;
        param->b_intra_refresh = 0;
        // Average bit rate held within a one-second buffer.
        const int kbps = bit_rate_bps_ / 1000;
        param->rc.i_rc_method = X264_RC_ABR;
        param->rc.i_bitrate = kbps;
        param->rc.i_vbv_max_bitrate = kbps;
        param->rc.i_vbv_buffer_size = kbps;
        // Annex-B with SPS and PPS in front of every key frame.
        param->b_annexb = 1;
        param->b_repeat_headers = 1;
        param->b_aud = 0;
        param->pf_log = forward_x264_log;
        param->i_log_level = X264_LOG_WARNING;
        // Applied after all settings so that the baseline restrictions are checked against them.
        if (x264_param_apply_profile(param, "baseline") < 0) {
            debug_info("H264Encoder::init baseline profile err");
            return false;
        }
        return true;
    }

    // Keeps the SPS and PPS without start codes; x264 also returns a SEI, which is skipped.
    bool read_parameter_sets() {
        x264_nal_t* nals = nullptr;
        int nal_count = 0;
        // The headers arrive as one Annex-B buffer of `bytes` bytes, so the buffer is split on
        // start codes rather than walked by nal_count.
        const int bytes = x264_encoder_headers(encoder_, &nals, &nal_count);
        if (bytes <= 0 || nal_count <= 0) {
            debug_info("H264Encoder::init x264_encoder_headers err");
            return false;
        }
        const std::span<const uint8_t> stream(nals[0].p_payload, size_t(bytes));
        for (std::span<const uint8_t> nal : lumo_video::split_annexb(stream)) {
            if (lumo_video::nal_type(nal) == lumo_video::kNalTypeSps) {
                // A later SPS or PPS in the same buffer replaces an earlier one.
                sps_.assign(nal.begin(), nal.end());
            } else if (lumo_video::nal_type(nal) == lumo_video::kNalTypePps) {
                pps_.assign(nal.begin(), nal.end());
            }
        }
        if (sps_.empty() || pps_.empty()) {
            debug_info("H264Encoder::init parameter sets missing");
            return false;
        }
        return true;
    }

    // I420 layout: a full-size Y plane, then U and V at a quarter size each. For 640x480, U starts
    // at 307200 and V at 384000.
    void fill_planes(x264_picture_t* picture, unsigned char* i420) const {
        const int luma_bytes = width_ * height_;
        picture->img.i_csp = X264_CSP_I420;
        picture->img.i_plane = 3;
        picture->img.plane[0] = i420;
        picture->img.plane[1] = i420 + luma_bytes;
        picture->img.plane[2] = i420 + luma_bytes + luma_bytes / 4;
        picture->img.i_stride[0] = width_;
        picture->img.i_stride[1] = width_ / 2;
        picture->img.i_stride[2] = width_ / 2;
    }

    const int bit_rate_bps_;
    x264_t* encoder_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int purpose_ = LUMO_H264_SENDING;
    int64_t frame_index_ = 0;
    bool key_frame_requested_ = false;
    std::vector<unsigned char> sps_;
    std::vector<unsigned char> pps_;
};

}  // namespace

// Returns an encoder without parameters; init must succeed before encode or get_headers. Returns
// nullptr for a rate below 1000 bps or when allocation fails.
H264Encoder* create_H264Encoder(int bit_rate_bps) {
    if (bit_rate_bps < kMinBitRateBps) {
        debug_info("create_H264Encoder bad bit rate %d", bit_rate_bps);
        return nullptr;
    }
    return new (std::nothrow) x264_h264_encoder(bit_rate_bps);
}
