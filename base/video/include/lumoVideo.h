// lumoVideo: camera access, H.264 encoding, video-file decoding, picture overlays, picture
// scaling and picture files for the media controller.
//
// Pictures are packed 24-bit B,G,R (blue first in memory), rows top-down, width*3 bytes per row,
// unless I420 is named. I420 pictures are a full Y plane (width*height bytes) followed by the U
// and V planes at half width and half height; every I420 call refuses odd or zero sizes, so an
// I420 buffer is always exactly width*height*3/2 bytes.
//
// Objects are created by the create_ functions and deleted with delete (their destructors are
// virtual). No call throws; failures return the documented result and write a log line through
// debug_info.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Library life and defaults
// ---------------------------------------------------------------------------------------------

// Prepares the codec and device libraries. Counted: every call must be matched by one
// lumo_video_destory. Any thread. 0 on success.
int lumo_video_init();

// Ends one lumo_video_init; the last one releases the library's global state. Any thread.
void lumo_video_destory();

// Encoder effort levels accepted by H264Encoder::init (the "level" argument). A lower level means
// a stronger processor and so more encoder effort per picture:
//   1 -> x264 preset "veryfast", 2 -> "superfast", 3 -> "ultrafast";
// levels below 1 count as 1, levels above 3 as 3.
enum lumo_h264_level {
    LUMO_H264_LEVEL_STRONG_CPU = 1,
    LUMO_H264_LEVEL_MEDIUM_CPU = 2,
    LUMO_H264_LEVEL_WEAK_CPU = 3,
};

// The default encoder level, used when the processor cannot be judged (2). Any thread.
int lumo_h264enc_level();

// ---------------------------------------------------------------------------------------------
// Picture size codes
// ---------------------------------------------------------------------------------------------

enum lumo_size_code {
    LUMO_SIZE_CIF = 0,   // 352 x 288; also every unknown code
    LUMO_SIZE_QCIF = 1,  // 176 x 144
    LUMO_SIZE_360P = 2,  // 480 x 360, the camera picture
    LUMO_SIZE_VGA = 3,   // 640 x 480
    LUMO_SIZE_4CIF = 4,  // 704 x 576
};

struct lumo_picture_size {
    int width;
    int height;
};

// Width and height of a size code; codes other than 1 to 4 give 352 x 288.
constexpr lumo_picture_size lumo_size_of_code(int size_code) {
    switch (size_code) {
        case LUMO_SIZE_QCIF:
            return {176, 144};
        case LUMO_SIZE_360P:
            return {480, 360};
        case LUMO_SIZE_VGA:
            return {640, 480};
        case LUMO_SIZE_4CIF:
            return {704, 576};
        default:
            return {352, 288};
    }
}

// ---------------------------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------------------------

constexpr int LUMO_CAMERA_WIDTH = 480;
constexpr int LUMO_CAMERA_HEIGHT = 360;
constexpr int LUMO_CAMERA_PICTURE_BYTES = LUMO_CAMERA_WIDTH * LUMO_CAMERA_HEIGHT * 3;  // 518400

// One captured picture. Camera::grab writes only `picture`; the caller fills the rest.
struct lumo_frame_record {
    unsigned char picture[LUMO_CAMERA_PICTURE_BYTES];  // B,G,R top-down, size of the open code
    unsigned char* second_picture;                     // second camera's picture; null if none
    uint32_t capture_time_ms;                          // monotonic ms when the grab began
};

// Kinds of camera device behind a device id.
enum lumo_camera_kind {
    LUMO_CAMERA_V4L2 = 0,          // a V4L2 capture device (/dev/videoN)
    LUMO_CAMERA_TEST_PATTERN = 1,  // moving pattern with frame counter and clock drawn in
    LUMO_CAMERA_FILE = 2,          // a video file played in a loop
};

// One entry of the camera list.
struct lumo_camera_info {
    int device_id;          // the id to pass to Camera::open
    int kind;               // lumo_camera_kind
    char name[260];         // name to show to the presenter
    char device_path[260];  // "/dev/videoN", or the video file of the file camera, or ""
};

// Fills up to max_count entries: the V4L2 capture devices (sorted by /dev/videoN number) first,
// then the test-pattern camera, then the file camera. Device ids are the list positions
// (0, 1, ...). Returns the number of cameras present (may exceed max_count; only max_count entries
// are written), or -1 when `cameras` is null with max_count > 0. Any thread.
int lumo_camera_list(lumo_camera_info* cameras, int max_count);

// Sets the video file that the file camera plays (copied; null or "" clears it). Without a file
// set here the file camera uses the environment variable LUMO_CAMERA_FILE. Any thread; takes
// effect at the next Camera::open of the file camera.
void lumo_camera_set_file(const char* path);

