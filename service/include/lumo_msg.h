// The message vocabulary shared by the desktop program, the live-room page and the service.
//
// A message is a MsgHead followed by a payload record whose size is fixed per id. In-process
// (desktop <-> service) everything is in host order and the payload length travels as a separate
// argument. On the page link the five header words travel big-endian and payload words little-
// endian, except where a record says network order.
#pragma once

#include <cstdint>

// Five 32-bit words in front of every message.
struct MsgHead {
    uint32_t reserved0;  // echoed unchanged in a reply to the page
    uint32_t reserved1;  // echoed unchanged in a reply to the page
    uint32_t msg_id;
    uint32_t status;    // replies to the page: 1 success, 0 failure, 2 login refused
    uint32_t data_len;  // payload bytes; frames the message on the page link
};
static_assert(sizeof(MsgHead) == 20);

// Reply status words written to the page.
enum lumo_reply_status : uint32_t {
    LUMO_STATUS_FAILED = 0,
    LUMO_STATUS_OK = 1,
    LUMO_STATUS_LOGIN_REFUSED = 2,
};

// Message ids: one number space for page (LUMO_WEB_) and desktop (LUMO_UI_) messages.
enum lumo_msg_id : uint32_t {
    LUMO_WEB_CLOSED = 0,  // made up by the service when a page connection closes
    LUMO_WEB_PHOTO = 0,   // the photo answer written to the page
    LUMO_WEB_LOGIN = 1,
    LUMO_WEB_LOGOUT = 2,
    LUMO_WEB_START_PLAY = 4,
    LUMO_WEB_STOP_PLAY = 5,
    LUMO_WEB_TAKE_PHOTO = 8,
    LUMO_WEB_GET_PHOTO = 9,
    LUMO_WEB_VIDEO1_OPEN = 11,
    LUMO_WEB_AUDIO1_OPEN = 12,
    LUMO_WEB_VIDEO2_OPEN = 13,
    LUMO_WEB_AUDIO2_OPEN = 14,
    LUMO_WEB_VIDEO3_OPEN = 15,
    LUMO_WEB_AUDIO3_OPEN = 16,
    LUMO_WEB_NOTIFY = 18,
    LUMO_WEB_TIMEOUT = 19,
    LUMO_WEB_MEDIA_RESET = 22,
    LUMO_WEB_MEDIA_ERROR = 23,
    LUMO_WEB_CAMERA_CLOSED = 25,
    LUMO_WEB_LAST_REPLIED = 26,  // page ids up to this one are answered on the page link
    LUMO_UI_LOGIN = 51,
    LUMO_UI_LOGOUT = 52,
    LUMO_UI_CAMERA_OPEN = 53,
    LUMO_UI_CAMERA_CLOSE = 54,
    LUMO_UI_CAMERA_CTL_THIN = 55,
    LUMO_UI_CAMERA_CTL_RGB = 56,
    LUMO_UI_CAMERA_CTL_AR = 59,
    LUMO_UI_SPE = 60,
    LUMO_UI_OSD = 73,
    LUMO_UI_MUSIC_PLAY = 80,
    LUMO_UI_MUSIC_PAUSE = 81,
    LUMO_UI_MUSIC_STOP = 82,
    LUMO_UI_SETMUTE = 83,
    LUMO_UI_SET_VOICECHANNEL = 85,
    LUMO_UI_VOICE = 86,
    LUMO_UI_SPE_RES = 93,
    LUMO_WEB_INFO_OPEN = 94,
    LUMO_UI_SERVICE_RUN = 96,
    LUMO_UI_MUSIC_VOLUME = 97,
    LUMO_UI_MIC_VOLUME = 99,
    LUMO_UI_WEB_NOTIFY = 100,
    LUMO_UI_START_PLAY = 101,
    LUMO_UI_RESERVED_102 = 102,
    LUMO_UI_STOP_PLAY = 103,
    LUMO_UI_CAMERA_XCHANGE = 104,
    LUMO_UI_MUSIC_OVER = 105,
    LUMO_UI_MUSIC_STEP = 106,
    LUMO_UI_KTV_MODE = 107,
    LUMO_UI_TONE_VAL = 108,
    LUMO_UI_MUSIC_DURATION = 109,
    LUMO_UI_AR_SCALE = 110,
    LUMO_UI_AR_POSITION = 111,
    LUMO_UI_NOISE_REDUCTION = 112,
    LUMO_UI_VOICE_EFFECTS = 113,
    LUMO_UI_MIRROR_TURN_ROUND = 114,
    LUMO_UI_WHITE_LEVEL = 115,
    LUMO_UI_DERMABRASION_LEVEL = 116,
    LUMO_UI_SET_WHITE = 117,
    LUMO_UI_SET_DERMABRASION = 118,
    LUMO_UI_BEAUTY_RESET = 119,
    LUMO_UI_RECORD = 120,
    LUMO_UI_PRE_DISPLAY = 121,
    LUMO_UI_GET_THUMBNAIL = 122,
    LUMO_UI_SET_DREAM = 123,
    LUMO_UI_SET_DREAM_LEVEL = 124,
    LUMO_UI_PUBLISH = 125,         // desktop: start or stop publishing to an RTMP or SRT server
    LUMO_UI_PUBLISH_STATUS = 126,  // notice: the state of one publish target
};

