// Reading 16-bit PCM WAV files for the WAV-file microphone (internal).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo_sound_internal {

struct wav_pcm {
    int sample_rate_hz = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// The sample rates a WAV file may have: what a capture format can be converted from.
constexpr int kWavMinRateHz = 8000;
constexpr int kWavMaxRateHz = 192000;

// Parses a RIFF/WAVE image by walking its chunks: needs a "fmt " chunk with PCM format 1, 16 bits
// and a rate from kWavMinRateHz to kWavMaxRateHz, and a "data" chunk with at least one whole
// frame (a data length running past the end is cut to the bytes present). False, with `error`
// set, otherwise.
bool parse_wav_pcm(std::span<const uint8_t> bytes, wav_pcm& out, std::string& error);

// Plays interleaved PCM in a loop, converted one block at a time to `channels` (mono is the mean
// of the inputs, more channels repeat the mono signal) and `rate_hz` (linear interpolation, across
// the loop's end too); unchanged when the format already matches. Memory stays that of the file.
class pcm_loop {
public:
    // pcm holds at least one frame; rate_hz and channels are positive.
    pcm_loop(wav_pcm pcm, int rate_hz, int channels);
    // Writes `frames` converted frames (interleaved) to out and moves on.
    void read(int16_t* out, size_t frames);

private:
    float mono_at(size_t frame) const;

    wav_pcm in_;
    size_t in_frames_;
    int channels_;
    bool same_format_;
    double step_;             // input frames per output frame
    double position_ = 0;     // input frame of the next output frame
    size_t next_sample_ = 0;  // next input sample when the format matches
};

}  // namespace lumo_sound_internal