// A camera device. One thread at a time calls open/grab/close (the grabber); set_rgb and
// set_mirror may be called from any other thread while grabbing and take effect at the next
// picture.
class Camera {
public:
    // slot 0: closes the device.
    virtual ~Camera() = default;
    // slot 1: opens device `device_id` of lumo_camera_list, delivering pictures of `size_code`
    // (codes whose picture fits lumo_frame_record: 0, 1, 2) at up to `frame_rate_fps` pictures
    // per second (1 to 60). V4L2 pictures of another native size are scaled, cropped to keep the
    // aspect. True on success; false (with a log line) for an unknown id, a missing device, an
    // unusable format, a size code that does not fit, or a missing or unreadable file.
    virtual bool open(int size_code, int device_id, int frame_rate_fps) = 0;
    // slot 2: closes the device; open may be called again. Harmless when not open.
    virtual void close() = 0;
    // slot 3: true between a successful open and close.
    virtual bool is_open() const = 0;
    // slot 4: writes the next picture (with colour balance and mirror applied) into
    // frame->picture. Blocks until the device has a picture: the virtual cameras deliver at
    // the open frame rate (at most one frame interval of waiting), a V4L2 device waits at most
    // two frame intervals plus 100 ms and hands over its newest picture. Non-zero when a picture
    // was written; 0 when none was ready or the camera is not open.
    virtual int grab(lumo_frame_record* frame) = 0;
    // slot 5, 6: picture size of the open size code (0 when not open).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // slot 7: the frame rate given to open (0 when not open).
    virtual int frame_rate() const = 0;
    // slot 8: the open device id (-1 when not open).
    virtual int device_id() const = 0;
    // slot 9: lumo_camera_kind of the open device (-1 when not open).
    virtual int kind() const = 0;
    // slot 10: pictures written by grab since open.
    virtual uint64_t frames_grabbed() const = 0;
    // slot 11: colour balance: each channel is multiplied by (1 + value); values are clamped to
    // -1..1 (-1 removes the channel, 1 doubles it, 0 leaves it). Non-finite values are refused
    // (-1). 0 on success. Works before open too.
    virtual int set_rgb(double r, double g, double b) = 0;
    // slot 12: the current colour balance.
    virtual void get_rgb(double* r, double* g, double* b) const = 0;
    // slot 13: true while pictures are mirrored.
    virtual bool is_mirrored() const = 0;
    // slot 14: the device's native capture size (after open; the picture size for virtual
    // cameras).
    virtual lumo_picture_size native_size() const = 0;
    // slot 15: non-zero mirrors pictures left-right, 0 shows them as captured. Returns 0.
    virtual int set_mirror(int mirror) = 0;
};

// A new closed camera; null only when memory runs out. Delete with delete.
Camera* create_camera();

// ---------------------------------------------------------------------------------------------
// H.264 encoder (x264: baseline, no B-frames, no look-ahead, Annex-B)
// ---------------------------------------------------------------------------------------------

// Picture format argument of H264Encoder::encode.
constexpr int LUMO_PICTURE_I420 = 1;

// Last argument of H264Encoder::init.
enum lumo_h264_purpose {
    LUMO_H264_SENDING = 0,       // a sending encoder
    LUMO_H264_HEADER_PROBE = 1,  // built only for get_headers; encode is refused
};

// Encodes I420 pictures into H.264 access units: one access unit out for every picture in,
// without delay; Annex-B start codes; SPS and PPS in front of every key frame; a key (IDR) frame
// every GOP length pictures and none in between; rate control at the bit rate of creation.
// Used by one thread at a time.
class H264Encoder {
public:
    // slot 0
    virtual ~H264Encoder() = default;
    // slot 1: releases the x264 encoder; init may be called again. Harmless when not open.
    virtual void close() = 0;
    // slot 2: opens the encoder for pictures of `size_code` at `frame_rate_fps` (1 to 60) with a
    // key frame every `gop_length` pictures (1 or more), at effort `level` (lumo_h264_level) for
    // `purpose` (lumo_h264_purpose). Re-initialising closes the previous encoder first. True on
    // success; false with a log line for bad arguments or an x264 failure.
    virtual bool init(int size_code, int frame_rate_fps, int gop_length, int level,
                      int purpose) = 0;
    // slot 3: encodes one I420 picture of the init size (width*height*3/2 bytes; format must be
    // LUMO_PICTURE_I420). On true, *out points to the whole access unit (Annex-B, all NAL units
    // of the picture) and *out_len holds its length; the buffer belongs to the encoder and stays
    // valid until the next encode, init, close or delete. False (with *out_len 0) when not open,
    // for a header probe, a null argument or an encoder error.
    virtual bool encode(const unsigned char* i420, int format, unsigned char** out,
                        int* out_len) = 0;
    // slot 4: makes the next encoded picture a key frame.
    virtual void request_key_frame() = 0;
    // slot 5, 6: picture size of the init size code (0 when not open).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // slot 7: the sequence and picture parameter sets of the stream: each block is one NAL unit
    // without start code, beginning with its NAL header byte (0x67 for the SPS, 0x68 for the
    // PPS), byte-identical to those in the key frames. The blocks belong to the encoder and stay
    // valid until init, close or delete. 0 on success; -1 when not open or an argument is null.
    virtual int get_headers(unsigned char** sps, int* sps_len, unsigned char** pps,
                            int* pps_len) = 0;
};

