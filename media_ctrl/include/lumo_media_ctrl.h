// The media control library: one controller per process drives the camera pipeline, the voice
// pipeline and the receive relay. Media and notices leave the library only through the three
// callback interfaces below, which the caller implements and owns.
//
// Results are plain ints: 0 (or a non-negative value) for success, -1 or a negative engine code
// for failure; the reason goes to the debug log. Nothing throws across this interface.
#pragma once

#include <cstdint>

#include "lumo_thread.h"

// Capacity of one device-name buffer of get_input_audio_dev, terminating zero included.
constexpr int LUMO_AUDIO_DEVICE_NAME_BYTES = 260;
// Largest AAC encoder configuration get_aac_encode_info copies.
constexpr int LUMO_AAC_CONFIG_MAX_BYTES = 64;
// Media type that read_media_data reports for audio blocks.
constexpr int LUMO_MEDIA_TYPE_AUDIO = 121;

// Subtitle parameters of lumo_set_osd; defined by the text overlay module.
struct lumo_osd_t;

// One media endpoint: a sink that blocks are delivered to, or a source they are read from.
// Implemented by the caller; the controller never deletes one (hence no public destructor).
// Buffers passed to on_media_data are valid only during the call.
class lumo_media_data {
public:
    // Delivers one block: an RGB24 preview picture (stamp: capture time in ms), one H.264 access
    // unit (capture time), one encoded audio frame (its time), one lyric line (UTF-8 text, its
    // length, ms until the next line) or a relayed block (the stamp its source gave). The
    // result is ignored by the controller. Called on a controller thread.
    virtual int on_media_data(const unsigned char* data, int length, uint32_t stamp) = 0;
    // Fetches one block into buffer. *length holds the capacity on entry and the block length on
    // return; *stamp and *media_type (LUMO_MEDIA_TYPE_AUDIO for audio) describe the block.
    // A negative result means nothing was available. Called on a relay thread.
    virtual int read_media_data(unsigned char* buffer, int* length, uint32_t* stamp,
                                int* media_type) = 0;
    // True while the source is reset or not ready; the relays then do not read.
    virtual bool is_reset() = 0;
    // A state code from a controller thread: 1 the relay of this role was paused or resumed,
    // 2 an encoder or voice sender started sending to this endpoint, 3 that sender stopped,
    // 4 the relay found this source reset.
    virtual void notify_state(int code) = 0;

protected:
    ~lumo_media_data() = default;
};

// Music progress, implemented by the caller. Called on the music player thread.
class lumo_music_step {
public:
    // Every 100 ms of music played: position and song duration in milliseconds.
    virtual void on_music_step(int position_ms, int duration_ms) = 0;
    // The music ended or was cut off; code is 1.
    virtual void on_music_end(int code) = 0;

protected:
    ~lumo_music_step() = default;
};

// Voice level while local voice playback is on, implemented by the caller.
class lumo_tone_val {
public:
    // The mean absolute sample value of one voice block. Called on the voice player thread.
    virtual void on_tone_val(uint16_t level) = 0;

protected:
    ~lumo_tone_val() = default;
};

// One endpoint slot of the channel table: the endpoint may be replaced or cleared by its owner
// at any time under the slot's lock; the controller reads it only under that lock and only for
// the duration of one call into the endpoint.
struct media_endpoint_slot {
    lumo_thread_mutex lock;
    lumo_media_data* endpoint = nullptr;
};

// Role value of a table without a network channel.
constexpr int LUMO_ROLE_NO_NETWORK = 4;

// The channels of one session, filled and owned by the caller's connection manager and lent to
// the controller, which only reads it (it keeps the addresses of the slots, never their values).
struct media_channel_table {
    media_endpoint_slot video[3];         // network video endpoints of roles 0..2
    media_endpoint_slot audio[3];         // network audio endpoints of roles 0..2
    lumo_media_data* page_video[3] = {};  // local page video side of roles 0..2
    lumo_media_data* page_audio[3] = {};  // local page audio side of roles 0..2
    intptr_t reserved = 0;                // not read by the controller
    int role = LUMO_ROLE_NO_NETWORK;      // 0, 1 or 2: a network channel; 4: none
};

// The controller. Operations may arrive from any thread of the caller. Operations 1 to 41 log
// their own name on entry; every failure logs its reason. "No camera" means the controller has
// no camera object, "no voice" that it has no voice pipeline.
class lumo_media_ctrl {
public:
    // Under the controller lock: destroys the voice pipeline, the lyric track, the camera and
    // the receive relay, in this order, then shuts the video library down.
    virtual ~lumo_media_ctrl() = default;

