// The audio engine: microphone capture, optional noise suppression, music and sound-effect
// playback, mixing and AAC encoding behind one opaque engine object.
//
// Results: 0 (or a non-negative value) on success, -1 for a null handle unless stated, other
// negative codes as listed. Configuration setters only store their value; the values that shape
// the pipeline take effect at the next mfx_audio_stream_open. Calling order: create; optionally
// list devices; set device id, sample rate, interval, channels, encode type and bit rate; open;
// then volume/enable/detach/music/effect calls and one consumer thread per output queue calling
// its wait_one_ function; close; open again or destroy.
#pragma once

#include <cstdint>

extern "C" {

typedef struct mfx_audio_stream mfx_audio_stream;

// A new engine object (the device list is refreshed); null when memory runs out.
mfx_audio_stream* mfx_audio_stream_create(void);
// Stops every thread and releases the object; null is ignored.
void mfx_audio_stream_destroy(mfx_audio_stream* stream);

// Builds and starts the pipeline. 0; -2 the capture device failed; -11 the line-in volume control
// failed (also for a second open without close); -4 the AAC encoder failed.
int mfx_audio_stream_open(mfx_audio_stream* stream);
// Stops the pipeline and closes the devices and the coder.
int mfx_audio_stream_close(mfx_audio_stream* stream);

// Refreshes the device list, keeps its names in the object and returns their number.
int mfx_audio_stream_get_line_in_dev_counts(mfx_audio_stream* stream);
// Copies name `index` with its terminating zero, at most *length bytes, and writes back the bytes
// copied. -1 null handle or buffer; -2 index outside the last listing of this object.
int mfx_audio_stream_get_line_in_dev_name(mfx_audio_stream* stream, int index, char* buffer,
                                          int* length);
int mfx_audio_stream_set_line_in_dev_id(mfx_audio_stream* stream, int device_index);
int mfx_audio_stream_set_sample_rate(mfx_audio_stream* stream, int sample_rate_hz);
int mfx_audio_stream_set_sample_interval(mfx_audio_stream* stream, int interval_ms);
int mfx_audio_stream_set_channels(mfx_audio_stream* stream, int channels);
// Stores type + 1 as the AAC audio object type (1: AAC-LC, 4: HE-AAC, served as AAC-LC).
int mfx_audio_stream_set_encode_type(mfx_audio_stream* stream, int type);
int mfx_audio_stream_set_encode_bit_rate(mfx_audio_stream* stream, int bit_rate);

// Copies the encoder's AudioSpecificConfig (at most 64 bytes) and sets *length to its size;
// *length is 0 when the encoder is not open (logged "aac open failed.").
void mfx_audio_stream_get_encode_audio_specific_config(mfx_audio_stream* stream, uint8_t* buffer,
                                                       int* length);
// Bytes of one capture block while capturing, else 0.
int mfx_audio_stream_get_sample_output_buffer_bytes(mfx_audio_stream* stream);
// Largest AAC frame in bytes while the encoder is open, else 0.
int mfx_audio_stream_get_encode_output_buffer_bytes(mfx_audio_stream* stream);
// Duration of one AAC frame in ms while the encoder is open, else 0.0.
double mfx_audio_stream_get_encode_output_buffer_times(mfx_audio_stream* stream);

int mfx_audio_stream_set_aac_stream_output_enable(mfx_audio_stream* stream, int enable);
int mfx_audio_stream_get_aac_stream_output_enable(mfx_audio_stream* stream, int* enable);
int mfx_audio_stream_set_echo_cancellation_enable(mfx_audio_stream* stream, int enable);
int mfx_audio_stream_get_echo_cancellation_enable(mfx_audio_stream* stream, int* enable);
int mfx_audio_stream_set_noise_reduction_enable(mfx_audio_stream* stream, int enable);
int mfx_audio_stream_get_noise_reduction_enable(mfx_audio_stream* stream, int* enable);

// Line-in volume 0 to 100 (0 even when the line is not open, then logged).
int mfx_audio_stream_set_voice_volume(mfx_audio_stream* stream, int level);
// Scale for levels 1 to 99, clamped to 0.0..1.0.
int mfx_audio_stream_set_voice_volume_scale(mfx_audio_stream* stream, float scale);

int mfx_audio_stream_set_music_stream_detach(mfx_audio_stream* stream, int detach);
int mfx_audio_stream_get_music_stream_detach(mfx_audio_stream* stream, int* detach);
int mfx_audio_stream_set_effect_stream_detach(mfx_audio_stream* stream, int detach);
int mfx_audio_stream_get_effect_stream_detach(mfx_audio_stream* stream, int* detach);
int mfx_audio_stream_set_voice_stream_detach(mfx_audio_stream* stream, int detach);
int mfx_audio_stream_get_voice_stream_detach(mfx_audio_stream* stream, int* detach);
int mfx_audio_stream_set_mixed_voice_stream_detach(mfx_audio_stream* stream, int detach);
int mfx_audio_stream_get_mixed_voice_stream_detach(mfx_audio_stream* stream, int* detach);
// Number of blocks by which the music is delayed against the voice.
int mfx_audio_stream_set_music_cache_num(mfx_audio_stream* stream, int count);
int mfx_audio_stream_get_music_cache_num(mfx_audio_stream* stream, uint16_t* count);

// The wait_one_ functions take one block of their output queue, waiting up to timeout_ms (0 or
// less: without limit). *length is the buffer size in, the block size out. 0; -1 null handle;
// -2 time-out, queue emptied meanwhile, or buffer too small (the block is then lost). One
// consumer thread per queue.
int mfx_audio_stream_wait_one_voice_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                           int timeout_ms);
// has_music 1 for decoded music; 0 with length 0 marks the end of the file.
int mfx_audio_stream_wait_one_music_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                           int* has_music, uint32_t* position_ms, int timeout_ms);
// The payload is copied only when *has_effect is non-zero; 0 marks the block after the end.
int mfx_audio_stream_wait_one_effect_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                            int* has_effect, int timeout_ms);
int mfx_audio_stream_wait_one_mixed_voice_stream(mfx_audio_stream* stream, uint8_t* buffer,
                                                 int* length, int* has_music,
                                                 uint32_t* music_position_ms, int timeout_ms);