// Fixed sizes of the text fields.
constexpr unsigned LUMO_PATH_LEN = 260;
constexpr unsigned LUMO_OSD_TEXT_LEN = 260;

// Page login (584 bytes). Integer words travel in network order on the page link.
struct tLUMO_WEB_LOGIN {
    char vmt_ip[16];  // dotted IPv4 text of the media server
    uint32_t s_port;  // media server port of the send session
    uint32_t r_port;  // media server port of the receive session
    uint32_t unused[4];
    uint32_t room_type;  // 1 is taken as 0, 3 as 2
    uint32_t reg_word1;  // secret: never logged
    uint32_t reg_word2;  // secret: never logged
    uint32_t force;      // nonzero: replaces an existing page session
    char text1[256];
    char text2[256];
    uint8_t ticket[16];  // secret: never logged
};
static_assert(sizeof(tLUMO_WEB_LOGIN) == 584);

// Page stream restart request/confirmation and stream error (network order).
struct tLUMO_WEB_MEDIA_RESET {
    uint32_t type;     // 0 video, 1 audio
    uint32_t channel;  // 0, 1, 2
};
using tLUMO_WEB_MEDIA_ERROR = tLUMO_WEB_MEDIA_RESET;
static_assert(sizeof(tLUMO_WEB_MEDIA_RESET) == 8);

struct tLUMO_UI_CAMERA_OPEN {
    int32_t dev_id0;  // capture device index of the main camera
    int32_t dev_id1;  // second camera, -1 for none
};

struct tLUMO_UI_CAMERA_CTL_THIN {
    int32_t thin_kind;
    int32_t thin_level;
};

// Colour balance, each component in -1.0 .. +1.0.
struct double_rgb_t {
    double r;
    double g;
    double b;
};
static_assert(sizeof(double_rgb_t) == 24);

struct tLUMO_UI_CAMERA_CTL_AR {
    int32_t ar_off;  // 1 stops background replacement, anything else starts it
};

// Effect resource (kinds 87 to 92, see the effect resources).
struct tLUMO_UI_SPE {
    uint32_t spe_type;
    char spe_path[LUMO_PATH_LEN];
    int32_t spe_opt;
};
static_assert(sizeof(tLUMO_UI_SPE) == 268);

// Subtitle overlay (348 bytes).
struct tLUMO_UI_OSD {
    int32_t osd_kind;  // 0 show, 1 remove
    char font_name[64];
    uint8_t text_rgba[4];  // R, G, B, A
    uint8_t back_rgba[4];  // R, G, B, A
    uint8_t osd_flags[4];  // font size, scrolling, direction, mode
    uint16_t osd_top;
    uint16_t osd_param;
    uint32_t text_len;
    char text[LUMO_OSD_TEXT_LEN];  // UTF-8
};
static_assert(sizeof(tLUMO_UI_OSD) == 348);

