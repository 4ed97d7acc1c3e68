// Reads a media file in order and decodes it for playback (FFmpeg): pictures scaled to
// 480 x 360 BGR24, sound resampled to 44100 Hz stereo 16-bit. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace lumo_player {

class media_file_reader {
public:
    static constexpr int kSampleRateHz = 44100;
    static constexpr int kChannels = 2;
    // The most sound frames one decoded block gives after resampling.
    static constexpr int kMaxSoundFrames = 16384;

    enum class item { picture, sound, end, error };

    media_file_reader();
    ~media_file_reader();
    media_file_reader(const media_file_reader&) = delete;
    media_file_reader& operator=(const media_file_reader&) = delete;

    // Opens the file and the decoders of its best video and audio streams (at least one).
    // False with a log line otherwise.
    bool open(const std::string& path);
    // Length of the file in milliseconds (from its headers, else from its last packet). Times
    // count from the file's first packet.
    int64_t length_ms() const { return length_ms_; }
    // Decodes on until a picture or a block of sound is ready, or the file ends.
    item next();
    // Moves to the key frame at or before `position_ms` and empties the decoders.
    bool seek_ms(int64_t position_ms);

    // The picture of the last item::picture (kPictureBytes) and its time.
    const uint8_t* picture() const { return picture_.data(); }
    int64_t picture_ms() const { return picture_ms_; }
    // The sound of the last item::sound: interleaved stereo samples and its time.
    const int16_t* sound() const { return sound_.data(); }
    int sound_frames() const { return sound_frames_; }
    int64_t sound_ms() const { return sound_ms_; }

private:
    void release();
    bool open_decoder(AVMediaType type, int& index, AVCodecContext*& decoder);
    bool open_resampler();
    // The end of the last packet read from `from_ms` on (the start when 0 or less); the file is
    // then back at its start.
    int64_t scan_length_ms(int64_t from_ms);
    int64_t frame_ms(const AVFrame* frame, int index) const;
    // Takes one decoded frame from `decoder` into the picture or the sound; false when none.
    bool receive(AVCodecContext* decoder, item& result);
    bool convert_picture();
    bool convert_sound();
    void feed(const AVPacket* packet);

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int video_index_ = -1;
    int audio_index_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    bool input_ended_ = false;
    int64_t length_ms_ = 0;
    int64_t start_ms_ = 0;
    std::vector<uint8_t> picture_;
    int64_t picture_ms_ = 0;
    std::vector<int16_t> sound_;
    int sound_frames_ = 0;
    int64_t sound_ms_ = 0;
};

}  // namespace lumo_player