// One raw AAC access unit; *timestamp_ms starts at the system tick of the first frame and grows
// by one frame duration per frame.
int mfx_audio_stream_wait_one_aac_stream(mfx_audio_stream* stream, uint8_t* buffer, int* length,
                                         int* timestamp_ms, int* has_music,
                                         uint32_t* music_position_ms, int timeout_ms);

// Stops any music and plays the MP3 file. 0 (also when the file then fails to open or parse and
// nothing plays); -2 the decoder could not be initialised.
int mfx_audio_stream_play_music(mfx_audio_stream* stream, const char* path);
// Stops the music and clears the music output queue. 0; 1 for a null handle.
int mfx_audio_stream_stop_music(mfx_audio_stream* stream);
// Level clamped to at most 100 (negative values give 100). 0; 1 for a null handle.
int mfx_audio_stream_set_music_volume(mfx_audio_stream* stream, unsigned int level);
int mfx_audio_stream_get_music_volume(mfx_audio_stream* stream, int* level);
// Duration in ms of the file last started; -1 before the first play.
int mfx_audio_stream_get_music_duration(mfx_audio_stream* stream);
// Duration in ms of an MP3 file; 0 when it cannot be read; -1 for a null path.
int mfx_audio_stream_get_music_file_duration(const char* path);

// Replaces the sound effect by a 16-bit PCM WAV file. 0; 1 for a null handle or path.
int mfx_audio_stream_play_effect(mfx_audio_stream* stream, const char* path);
// Drops the sound effect. 0; -1 when none is loaded; 1 for a null handle.
int mfx_audio_stream_stop_effect(mfx_audio_stream* stream);

}  // extern "C"