struct tLUMO_UI_MUSIC_PLAY {
    char music_path[LUMO_PATH_LEN];
    char lrc_path[LUMO_PATH_LEN];  // empty when there are no lyrics
};
static_assert(sizeof(tLUMO_UI_MUSIC_PLAY) == 520);

// Records made of one 32-bit value.
struct lumo_int_record {
    int32_t value;
};
using tLUMO_UI_SETMUTE = lumo_int_record;
using tLUMO_UI_SET_VOICECHANNEL = lumo_int_record;
using tLUMO_UI_KTV_MODE = lumo_int_record;
using tLUMO_UI_NOISE_REDUCTION = lumo_int_record;
using tLUMO_UI_MIRROR_TURN_ROUND = lumo_int_record;
using tLUMO_UI_WHITE_LEVEL = lumo_int_record;
using tLUMO_UI_DERMABRASION_LEVEL = lumo_int_record;
using tLUMO_UI_SET_WHITE = lumo_int_record;
using tLUMO_UI_SET_DERMABRASION = lumo_int_record;
using tLUMO_UI_BEAUTY_RESET = lumo_int_record;
using tLUMO_UI_PRE_DISPLAY = lumo_int_record;
using tLUMO_UI_SET_DREAM = lumo_int_record;
using tLUMO_UI_SET_DREAM_LEVEL = lumo_int_record;

struct tLUMO_UI_AR_SCALE {
    float scale;
};

struct tLUMO_UI_AR_POSITION {
    int32_t x;  // 0 .. 480
    int32_t y;  // 0 .. 360
};

struct tLUMO_UI_VOICE {
    int32_t voice_off;  // 0 opens the microphone, nonzero closes it
    int32_t device_index;
};

struct tLUMO_UI_VOICE_EFFECTS {
    char path[LUMO_PATH_LEN];
};

struct tLUMO_UI_RECORD {
    int32_t record_stop;  // 0 starts recording, nonzero stops it
    char record_path[LUMO_PATH_LEN];
};
static_assert(sizeof(tLUMO_UI_RECORD) == 264);

struct tLUMO_UI_GET_THUMBNAIL {
    char src_path[LUMO_PATH_LEN];
    char dst_path[LUMO_PATH_LEN];
    int32_t width;
    int32_t height;
};
static_assert(sizeof(tLUMO_UI_GET_THUMBNAIL) == 528);

// Publishing to RTMP and SRT servers.
constexpr unsigned LUMO_PUBLISH_URL_LEN = 1024;
constexpr unsigned LUMO_PUBLISH_KEY_LEN = 256;
constexpr unsigned LUMO_PUBLISH_ERROR_LEN = 256;

struct tLUMO_UI_PUBLISH {
    int32_t publish_stop;  // 0 starts publishing, nonzero stops it (an empty url: every target)
    char url[LUMO_PUBLISH_URL_LEN];  // rtmp://, rtmps:// or srt://; may hold the stream key
    char key[LUMO_PUBLISH_KEY_LEN];  // stream key when not in the URL (secret: never logged)
};
static_assert(sizeof(tLUMO_UI_PUBLISH) == 1284);

// Publish target states.
enum lumo_publish_state_code : int32_t {
    LUMO_PUBLISH_CONNECTING = 0,
    LUMO_PUBLISH_LIVE = 1,
    LUMO_PUBLISH_RETRYING = 2,
    LUMO_PUBLISH_ERROR = 3,
    LUMO_PUBLISH_STOPPED = 4,
};

struct tLUMO_UI_PUBLISH_STATUS {
    int32_t target;  // counted from 0 in the order the targets were started
    int32_t state;   // lumo_publish_state_code
    uint64_t bytes_sent;
    uint64_t dropped_frames;
    char url[LUMO_PUBLISH_URL_LEN];      // with the stream key masked
    char error[LUMO_PUBLISH_ERROR_LEN];  // the last failure, or empty
};
static_assert(sizeof(tLUMO_UI_PUBLISH_STATUS) == 1304);