// A new encoder with a target of `bit_rate_bps` bits per second (1000 or more), not yet
// initialised; null (with a log line) for a bad bit rate. Delete with delete.
H264Encoder* create_H264Encoder(int bit_rate_bps);

// ---------------------------------------------------------------------------------------------
// Video-file decoder (FFmpeg: mp4, flv, avi, gif, ...)
// ---------------------------------------------------------------------------------------------

// Flags of create_comm_video_decoder.
constexpr int LUMO_DECODE_LOOP = 1;  // start again at the end instead of reporting the end

// Results of common_video_decode::read besides a picture's byte count.
constexpr int LUMO_DECODE_NOT_READY = 0;
constexpr int LUMO_DECODE_END = -1;
constexpr int LUMO_DECODE_ERROR = -2;

// Decodes the first video stream of a file into B,G,R pictures of the size given at creation
// (stretched to it). Used by one thread at a time.
class common_video_decode {
public:
    // slot 0
    virtual ~common_video_decode() = default;
    // slot 1: opens the file and its decoder. True on success; false with a log line for a
    // missing, unreadable or unsupported file, or a zero or negative size.
    virtual bool open() = 0;
    // slot 2: decodes the next picture into `picture` (at least width*height*3 bytes in
    // `picture_bytes`). Returns width*height*3 when a picture was written; LUMO_DECODE_NOT_READY
    // when more input must be read first (call again); LUMO_DECODE_END at the end of the file
    // or where a truncated or damaged file stops being readable (with LUMO_DECODE_LOOP only when
    // the file holds no picture or cannot seek back); LUMO_DECODE_ERROR when not open, the buffer
    // is too small or a picture cannot be converted.
    virtual int read(unsigned char* picture, int picture_bytes) = 0;
};

// A new decoder for the file at `path` (copied) giving width x height pictures; `flags` is 0 or
// LUMO_DECODE_LOOP. Call open before read. Null only when memory runs out or path is null.
common_video_decode* create_comm_video_decoder(const char* path, int width, int height, int flags);

// ---------------------------------------------------------------------------------------------
// Picture overlay (PNG with alpha, GIF; animated GIFs advance by their own frame delays)
// ---------------------------------------------------------------------------------------------

// A picture file laid over camera pictures, scaled to cover the whole picture and blended by its
// alpha (transparent parts leave the picture unchanged). Used by one thread at a time.
class picture_mix {
public:
    // slot 0
    virtual ~picture_mix() = default;
    // slot 1: lays the overlay over the B,G,R `picture` of width x height. An animated GIF shows
    // the frame due at the current time (its frame delays counted from the first draw, looping).
    // 0 on success; -1 for a null picture or a zero or negative size. Only the first draw at a new
    // size allocates.
    virtual int draw(unsigned char* picture, int width, int height) = 0;
};

// Loads the picture file at `path` (PNG, GIF, or any still picture FFmpeg reads; at most 4096 x
// 4096 pixels and 64 MiB of decoded frames). Null with a log line when the file is missing,
// unreadable or unsupported. Any thread. Delete with delete.
picture_mix* create_picture_mix(const char* path);

// ---------------------------------------------------------------------------------------------
// Picture files and scaling (free functions: any thread)
// ---------------------------------------------------------------------------------------------

// Writes the B,G,R `picture` of width x height to `path` as BMP (".bmp"), PNG (".png") or JPEG
// (".jpg", ".jpeg"), chosen by the file name's ending (any letter case), replacing the file.
// `jpeg_quality` 1 to 100 sets the JPEG quality; 0 means the default (90). 0 on success; -1 with
// a log line for an unknown ending, bad arguments or a write failure.
int lumo_create_picture(const char* path, const unsigned char* picture, int width, int height,
                        int jpeg_quality);

// Scales a B,G,R picture of src_width x src_height into `dst` of dst_width x dst_height
// (bilinear / box filtering, SIMD). Buffers must not overlap. 0 on success; -1 with a log line
// for null buffers or zero or negative sizes.
int PicScale_bgr242bgr24(const unsigned char* src, unsigned char* dst, int src_width,
                         int src_height, int dst_width, int dst_height);

// Scales a B,G,R picture of src_width x src_height into an I420 picture of dst_width x
// dst_height (dst holds dst_width*dst_height*3/2 bytes), BT.601 limited range. 0 on success; -1
// with a log line for null buffers, zero or negative sizes, or an odd destination size.
int PicScale3(const unsigned char* src, unsigned char* dst, int src_width, int src_height,
              int dst_width, int dst_height);
