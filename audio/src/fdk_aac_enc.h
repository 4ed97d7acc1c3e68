// The AAC coder ("FDK AAC"): raw AAC access units from 16-bit PCM, through libavcodec's native
// AAC encoder. That encoder has AAC-LC only: a request for another object type (HE-AAC and its
// relatives) is served as AAC-LC with a log line, and the AudioSpecificConfig handed out is
// always the encoder's real one.
#pragma once

#include <cstdint>
#include <vector>

#include "mfx_frame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace MFX::Audio {

// What the engine hands the coder before open.
struct AacSettings {
    int audio_object_type = -99;
    int transport_type = 0;  // 0: raw access units
    int sample_rate_hz = 0;
    int channels = 0;
    int bit_rate = 0;
    int strip_adts_header = 1;
};

// The AudioSpecificConfig holds at most this many bytes.
constexpr int kMaxAudioSpecificConfigBytes = 64;
// The encoder's output buffer.
constexpr int kAacOutputBufferBytes = 20480;

// open/close from the engine's API thread; encode from the AAC stream's thread; the getters read
// values written only by open.
class FDKAACEnc : public MFX::Coder {
public:
    FDKAACEnc() = default;
    ~FDKAACEnc() override;
    FDKAACEnc(const FDKAACEnc&) = delete;
    FDKAACEnc& operator=(const FDKAACEnc&) = delete;

    void configure(const AacSettings& settings) { settings_ = settings; }
    // Opens the encoder; false, logged, on failure (for example "Unsupported WAV channels %d").
    bool open() override;
    void close() override;
    bool is_open() const override { return opened_; }
    std::string name() const override { return "FDK AAC"; }

    // Encodes `count` interleaved samples (one frame: input_bytes_per_frame() / 2). Writes the
    // produced access unit (possibly 0 bytes while the encoder fills its look-ahead) into
    // `output` (room for kAacOutputBufferBytes) and its size into *output_bytes. False, logged
    // ("aac open failed." / "encoding failed"), on failure.
    bool encode(const int16_t* samples, int count, uint8_t* output, int* output_bytes);

    const std::vector<uint8_t>& audio_specific_config() const { return audio_specific_config_; }
    int input_bytes_per_frame() const { return input_bytes_per_frame_; }
    int max_output_bytes() const { return max_output_bytes_; }
    double frame_duration_ms() const { return frame_duration_ms_; }
    int audio_object_type() const { return settings_.audio_object_type; }

private:
    bool open_encoder();

    AacSettings settings_;
    bool opened_ = false;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t next_pts_ = 0;
    std::vector<uint8_t> audio_specific_config_;
    int input_bytes_per_frame_ = 0;
    int max_output_bytes_ = 0;
    double frame_duration_ms_ = 0.0;
};

}  // namespace MFX::Audio