    // 1. Replaces any camera and opens the pipeline on device_id (second_device_id is kept as a
    // flag only). -1 with "open_camera err" for a negative id, "get video param err" without
    // media_param.conf, "camera_is_open false" when the device does not open; the camera object
    // stays attached after a failed open.
    virtual int open_camera(int device_id, int second_device_id) = 0;
    // 2. Stops the music, then stops and destroys the camera; "camera has not open" without one.
    // Always 0.
    virtual int close_camera() = 0;
    // 3. cmd 0 adds a picture overlay from picture_path, cmd 1 removes the first overlay with
    // exactly that path. No camera: -1.
    virtual int set_video_effects(int cmd, const char* picture_path) = 0;
    // 4. Not used by the caller: switches the encoder picture to the camera size and fails with
    // "start_video_record err". No camera: "camera has not open", -1.
    virtual int start_video_record(void* unused) = 0;
    // 5. Not used by the caller: destroys the H.264 sender after start_video_record.
    virtual int stop_video_record() = 0;
    // 6. Creates the receive relay once: six threads moving the network endpoints' media of
    // roles 0..2 to the page endpoints of the table. value is stored only.
    virtual int start_recv(media_channel_table* table, int value) = 0;
    // 7. Stops and destroys the receive relay; 0.
    virtual int stop_recv() = 0;
    // 8. Starts audio (voice pipeline) and video (H.264 sender) sending for the table's role;
    // role 4 encodes without network endpoints. -1 for any other role, else 0. The table is
    // lent until stop_voice_send; value is stored only.
    virtual int start_voice_send(media_channel_table* table, int value) = 0;
    // 9. Stops the voice pipeline's activities and destroys the H.264 sender; resumes the relay
    // of the sending role. 0 with a camera, -1 without.
    virtual int stop_voice_send() = 0;
    // 10. No camera: "camera has not open", -1. Else creates the background-replacement wrapper.
    virtual int start_ar() = 0;
    // 11. Destroys the wrapper; "stop_ar err", -1 without camera or without start_ar.
    virtual int stop_ar() = 0;
    // 12. cmd 0 picture file, 1 video file, 2 suspend the replacement; "lumo_set_ar_background
    // err", -1 without camera or without start_ar.
    virtual int lumo_set_ar_background(int cmd, const char* path) = 0;
    // 13. Always -1.
    virtual int videofile_play(void* unused) = 0;
    // 14. Always -1.
    virtual int videofile_stop() = 0;
    // 15. Replaces any voice pipeline and opens the audio engine on the line-in device, with
    // noise reduction when the flag is non-zero; re-applies the voice effect mode and, while
    // sending, re-attaches the sender. Does not take the controller lock.
    virtual int open_voice(int line_in_device, int noise_reduction, lumo_tone_val* tone_sink) = 0;
    // 16. Destroys the voice pipeline and the lyric track; 0.
    virtual int close_voice() = 0;
    // 17. Not used by the caller: writes the encoded audio to path. No voice: -1.
    virtual int start_audio_record(const char* path) = 0;
    // 18. Not used by the caller: closes the audio writer. No voice: -1.
    virtual int stop_audio_record() = 0;
    // 19. Voice: 0 (no effect); else -1.
    virtual int set_mute(int mute) = 0;
    // 20. Starts a song; lyric_path (may be null or empty) gives lyrics sent to lyric_sink and
    // drawn on the camera picture; step_sink gets the progress. Both sinks are lent. No voice:
    // "has not open voice", -1.
    virtual int musicfile_play(const char* music_path, const char* lyric_path,
                               lumo_media_data* lyric_sink, lumo_music_step* step_sink) = 0;
    // 21. Voice: 0 (no effect); else -1.
    virtual int musicfile_pause() = 0;
    // 22. Stops the song and drops its lyrics. No voice: -1.
    virtual int musicfile_stop() = 0;
    // 23. Voice: 0 (no effect); else -1.
    virtual int set_voice_channel(int channel) = 0;
    // 24. Music volume 0..100. No voice: "set_voice_volume err", -1.
    virtual int set_voice_volume(int volume) = 0;
    // 25. Voice and a lyric track: 0 (no effect); else -1.
    virtual int music_shift(int shift) = 0;
    // 26. Always -1.
    virtual int intercut_play(void* unused) = 0;
    // 27. Always -1.
    virtual int intercut_stop() = 0;
    // 28. Always -1.
    virtual int lumo_set_lrc(void* unused) = 0;
    // 29. Subtitle overlay: cmd 1 removes it, any other cmd shows or replaces it. osd is copied.
    // No camera: -1.
    virtual int lumo_set_osd(int cmd, lumo_osd_t* osd, const char* font_path) = 0;
    // 30. Thin effect: cmd 0 on with the stretch amount in rows, 1 nothing, 2 off. No camera: -1.
    virtual int lumo_set_thin(int cmd, int level) = 0;
    // 31. mode 0: the next camera picture is saved to path as an 80x80 24-bit bitmap.
    // mode 1: *out receives the file at path in standard Base64 ((n+2)/3*4 bytes, no
    // terminating zero) and *out_len its length; return it through lumo_destory_photo.
    virtual int lumo_take_photo(int mode, const char* path, char** out, int* out_len) = 0;
    // 32. Frees a buffer from lumo_take_photo mode 1; null is ignored.
    virtual void lumo_destory_photo(void* buffer) = 0;
    // 33. Colour balance on the camera device, each value -1..1; reset first sets 0,0,0.
    // No camera: "set_rgb err", -1; a camera that never opened: -1.
    virtual int set_rgb(int reset, double r, double g, double b) = 0;
    // 34. Voice: the engine's voice volume. Else "set_micphone_volume err", -1.
    virtual int set_micphone_volume(int volume) = 0;
    // 35. Swaps the first and second camera; without a second camera "has not open two
    // camera", -1.
    virtual int three_dimensions_camera_xchange() = 0;
    // 36. Remembers mode; voice: mode 0 starts local voice playback with level reports to
    // tone_sink (lent), other modes stop it. No voice: "lumo_voice_effect not voice", -1.
    virtual int lumo_voice_effect(int mode, lumo_tone_val* tone_sink) = 0;
    // 37. Scale of the presenter in the replaced background; read by the next picture.
    virtual int lumo_set_ar_scale(float scale) = 0;
    // 38. Position of the presenter in the replaced background; read by the next picture.
    virtual int lumo_set_ar_position(int x, int y) = 0;
    // 39. Voice: the engine's noise reduction. Else "lumo_noise_reduction err", -1.
    virtual int lumo_noise_reduction(int enable) = 0;
    // 40. Voice: plays a sound effect file. Else "lumo_play_effects err", -1.
    virtual int lumo_play_effects(const char* path) = 0;
    // 41. Mirrors the camera picture (non-zero) or not. No camera: -1.
    virtual int lumo_mirror_turn_round(int mirror) = 0;
    // 42. Beauty whitening level 0..100 (0: no whitening), read by the next picture.
    virtual void set_white_level(int level) = 0;
    // 43. Beauty smoothing level 0..100 (0: no smoothing), read by the next picture.
    virtual void set_dermabrasion_level(int level) = 0;
    // 44. Beauty filter on (0) or off (non-zero).
    virtual void set_dermabrasion(int off) = 0;
    // 45. Same as set_dermabrasion.
    virtual void set_white(int off) = 0;
    // 46. Non-zero: the beauty filter re-initialises at the next picture.
    virtual void beauty_reset(int flag) = 0;
    // 47. The encoder's two header blocks (sequence and picture parameter sets). The buffers
    // belong to the library: valid until the sender is destroyed or, from the process-wide
    // cache, for the life of the process. -1 without media_param.conf or encoder.
    virtual int get_x264_encode_info(void** first, int* first_len, void** second,
                                     int* second_len) = 0;
    // 48. Encoder level chosen from the processor brand string.
    virtual int get_h264enc_level() = 0;
    // 49. Preview delivery to the preview sink on (non-zero) or off. No camera: -1.
    virtual int set_pre_display(int enable) = 0;
    // 50. Saves the first picture of a video file, scaled to width x height, as a picture file.
    virtual int get_thumbnail(const char* video, const char* picture, int width, int height) = 0;
    // 51. Same as set_dermabrasion.
    virtual void set_dream(int off) = 0;
    // 52. The beauty filter's dream (soft glow) level 0..100; -1 or 0 leaves it off.
    virtual void set_dream_level(int level) = 0;
    // 53. The voice's AAC encoder configuration (AudioSpecificConfig, at most
    // LUMO_AAC_CONFIG_MAX_BYTES) copied into config, its length into *config_len. No voice:
    // "has not open voice", -1.
    virtual int get_aac_encode_info(unsigned char* config, int* config_len) = 0;
};

// Builds the controller and initialises the video library. preview_sink (may be null) receives
// every finished 480x360 BGR24 camera picture on the camera thread; it is lent and must outlive
// the controller. Delete the result with delete. Null only when memory runs out.
lumo_media_ctrl* create_media_ctrl(lumo_media_data* preview_sink);

// Names of the line-in devices. On entry *count is the number of name buffers in names (each
// LUMO_AUDIO_DEVICE_NAME_BYTES long); on return the number of devices named. With *count 0 (or
// less) on entry nothing is written to names and *count becomes the number of devices, so a
// caller can size its buffers. -1 when the audio engine reports no device list.
int get_input_audio_dev(char (*names)[LUMO_AUDIO_DEVICE_NAME_BYTES], int* count);

// Duration of a music file in milliseconds, or the audio engine's negative error code.
int lumo_get_music_file_duration(const char* path);
